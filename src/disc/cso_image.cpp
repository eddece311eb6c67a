#include "disc/cso_image.h"

#include "disc/block_reads.h"
#include "disc/byte_order.h"

#include <lz4.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace bq {
namespace {

// Header fields, little-endian.
constexpr size_t kMagicSize = 4;
constexpr size_t kHeaderSizeAt = 4;
constexpr size_t kDiscSizeAt = 8;
constexpr size_t kBlockSizeAt = 16;
constexpr size_t kVersionAt = 20;
constexpr size_t kIndexShiftAt = 21;
constexpr std::uint64_t kEntrySize = 4;

constexpr std::string_view kCsoMagic = "CISO";
constexpr std::string_view kZsoMagic = "ZISO";
constexpr std::uint32_t kTopBit = 0x80000000;

// A block is at least a sector; writers stay far below 16 MiB, and the cap keeps a hostile header
// from making us hold more than that per decoded block.
constexpr std::uint32_t kSmallestBlock = 0x800;
constexpr std::uint32_t kLargestBlock = 0x1000000;
// An offset is 31 bits shifted left: up to 31 keeps it within 64 bits with room to add.
constexpr std::uint8_t kLargestIndexShift = 31;
// Compressed data that does not fit in the block it decodes to is no better than stored plain,
// so more than twice a block is never needed. What lies beyond (the padding before the next
// aligned block) is not read.
constexpr std::uint64_t kStoredLimitInBlocks = 2;

// The whole raw deflate stream into out; the decoded length, or none when the stream is broken,
// unfinished or longer than out.
std::optional<size_t> inflateRaw(std::span<const std::uint8_t> in, std::span<std::uint8_t> out)
{
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::nullopt;
    const std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&stream, &inflateEnd);
    stream.next_in = const_cast<Bytef*>(in.data());
    stream.avail_in = static_cast<uInt>(in.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    if (inflate(&stream, Z_FINISH) != Z_STREAM_END) return std::nullopt;
    return stream.total_out;
}

}  // namespace

ParseResult<std::unique_ptr<CsoImage>> CsoImage::open(std::unique_ptr<ByteSource> file)
{
    std::array<std::uint8_t, kHeaderSize> header{};
    if (!file || !file->readExactly(0, header)) return Refusal{"shorter than a CSO or ZSO header (24 bytes)"};
    const std::string_view magic(reinterpret_cast<const char*>(header.data()), kMagicSize);
    const std::uint8_t version = header[kVersionAt];
    Layout layout;
    if (magic == kCsoMagic) {
        if (version > 2) return Refusal{"CSO version " + std::to_string(version) + " is none of 0, 1 and 2"};
        layout.kind = version == 2 ? Kind::CsoV2 : Kind::CsoV1;
    } else if (magic == kZsoMagic) {
        if (version != 1) return Refusal{"ZSO version " + std::to_string(version) + " is not 1"};
        layout.kind = Kind::Zso;
    } else {
        return Refusal{"no CSO or ZSO magic"};
    }
    const std::uint32_t headerSize = littleEndian32(header.data() + kHeaderSizeAt);
    if (layout.kind == Kind::CsoV2 && headerSize != kHeaderSize)
        return Refusal{"a CSO version 2 header size of " + std::to_string(headerSize) + " rather than 24"};
    layout.size = littleEndian64(header.data() + kDiscSizeAt);
    layout.blockSize = littleEndian32(header.data() + kBlockSizeAt);
    layout.indexShift = header[kIndexShiftAt];
    if (layout.blockSize < kSmallestBlock || layout.blockSize > kLargestBlock ||
        (layout.blockSize & (layout.blockSize - 1)) != 0) {
        return Refusal{"block size " + std::to_string(layout.blockSize) + " is no power of two from 2 KiB to 16 MiB"};
    }
    if (layout.indexShift > kLargestIndexShift)
        return Refusal{"index shift " + std::to_string(layout.indexShift) + " is over 31"};
    if (layout.size == 0) return Refusal{"the disc it holds is empty"};
    layout.blockCount = layout.size / layout.blockSize + (layout.size % layout.blockSize != 0 ? 1 : 0);

    // The block count is below 2^53, so the index's end cannot overflow.
    const std::uint64_t indexEnd = kHeaderSize + (layout.blockCount + 1) * kEntrySize;
    if (indexEnd > file->size()) {
        return Refusal{"the index of " + std::to_string(layout.blockCount) + " blocks runs past the end of the file"};
    }
    std::array<std::uint8_t, kEntrySize> first{};
    std::array<std::uint8_t, kEntrySize> end{};
    if (!file->readExactly(kHeaderSize, first) || !file->readExactly(indexEnd - kEntrySize, end))
        return Refusal{"the index cannot be read"};
    const auto offsetOf = [&](const std::array<std::uint8_t, kEntrySize>& entry) {
        return std::uint64_t(littleEndian32(entry.data()) & ~kTopBit) << layout.indexShift;
    };
    if (offsetOf(first) < indexEnd) return Refusal{"the first block starts inside the index"};
    if (offsetOf(end) > file->size()) {
        return Refusal{"the blocks end at byte " + std::to_string(offsetOf(end)) + ", past the end of the file (" +
                       std::to_string(file->size()) + " bytes): it is cut short"};
    }
    return std::unique_ptr<CsoImage>(new CsoImage(std::move(file), layout));
}

CsoImage::CsoImage(std::unique_ptr<ByteSource> file, const Layout& layout)
    : file_(std::move(file)),
      kind_(layout.kind),
      size_(layout.size),
      blockSize_(layout.blockSize),
      indexShift_(layout.indexShift)
{
}

size_t CsoImage::readAt(std::uint64_t offset, std::span<std::uint8_t> out) const
{
    return readByBlocks(size_, blockSize_, offset, out,
                        [this](std::uint64_t block, std::uint64_t within, std::span<std::uint8_t> piece) {
                            if (!loadBlock(block)) return false;
                            std::memcpy(piece.data(), cache_.data() + within, piece.size());
                            return true;
                        });
}

std::uint32_t CsoImage::blockLength(std::uint64_t block) const
{
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(blockSize_, size_ - block * blockSize_));
}

bool CsoImage::loadBlock(std::uint64_t block) const
{
    if (block == cachedBlock_) return true;
    cachedBlock_ = kNoBlock;  // the cache is overwritten below, whatever comes of it
    std::array<std::uint8_t, 2 * kEntrySize> entries{};
    if (!file_->readExactly(kHeaderSize + block * kEntrySize, entries)) return false;
    const std::uint32_t entry = littleEndian32(entries.data());
    const std::uint64_t start = std::uint64_t(entry & ~kTopBit) << indexShift_;
    const std::uint64_t end = std::uint64_t(littleEndian32(entries.data() + kEntrySize) & ~kTopBit) << indexShift_;
    if (end < start || end > file_->size()) return false;
    const std::uint64_t storedLength = end - start;
    const std::uint32_t length = blockLength(block);
    const bool flagged = (entry & kTopBit) != 0;
    const bool plain = kind_ == Kind::CsoV2 ? storedLength >= blockSize_ : flagged;
    cache_.resize(blockSize_);
    if (plain) {
        if (storedLength < length || !file_->readExactly(start, std::span(cache_).first(length))) return false;
    } else {
        stored_.resize(static_cast<size_t>(std::min(storedLength, kStoredLimitInBlocks * blockSize_)));
        if (!file_->readExactly(start, stored_) || !decode(flagged, stored_, length)) return false;
    }
    cachedBlock_ = block;
    return true;
}

bool CsoImage::decode(bool flagged, std::span<const std::uint8_t> stored, std::uint32_t length) const
{
    // A writer may store the disc's short last block as a whole one, padded.
    const auto rightLength = [&](size_t decoded) { return decoded == length || decoded == blockSize_; };
    const bool lz4 = kind_ == Kind::Zso || (kind_ == Kind::CsoV2 && flagged);
    if (!lz4) {
        const auto decoded = inflateRaw(stored, cache_);
        return decoded && rightLength(*decoded);
    }
    const auto* in = reinterpret_cast<const char*>(stored.data());
    auto* out = reinterpret_cast<char*>(cache_.data());
    const int inSize = static_cast<int>(stored.size());
    const int capacity = static_cast<int>(cache_.size());
    // Unshifted blocks end where their data ends, so the whole block must decode; a shifted one may
    // be followed by padding, past which decoding must not go.
    const int decoded = indexShift_ == 0 ? LZ4_decompress_safe(in, out, inSize, capacity)
                                         : LZ4_decompress_safe_partial(in, out, inSize, int(length), capacity);
    return decoded >= 0 && rightLength(static_cast<size_t>(decoded));
}

}  // namespace bq
