/*
 * Rewrites an uncompressed WIA or RVZ file held in memory, with its groups and both tables stored
 * as bzip2 or as purged segments. The output is laid out as head and disc fields, raw table,
 * groups, group table. Offsets and sizes are patched in as each part is placed, and the two SHA-1
 * sums of the head come last because they cover those fields. Numbers are big-endian, and reading
 * or writing a field past the end throws.
 */
#include "support/wia_recompressor.h"

#include <bzlib.h>
#include <openssl/sha.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace bq::test {
namespace {

constexpr size_t kHeadSize = 0x48;
constexpr size_t kDisc = 0x48;
constexpr size_t kDiscSize = 0xDC;

std::uint64_t field(const std::string& bytes, size_t at, size_t size)
{
    std::uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) value = value << 8 | std::uint8_t(bytes.at(at + i));
    return value;
}

void setField(std::string& bytes, size_t at, size_t size, std::uint64_t value)
{
    for (size_t i = 0; i < size; ++i) bytes.at(at + size - 1 - i) = char((value >> (8 * i)) & 0xFF);
}

std::string sha1(const std::string& bytes)
{
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::string bigEndian32(std::uint64_t value)
{
    std::string word(4, '\0');
    setField(word, 0, 4, value);
    return word;
}

std::string bzip2(const std::string& bytes)
{
    // Room for the input plus 1% and 600 bytes is what libbz2 asks for to be sure the result fits;
    // length goes in as the capacity and comes out as the size used.
    std::vector<char> out(bytes.size() + bytes.size() / 100 + 600);
    unsigned int length = static_cast<unsigned int>(out.size());
    std::vector<char> input(bytes.begin(), bytes.end());
    if (BZ2_bzBuffToBuffCompress(out.data(), &length, input.data(), static_cast<unsigned int>(input.size()), 9, 0, 0) !=
        BZ_OK)
        throw std::runtime_error("bzip2 failed");
    return std::string(out.data(), length);
}

// Every run of bytes that are not zeros, as offset, size and bytes, then their SHA-1.
std::string purge(const std::string& bytes)
{
    // The bytes 00 00 05 06 00 give offset 2, size 2 and 05 06, 10 bytes before the 20 of the
    // hash. Input of zeros alone gives just the hash.
    std::string segments;
    size_t at = 0;
    while (at < bytes.size()) {
        const size_t start = bytes.find_first_not_of('\0', at);
        if (start == std::string::npos) break;
        size_t end = bytes.find('\0', start);
        if (end == std::string::npos) end = bytes.size();
        segments += bigEndian32(start) + bigEndian32(end - start) + bytes.substr(start, end - start);
        at = end;
    }
    return segments + sha1(segments);
}

}  // namespace

std::string recompressWia(const std::string& uncompressed, WiaRecompression compression)
{
    const bool rvz = uncompressed.compare(0, 4, "RVZ\x01") == 0;
    if (field(uncompressed, kDisc + 0x04, 4) != 0) throw std::runtime_error("the file is compressed already");
    const auto compress = [&](const std::string& bytes) {
        return compression == WiaRecompression::Bzip2 ? bzip2(bytes) : purge(bytes);
    };
    const size_t entrySize = rvz ? 12 : 8;
    const size_t groupCount = size_t(field(uncompressed, kDisc + 0xC4, 4));
    const size_t rawCount = size_t(field(uncompressed, kDisc + 0xB4, 4));
    const std::string rawTable = uncompressed.substr(size_t(field(uncompressed, kDisc + 0xB8, 8)), rawCount * 24);
    std::string groupTable = uncompressed.substr(size_t(field(uncompressed, kDisc + 0xC8, 8)), groupCount * entrySize);

    std::string out = uncompressed.substr(0, kHeadSize + kDiscSize);
    const std::string storedRaw = compress(rawTable);
    // out ends where the table will start, so its size before the append is the offset to store.
    setField(out, kDisc + 0xB8, 8, out.size());
    setField(out, kDisc + 0xC0, 4, storedRaw.size());
    out += storedRaw;
    // The group table goes last, once every group's place is known.
    // Groups lie at multiples of 4, their offsets being stored divided by 4.
    out.resize((out.size() + 3) / 4 * 4, '\0');
    std::string groups;
    const size_t groupsStart = out.size();
    for (size_t i = 0; i < groupCount; ++i) {
        const size_t entry = i * entrySize;
        // In RVZ the top bit marks a group as compressed and is not part of its size.
        const std::uint64_t size = field(groupTable, entry + 4, 4) & (rvz ? 0x7FFFFFFF : 0xFFFFFFFF);
        // An empty group stores nothing and keeps its entry.
        if (size == 0) continue;
        const std::string stored =
            compress(uncompressed.substr(size_t(field(groupTable, entry, 4) * 4), static_cast<size_t>(size)));
        groups.resize((groups.size() + 3) / 4 * 4, '\0');
        // groupsStart and the padded length are both multiples of 4, so the division loses
        // nothing: an offset of 292 is stored as 73.
        setField(groupTable, entry, 4, (groupsStart + groups.size()) / 4);
        setField(groupTable, entry + 4, 4, stored.size() | (rvz ? 0x80000000 : 0));
        groups += stored;
    }
    out += groups;
    out.resize((out.size() + 3) / 4 * 4, '\0');
    const std::string storedGroups = compress(groupTable);
    setField(out, kDisc + 0xC8, 8, out.size());
    setField(out, kDisc + 0xD0, 4, storedGroups.size());
    out += storedGroups;

    setField(out, kDisc + 0x04, 4, compression == WiaRecompression::Bzip2 ? 2 : 1);
    setField(out, 0x2C, 8, out.size());
    out.replace(0x10, 20, sha1(out.substr(kDisc, kDiscSize)));
    // This sum covers the disc sum at 0x10 and the file size at 0x2C, so it is taken after both
    // are written.
    out.replace(0x34, 20, sha1(out.substr(0, 0x34)));
    return out;
}

}  // namespace bq::test
