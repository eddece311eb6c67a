#include "disc/gcz_image.h"

#include "disc/block_reads.h"
#include "disc/byte_order.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>

namespace bq {
namespace {

constexpr std::uint32_t kMagic = 0xB10BC001;
constexpr std::uint64_t kStoredFlag = std::uint64_t(1) << 63;
// The writer's choices run from a few KiB to a few hundred; anything from 512 bytes to 64 MiB, in
// powers of two, is taken, so that one block never costs more memory than that.
constexpr std::uint32_t kSmallestBlock = 0x200;
constexpr std::uint32_t kLargestBlock = 0x4000000;
// Per block: a u64 pointer and a u32 check sum.
constexpr std::uint64_t kTableBytesPerBlock = 12;

bool isPowerOfTwo(std::uint32_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

// Inflates the whole zlib stream in into out; the number of bytes it made, or none when the
// stream is broken, makes more than out holds or is followed by other bytes.
std::optional<size_t> inflateBlock(std::span<const std::uint8_t> in, std::span<std::uint8_t> out)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return std::nullopt;
    const std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&stream, &inflateEnd);
    stream.next_in = const_cast<Bytef*>(in.data());
    stream.avail_in = static_cast<uInt>(in.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    if (inflate(&stream, Z_FINISH) != Z_STREAM_END || stream.avail_in != 0) return std::nullopt;
    return static_cast<size_t>(stream.total_out);
}

}  // namespace

ParseResult<std::unique_ptr<GczImage>> GczImage::open(const ByteSource& file)
{
    std::array<std::uint8_t, kHeaderSize> header{};
    if (!file.readExactly(0, header)) return Refusal{"shorter than a GCZ header"};
    if (littleEndian32(header.data()) != kMagic) return Refusal{"no GCZ magic"};
    const std::uint64_t dataSize = littleEndian64(header.data() + 8);
    const std::uint64_t discSize = littleEndian64(header.data() + 16);
    const std::uint32_t blockSize = littleEndian32(header.data() + 24);
    const std::uint32_t count = littleEndian32(header.data() + 28);
    if (blockSize < kSmallestBlock || blockSize > kLargestBlock || !isPowerOfTwo(blockSize))
        return Refusal{"block size " + std::to_string(blockSize) + " is no power of two from 512 bytes to 64 MiB"};
    if (discSize == 0) return Refusal{"the GCZ holds no disc"};
    // Rounded up without adding to a size that may be near 2^64; at most 2^32 blocks of 2^26
    // bytes, so no product below overflows.
    const std::uint64_t needed = discSize / blockSize + (discSize % blockSize != 0 ? 1 : 0);
    const std::string blocks = std::to_string(count) + " blocks of " + std::to_string(blockSize) + " bytes";
    if (count < needed) return Refusal{blocks + " do not cover the disc's " + std::to_string(discSize) + " bytes"};
    if (count > needed)
        return Refusal{blocks + " are more than the disc's " + std::to_string(discSize) + " bytes need"};

    // The table is checked against the file before it is read, so its size is bounded by the file's.
    const std::uint64_t dataStart = kHeaderSize + kTableBytesPerBlock * count;
    if (dataStart > file.size()) return Refusal{"the block table runs past the end of the file"};
    if (dataSize > file.size() - dataStart) return Refusal{"the compressed data runs past the end of the file"};
    const Layout layout{discSize, blockSize, count, kHeaderSize + std::uint64_t(8) * count, dataStart, dataSize};
    return std::unique_ptr<GczImage>(new GczImage(file, layout));
}

std::uint64_t GczImage::size() const
{
    return layout_.discSize;
}

size_t GczImage::readAt(std::uint64_t offset, std::span<std::uint8_t> out) const
{
    return readByBlocks(layout_.discSize, layout_.blockSize, offset, out,
                        [this](std::uint64_t index, std::uint64_t within, std::span<std::uint8_t> piece) {
                            const std::vector<std::uint8_t>* bytes = block(index);
                            if (!bytes || within + piece.size() > bytes->size()) return false;
                            std::copy_n(bytes->begin() + std::ptrdiff_t(within), piece.size(), piece.begin());
                            return true;
                        });
}

const std::vector<std::uint8_t>* GczImage::block(std::uint64_t index) const
{
    if (index == cachedIndex_) return &cached_;
    cachedIndex_ = UINT64_MAX;
    if (!decode(index, cached_)) return nullptr;
    cachedIndex_ = index;
    return &cached_;
}

std::optional<GczImage::StoredBlock> GczImage::locate(std::uint64_t index) const
{
    // The pointer of the block and of the next, whose start is this one's end; the last block
    // runs to the end of the data.
    std::array<std::uint8_t, 16> pointers{};
    const bool last = index + 1 == layout_.count;
    if (!file_.readExactly(kHeaderSize + 8 * index, std::span(pointers).first(last ? 8 : 16))) return std::nullopt;
    const std::uint64_t pointer = littleEndian64(pointers.data());
    const std::uint64_t start = pointer & ~kStoredFlag;
    const std::uint64_t end = last ? layout_.dataSize : littleEndian64(pointers.data() + 8) & ~kStoredFlag;
    if (start >= end || end > layout_.dataSize) return std::nullopt;
    const bool kept = (pointer & kStoredFlag) != 0;
    // Neither form of a block is longer than this; a longer one would only cost memory.
    const std::uint64_t longest = kept ? layout_.blockSize : compressBound(layout_.blockSize);
    if (end - start > longest) return std::nullopt;
    return StoredBlock{start, end - start, kept};
}

bool GczImage::decode(std::uint64_t index, std::vector<std::uint8_t>& out) const
{
    const auto place = locate(index);
    if (!place) return false;
    std::vector<std::uint8_t> raw(static_cast<size_t>(place->length));
    std::array<std::uint8_t, 4> sum{};
    if (!file_.readExactly(layout_.dataStart + place->start, raw) ||
        !file_.readExactly(layout_.checkSums + 4 * index, sum))
        return false;
    if (adler32(adler32(0, nullptr, 0), raw.data(), static_cast<uInt>(raw.size())) != littleEndian32(sum.data()))
        return false;

    // The last block holds the rest of the disc; the writer pads it to a whole block, but only
    // the disc's part of it is needed.
    const std::uint64_t blockStart = index * layout_.blockSize;
    const size_t rest = static_cast<size_t>(std::min<std::uint64_t>(layout_.blockSize, layout_.discSize - blockStart));
    const auto rightSize = [&](size_t made) { return made == layout_.blockSize || made == rest; };
    if (place->kept) {
        if (!rightSize(raw.size())) return false;
        out = std::move(raw);
        return true;
    }
    out.resize(layout_.blockSize);
    const std::optional<size_t> made = inflateBlock(raw, out);
    if (!made || !rightSize(*made)) return false;
    out.resize(*made);
    return true;
}

}  // namespace bq
