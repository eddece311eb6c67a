#pragma once

// GameCube "compact ISO" images: a 32 KiB header of the magic "CISO", the block size and one
// byte per block (1 stored, 0 left out), then the stored blocks in disc order. A block left out
// reads as zeros, as the disc's unused space was.

#include "disc/byte_source.h"
#include "disc/parse_result.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace bq {

class CisoImage : public ByteSource {
public:
    static constexpr std::uint64_t kHeaderSize = 0x8000;

    // The disc of a compact ISO read from file, which must outlive it; why not when it is none
    // or its header cannot be one.
    static ParseResult<std::unique_ptr<CisoImage>> open(const ByteSource& file);

    std::uint64_t size() const override;
    // A stored block that lies past the end of the file fails the read: never zeros in its place.
    size_t readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override;

private:
    static constexpr std::uint32_t kLeftOut = UINT32_MAX;

    CisoImage(const ByteSource& file, std::uint32_t blockSize, std::vector<std::uint32_t> stored)
        : file_(file), blockSize_(blockSize), storedIndex_(std::move(stored))
    {
    }

    bool readBlockPart(std::uint64_t block, std::uint64_t within, std::span<std::uint8_t> out) const;

    const ByteSource& file_;
    std::uint32_t blockSize_;
    std::vector<std::uint32_t>
        storedIndex_;  // per block up to the last stored: its place among the stored, or kLeftOut
};

}  // namespace bq
