/*
 * Turns a disc image into a CSO or ZSO file: a 24-byte header, an index with one entry a block
 * plus one for the end, then the blocks. csoFile goes through the disc once, entering each block's
 * offset in the index just before appending the block, and also reports how each was coded. The
 * two functions at the end read entries and offsets back out of such a file and rely on the same
 * layout.
 */
#include "support/cso_writer.h"

#include <lz4.h>
#include <zlib.h>

#include <stdexcept>

namespace bq::test {
namespace {

constexpr size_t kHeaderSize = 24;
constexpr std::uint32_t kTopBit = 0x80000000;

void putLittleEndian(std::string& bytes, size_t at, std::uint64_t value, int width)
{
    for (int i = 0; i < width; ++i) bytes[at + size_t(i)] = char((value >> (8 * i)) & 0xFF);
}

std::string deflateRaw(std::string_view in)
{
    z_stream stream{};
    // Negative window bits give bare deflate data, without zlib's header and checksum.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::string out(deflateBound(&stream, uLong(in.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    stream.avail_in = uInt(in.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    // deflateBound sized the output for the whole input, so this single call can finish.
    const int result = deflate(&stream, Z_FINISH);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
    out.resize(stream.total_out);
    return out;
}

std::string lz4Block(std::string_view in)
{
    std::string out(size_t(LZ4_compressBound(int(in.size()))), '\0');
    const int size = LZ4_compress_default(in.data(), out.data(), int(in.size()), int(out.size()));
    if (size <= 0) throw std::runtime_error("LZ4 compression failed");
    out.resize(size_t(size));
    return out;
}

}  // namespace

CsoFile csoFile(const std::string& disc, const CsoOptions& options)
{
    const size_t blockSize = options.blockSize;
    const size_t blocks = (disc.size() + blockSize - 1) / blockSize;
    const size_t alignment = size_t(1) << options.indexShift;
    const auto padded = [&](std::string& bytes) {
        // The added bytes are zeros; with a shift of 2, 41 bytes grow to 44.
        bytes.resize((bytes.size() + alignment - 1) / alignment * alignment);
    };

    // A disc of 5000 bytes in blocks of 2048 has 3 blocks and 4 entries, so the data starts at 40
    // before alignment.
    std::string file(kHeaderSize + (blocks + 1) * 4, '\0');
    file.replace(0, 4, options.variant == CsoVariant::Zso ? "ZISO" : "CISO");
    putLittleEndian(file, 4, kHeaderSize, 4);
    putLittleEndian(file, 8, disc.size(), 8);
    putLittleEndian(file, 16, blockSize, 4);
    file[20] = char(options.variant == CsoVariant::CsoV2 ? 2 : 1);
    file[21] = char(options.indexShift);
    padded(file);

    CsoFile made;
    for (size_t block = 0; block <= blocks; ++block) {
        // The file was padded to the alignment beforehand, so the shift loses no bits.
        const std::uint64_t offset = file.size() >> options.indexShift;
        if (offset >= kTopBit) throw std::runtime_error("the image is too large for its index shift");
        std::uint32_t entry = std::uint32_t(offset);
        // The extra entry holds the end of the file, from which the length of the last block
        // follows.
        if (block == blocks) {
            putLittleEndian(file, kHeaderSize + block * 4, entry, 4);
            break;
        }
        const std::string_view data = std::string_view(disc).substr(block * blockSize, blockSize);
        std::string stored;
        CsoCoding coding = CsoCoding::Plain;
        switch (options.variant) {
            case CsoVariant::CsoV1:
                stored = deflateRaw(data);
                coding = CsoCoding::Deflate;
                break;
            case CsoVariant::CsoV2:
                stored = block % 2 == 0 ? deflateRaw(data) : lz4Block(data);
                coding = block % 2 == 0 ? CsoCoding::Deflate : CsoCoding::Lz4;
                break;
            case CsoVariant::Zso:
                stored = lz4Block(data);
                coding = CsoCoding::Lz4;
                break;
        }
        // Version 2 tells a plain block by its stored length alone, padding included.
        const size_t room = (stored.size() + alignment - 1) / alignment * alignment;
        // With a shift of 4 and blocks of 2048, 2040 compressed bytes take up 2048: version 2 then
        // stores the block plain, the others keep it compressed.
        const bool plain = options.variant == CsoVariant::CsoV2 ? room >= blockSize : stored.size() >= data.size();
        if (plain) {
            coding = CsoCoding::Plain;
            stored = std::string(data);
            if (options.variant == CsoVariant::CsoV2) stored.resize(blockSize, '\0');
        }
        // The top bit marks LZ4 in version 2, a plain block in the others.
        if (options.variant == CsoVariant::CsoV2 ? coding == CsoCoding::Lz4 : coding == CsoCoding::Plain)
            entry |= kTopBit;
        putLittleEndian(file, kHeaderSize + block * 4, entry, 4);
        file += stored;
        padded(file);
        made.codings.push_back(coding);
    }
    made.bytes = std::move(file);
    return made;
}

std::uint32_t csoIndexEntry(const std::string& file, size_t block)
{
    std::uint32_t entry = 0;
    // Reads from the highest byte down, undoing putLittleEndian; at() throws when the entry lies
    // past the end of the file.
    for (int i = 3; i >= 0; --i) entry = entry << 8 | std::uint8_t(file.at(kHeaderSize + block * 4 + size_t(i)));
    return entry;
}

std::uint64_t csoBlockOffset(const std::string& file, size_t block)
{
    // Widened to 64 bits before the shift, so offsets above 4 GiB survive. An entry of 0x80000010
    // with a shift of 2 names offset 64.
    return std::uint64_t(csoIndexEntry(file, block) & ~kTopBit) << std::uint8_t(file.at(21));
}

}  // namespace bq::test
