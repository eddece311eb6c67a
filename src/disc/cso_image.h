#pragma once

// PlayStation 2 discs kept as CSO (versions 1 and 2) or ZSO: a 24-byte header, then an index of
// one little-endian 32-bit entry per block of the disc and one more marking the end. A block's
// stored bytes run from its entry's offset to the next entry's; the entry's top bit says how
// they are kept, and the header's index shift scales every offset.
//   CSO v1 (version 0 or 1): top bit set = stored plain, else raw deflate.
//   CSO v2 (version 2):      top bit set = LZ4, else raw deflate; a block stored at least a
//                            block long is plain.
//   ZSO (magic "ZISO"):      top bit set = stored plain, else LZ4.
// Read as the plain 2048-byte-sector disc they hold, one block at a time.

#include "disc/byte_source.h"
#include "disc/parse_result.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace bq {

// Owns its file; keeps the last decoded block for the next read, so not shared between threads.
class CsoImage : public ByteSource {
public:
    static constexpr std::uint64_t kHeaderSize = 24;

    // The disc held by file, which it owns; why not when the header or the index around it
    // cannot be one. Only the header and the index's first and last entries are read here.
    static ParseResult<std::unique_ptr<CsoImage>> open(std::unique_ptr<ByteSource> file);

    std::uint64_t size() const override { return size_; }
    // A block that lies outside the file, fails to decode or decodes to another size fails the
    // read: never wrong bytes in its place.
    size_t readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override;

private:
    enum class Kind { CsoV1, CsoV2, Zso };

    struct Layout {
        Kind kind = Kind::CsoV1;
        std::uint64_t size = 0;
        std::uint32_t blockSize = 0;
        std::uint8_t indexShift = 0;
        std::uint64_t blockCount = 0;
    };

    CsoImage(std::unique_ptr<ByteSource> file, const Layout& layout);

    // The block's bytes, decoded into the cache; false when they cannot be.
    bool loadBlock(std::uint64_t block) const;
    // The decoded length of the block: a whole block but for the disc's last.
    std::uint32_t blockLength(std::uint64_t block) const;
    bool decode(bool flagged, std::span<const std::uint8_t> stored, std::uint32_t length) const;

    std::unique_ptr<ByteSource> file_;
    Kind kind_;
    std::uint64_t size_;
    std::uint32_t blockSize_;
    std::uint8_t indexShift_;

    static constexpr std::uint64_t kNoBlock = UINT64_MAX;
    mutable std::uint64_t cachedBlock_ = kNoBlock;
    mutable std::vector<std::uint8_t> cache_;   // the cached block's decoded bytes
    mutable std::vector<std::uint8_t> stored_;  // a block's bytes as stored, reused between reads
};

}  // namespace bq
