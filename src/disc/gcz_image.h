#pragma once

// GameCube discs in GCZ, the emulator's compressed form: a 32-byte header, a table of where each
// block of the disc is stored, an Adler-32 of each block as stored, then the blocks, each a zlib
// stream or, when that saved nothing, the block itself. Read lazily, one block at a time.

#include "disc/byte_source.h"
#include "disc/parse_result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace bq {

// Not shared between threads: it keeps the last block it decoded.
class GczImage : public ByteSource {
public:
    static constexpr std::uint64_t kHeaderSize = 32;

    // The disc of a GCZ read from file, which must outlive it; why not when its header or block
    // size cannot be one, or its tables do not fit in the file. Reads the header alone: a full
    // disc's block table is hundreds of kilobytes, and each block's two pointers are read and
    // checked when the block is.
    static ParseResult<std::unique_ptr<GczImage>> open(const ByteSource& file);

    std::uint64_t size() const override;
    // A block whose pointers are out of order or out of the data, that fails its check sum, does
    // not inflate or inflates to the wrong size fails the read: never wrong bytes in its place.
    size_t readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override;

private:
    struct Layout {
        std::uint64_t discSize;
        std::uint32_t blockSize;
        std::uint32_t count;
        std::uint64_t checkSums;  // file offset of the Adler-32 table
        std::uint64_t dataStart;  // file offset the block pointers count from
        std::uint64_t dataSize;   // bytes of the data area
    };

    // Where a block lies in the data area, by its pointer and the next.
    struct StoredBlock {
        std::uint64_t start;
        std::uint64_t length;
        bool kept;  // stored uncompressed
    };

    GczImage(const ByteSource& file, Layout layout) : file_(file), layout_(layout) {}

    // None when its pointers cannot be read or do not make a block.
    std::optional<StoredBlock> locate(std::uint64_t index) const;
    // The decoded bytes of a block, the cached one when it is that; null when it cannot be read.
    const std::vector<std::uint8_t>* block(std::uint64_t index) const;
    bool decode(std::uint64_t index, std::vector<std::uint8_t>& out) const;

    const ByteSource& file_;
    Layout layout_;
    mutable std::vector<std::uint8_t> cached_;
    mutable std::uint64_t cachedIndex_ = UINT64_MAX;
};

}  // namespace bq
