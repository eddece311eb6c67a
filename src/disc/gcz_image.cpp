#include "disc/gcz_image.h"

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
    std::vector<std::uint8_t> table(size_t(8) * count);
    if (!file.readExactly(kHeaderSize, table)) return Refusal{"the block table cannot be read"};

    std::vector<std::uint64_t> pointers(count);
    for (std::uint32_t i = 0; i < count; ++i) pointers[i] = littleEndian64(table.data() + size_t(8) * i);
    const auto end = [&](std::uint32_t i) { return i + 1 < count ? pointers[i + 1] & ~kStoredFlag : dataSize; };
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t start = pointers[i] & ~kStoredFlag;
        if (start >= dataSize)
            return Refusal{"block " + std::to_string(i) + " starts past the end of the compressed data"};
        if (end(i) <= start) return Refusal{"the block pointers are out of order at block " + std::to_string(i)};
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        // Neither form of a block is longer than this; a longer one would only cost memory.
        const std::uint64_t longest = (pointers[i] & kStoredFlag) != 0 ? blockSize : compressBound(blockSize);
        if (end(i) - (pointers[i] & ~kStoredFlag) > longest)
            return Refusal{"block " + std::to_string(i) + " is stored in more bytes than a block can take"};
    }
    const Layout layout{discSize, blockSize, kHeaderSize + std::uint64_t(8) * count, dataStart, dataSize};
    return std::unique_ptr<GczImage>(new GczImage(file, layout, std::move(pointers)));
}

std::uint64_t GczImage::size() const
{
    return layout_.discSize;
}

size_t GczImage::readAt(std::uint64_t offset, std::span<std::uint8_t> out) const
{
    if (offset >= layout_.discSize) return 0;
    const size_t wanted = static_cast<size_t>(std::min<std::uint64_t>(out.size(), layout_.discSize - offset));
    size_t done = 0;
    while (done < wanted) {
        const std::uint64_t at = offset + done;
        const std::uint64_t within = at % layout_.blockSize;
        const size_t part = static_cast<size_t>(std::min<std::uint64_t>(wanted - done, layout_.blockSize - within));
        const std::vector<std::uint8_t>* bytes = block(at / layout_.blockSize);
        if (!bytes || within + part > bytes->size()) return done;
        std::copy_n(bytes->begin() + std::ptrdiff_t(within), part, out.begin() + std::ptrdiff_t(done));
        done += part;
    }
    return done;
}

const std::vector<std::uint8_t>* GczImage::block(std::uint64_t index) const
{
    if (index == cachedIndex_) return &cached_;
    cachedIndex_ = UINT64_MAX;
    if (!decode(index, cached_)) return nullptr;
    cachedIndex_ = index;
    return &cached_;
}

bool GczImage::decode(std::uint64_t index, std::vector<std::uint8_t>& out) const
{
    const size_t i = static_cast<size_t>(index);
    const bool stored = (pointers_[i] & kStoredFlag) != 0;
    const std::uint64_t start = pointers_[i] & ~kStoredFlag;
    const std::uint64_t end = i + 1 < pointers_.size() ? pointers_[i + 1] & ~kStoredFlag : layout_.dataSize;
    std::vector<std::uint8_t> raw(static_cast<size_t>(end - start));
    std::array<std::uint8_t, 4> sum{};
    if (!file_.readExactly(layout_.dataStart + start, raw) || !file_.readExactly(layout_.checkSums + 4 * index, sum))
        return false;
    if (adler32(adler32(0, nullptr, 0), raw.data(), static_cast<uInt>(raw.size())) != littleEndian32(sum.data()))
        return false;

    // The last block holds the rest of the disc; the writer pads it to a whole block, but only
    // the disc's part of it is needed.
    const std::uint64_t blockStart = index * layout_.blockSize;
    const size_t rest = static_cast<size_t>(std::min<std::uint64_t>(layout_.blockSize, layout_.discSize - blockStart));
    const auto rightSize = [&](size_t made) { return made == layout_.blockSize || made == rest; };
    if (stored) {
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
