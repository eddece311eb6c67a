#pragma once

// GameCube and Wii discs in WIA files and in RVZ, WIA's variant: the disc cut into chunks
// ("groups"), each stored compressed on its own, RVZ's with the discs' filler bytes left out
// and made again from the seed of their generator. Read lazily: a read decodes only the groups
// it touches, and the last one decoded is kept for the next read.

#include "disc/byte_source.h"
#include "disc/parse_result.h"
#include "disc/wia_layout.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bq {

// Not shared between threads: reads fill a cache.
class WiaImage : public ByteSource {
public:
    // The disc of a WIA or RVZ file read from file, which must outlive it; why not when it is
    // neither or its head is malformed.
    static ParseResult<std::unique_ptr<WiaImage>> open(const ByteSource& file);

    bool isRvz() const { return layout_.rvz; }
    std::uint64_t size() const override { return layout_.discSize; }
    // A group that does not decode, or decodes to the wrong size, fails the read, and so does
    // Wii partition data, which is stored decrypted and is not encrypted again here.
    size_t readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override;
    // Why the last read stopped short; empty when it did not.
    const std::string& readFailure() const { return readFailure_; }

private:
    static constexpr std::uint32_t kNoGroup = UINT32_MAX;

    WiaImage(const ByteSource& file, WiaLayout layout) : file_(file), layout_(std::move(layout)) {}

    // Copies the disc bytes from offset on, within one group or the kept header, into the start
    // of out; how many, none on failure.
    size_t readPart(std::uint64_t offset, std::span<std::uint8_t> out) const;
    bool loadGroup(std::uint32_t index, std::uint64_t discStart, size_t length) const;
    // Keeps why for readFailure; false.
    bool fail(std::string why) const;

    const ByteSource& file_;
    WiaLayout layout_;
    mutable std::uint32_t cachedGroup_ = kNoGroup;
    mutable std::uint64_t cachedStart_ = 0;  // where on the disc the kept group was decoded for
    mutable std::vector<std::uint8_t> cachedBytes_;
    mutable std::string readFailure_;
};

}  // namespace bq
