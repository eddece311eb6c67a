#pragma once

// GameCube discs in GCZ, the emulator's compressed form: a 32-byte header, a table of where each
// block of the disc is stored, an Adler-32 of each block as stored, then the blocks, each a zlib
// stream or, when that saved nothing, the block itself. Read lazily, one block at a time.

#include "disc/byte_source.h"
#include "disc/parse_result.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace bq {

// Not shared between threads: it keeps the last block it decoded.
class GczImage : public ByteSource {
public:
    static constexpr std::uint64_t kHeaderSize = 32;

    // The disc of a GCZ read from file, which must outlive it; why not when its header, block
    // size or block table cannot be one. Reads the header and the block table, no block.
    static ParseResult<std::unique_ptr<GczImage>> open(const ByteSource& file);

    std::uint64_t size() const override;
    // A block that fails its check sum, does not inflate or inflates to the wrong size fails the
    // read: never wrong bytes in its place.
    size_t readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override;

private:
    struct Layout {
        std::uint64_t discSize;
        std::uint32_t blockSize;
        std::uint64_t checkSums;  // file offset of the Adler-32 table
        std::uint64_t dataStart;  // file offset the block pointers count from
        std::uint64_t dataSize;   // bytes of the data area
    };

    GczImage(const ByteSource& file, Layout layout, std::vector<std::uint64_t> pointers)
        : file_(file), layout_(layout), pointers_(std::move(pointers))
    {
    }

    // The decoded bytes of a block, the cached one when it is that; null when it cannot be read.
    const std::vector<std::uint8_t>* block(std::uint64_t index) const;
    bool decode(std::uint64_t index, std::vector<std::uint8_t>& out) const;

    const ByteSource& file_;
    Layout layout_;
    std::vector<std::uint64_t> pointers_;  // as stored: the top bit marks a block kept uncompressed
    mutable std::vector<std::uint8_t> cached_;
    mutable std::uint64_t cachedIndex_ = UINT64_MAX;
};

}  // namespace bq
