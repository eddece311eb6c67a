#include "disc/cso_image.h"

#include "support/cso_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

namespace bq {
namespace {

using test::CsoCoding;
using test::CsoOptions;
using test::CsoVariant;

constexpr size_t kRegion = 0x4000;

// Regions of 16 KiB in turn noise, zeros and repeated text, so that blocks of every size up to
// 16 KiB come out both plain and compressed; the disc ends 1000 bytes into a block.
std::string sampleDisc()
{
    std::mt19937 random(5);
    std::string disc;
    for (int region = 0; region < 10; ++region) {
        std::string bytes(kRegion, '\0');
        if (region % 3 == 0) {
            for (char& c : bytes) c = char(random() & 0xFF);
        } else if (region % 3 == 2) {
            for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = "BOOT2 = cdrom0:\\SLPM_650.01;1\r\n"[i % 32];
        }
        disc += bytes;
    }
    return disc + std::string(1000, 'E');
}

std::unique_ptr<CsoImage> openImage(const std::string& file)
{
    auto image = CsoImage::open(std::make_unique<MemoryByteSource>(file));
    EXPECT_TRUE(image) << image.failure();
    return image ? std::move(*image) : nullptr;
}

std::string readAll(const ByteSource& source, std::uint64_t offset, size_t length)
{
    std::string out(length, '\0');
    out.resize(source.readAt(offset, std::span(reinterpret_cast<std::uint8_t*>(out.data()), out.size())));
    return out;
}

std::string withByte(std::string bytes, size_t at, std::uint8_t value)
{
    bytes[at] = char(value);
    return bytes;
}

std::string withLittleEndian(std::string bytes, size_t at, std::uint64_t value, int width)
{
    for (int i = 0; i < width; ++i) bytes[at + size_t(i)] = char((value >> (8 * i)) & 0xFF);
    return bytes;
}

TEST(CsoImage, EveryReadEqualsThePlainDisc)
{
    struct Case {
        const char* what;
        CsoOptions options;
        std::vector<CsoCoding> codings;  // each occurs in the file
    };
    const std::vector<Case> cases = {
        {"CSO v1", {CsoVariant::CsoV1, 2048, 0}, {CsoCoding::Plain, CsoCoding::Deflate}},
        {"CSO v1, shifted index", {CsoVariant::CsoV1, 8192, 3}, {CsoCoding::Plain, CsoCoding::Deflate}},
        {"CSO v2", {CsoVariant::CsoV2, 2048, 0}, {CsoCoding::Plain, CsoCoding::Deflate, CsoCoding::Lz4}},
        {"CSO v2, shifted index", {CsoVariant::CsoV2, 4096, 4}, {CsoCoding::Plain, CsoCoding::Deflate, CsoCoding::Lz4}},
        {"ZSO", {CsoVariant::Zso, 2048, 0}, {CsoCoding::Plain, CsoCoding::Lz4}},
        {"ZSO, shifted index", {CsoVariant::Zso, 16384, 2}, {CsoCoding::Plain, CsoCoding::Lz4}},
    };
    const std::string disc = sampleDisc();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::CsoFile file = test::csoFile(disc, c.options);
        for (const CsoCoding coding : c.codings)
            ASSERT_NE(std::count(file.codings.begin(), file.codings.end(), coding), 0) << int(coding);
        const auto image = openImage(file.bytes);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->size(), disc.size());

        std::mt19937_64 random(11);
        for (int i = 0; i < 300; ++i) {
            const std::uint64_t offset = random() % disc.size();
            const size_t length = size_t(random() % (3 * c.options.blockSize));
            SCOPED_TRACE(std::to_string(offset) + "+" + std::to_string(length));
            ASSERT_EQ(readAll(*image, offset, length), disc.substr(size_t(offset), length));
        }
        EXPECT_EQ(readAll(*image, disc.size() - 10, 100), disc.substr(disc.size() - 10));
        EXPECT_EQ(readAll(*image, disc.size(), 10), "");
    }
}

TEST(CsoImage, VersionZeroReadsAsVersionOne)
{
    const std::string disc = sampleDisc();
    const auto image = openImage(withByte(test::csoFile(disc, {}).bytes, 20, 0));
    ASSERT_TRUE(image);
    EXPECT_EQ(readAll(*image, 0, disc.size()), disc);
}

TEST(CsoImage, MalformedHeadersAreRefusedWithAReason)
{
    const std::string good = test::csoFile(sampleDisc(), {}).bytes;
    const std::string zso = test::csoFile(sampleDisc(), {CsoVariant::Zso, 2048, 0}).bytes;
    const std::string v2 = test::csoFile(sampleDisc(), {CsoVariant::CsoV2, 2048, 0}).bytes;
    const struct {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"short header", good.substr(0, 23), "shorter"},
        {"no magic", "CIS0" + good.substr(4), "magic"},
        {"CSO version 3", withByte(good, 20, 3), "CSO version 3"},
        {"ZSO version 2", withByte(zso, 20, 2), "ZSO version 2"},
        {"CSO v2 header size", withLittleEndian(v2, 4, 0, 4), "header size of 0"},
        {"block size zero", withLittleEndian(good, 16, 0, 4), "block size 0"},
        {"block size below a sector", withLittleEndian(good, 16, 1024, 4), "block size 1024"},
        {"block size not a power of two", withLittleEndian(good, 16, 3072, 4), "block size 3072"},
        {"block size absurd", withLittleEndian(good, 16, 0x2000000, 4), "block size"},
        {"index shift absurd", withByte(good, 21, 40), "index shift 40"},
        {"empty disc", withLittleEndian(good, 8, 0, 8), "empty"},
        {"disc size absurd", withLittleEndian(good, 8, std::uint64_t(1) << 62, 8), "runs past"},
        {"index cut short", good.substr(0, 24 + 8), "runs past"},
        {"first block inside the index", withLittleEndian(good, 24, 0, 4), "inside the index"},
        {"file cut short", good.substr(0, good.size() - 1), "cut short"},
        {"shifted end past the file", withByte(good, 21, 1), "cut short"},
    };
    for (const auto& c : cases) {
        const auto image = CsoImage::open(std::make_unique<MemoryByteSource>(c.bytes));
        EXPECT_FALSE(image) << c.what;
        EXPECT_NE(image.failure().find(c.reason), std::string::npos) << c.what << ": " << image.failure();
    }
}

// A damaged block fails its reads however often it is asked for, and the block before it still
// reads (the damage to the index may well spoil the blocks after it).
TEST(CsoImage, ADamagedBlockIsAFailedRead)
{
    const std::string disc = sampleDisc();
    constexpr size_t kBlock = 2048;
    struct Case {
        const char* what;
        CsoOptions options;
        CsoCoding coding;  // of the block damaged
        std::function<std::string(std::string, size_t)> damage;
    };
    // Bytes that are no deflate stream (a reserved block type) and no LZ4 block (literals run past the end).
    const auto overwritten = [](std::string file, size_t block) {
        const size_t start = size_t(test::csoBlockOffset(file, block));
        std::fill(file.begin() + std::ptrdiff_t(start),
                  file.begin() + std::ptrdiff_t(test::csoBlockOffset(file, block + 1)), char(0xFF));
        return file;
    };
    // The next block starts 2 bytes into this one: shorter than any stored block.
    const auto shortened = [](std::string file, size_t block) {
        const std::uint32_t next = test::csoIndexEntry(file, block + 1);
        const std::uint32_t start = std::uint32_t(test::csoBlockOffset(file, block)) + 2;
        return withLittleEndian(file, 24 + (block + 1) * 4, (next & 0x80000000) | start, 4);
    };
    // The block ends before it starts.
    const auto reversed = [](std::string file, size_t block) {
        return withLittleEndian(file, 24 + (block + 1) * 4, test::csoIndexEntry(file, block) - 1, 4);
    };
    const std::vector<Case> cases = {
        {"deflate garbled", {CsoVariant::CsoV1, kBlock, 0}, CsoCoding::Deflate, overwritten},
        {"LZ4 garbled", {CsoVariant::Zso, kBlock, 0}, CsoCoding::Lz4, overwritten},
        {"LZ4 garbled before padding", {CsoVariant::Zso, kBlock, 4}, CsoCoding::Lz4, overwritten},
        {"v2 LZ4 garbled", {CsoVariant::CsoV2, kBlock, 0}, CsoCoding::Lz4, overwritten},
        {"plain block stored short", {CsoVariant::CsoV1, kBlock, 0}, CsoCoding::Plain, shortened},
        {"deflate block cut short", {CsoVariant::CsoV1, kBlock, 0}, CsoCoding::Deflate, shortened},
        {"block ending before it starts", {CsoVariant::Zso, kBlock, 0}, CsoCoding::Lz4, reversed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::CsoFile made = test::csoFile(disc, c.options);
        // A block of the coding with a whole block before it, so that one read can cross into it.
        size_t block = 1;
        while (made.codings.at(block) != c.coding) ++block;
        const auto image = openImage(c.damage(made.bytes, block));
        ASSERT_TRUE(image);
        const size_t start = block * kBlock;
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(readAll(*image, start, 10), "");
            EXPECT_EQ(readAll(*image, start - 10, 20), disc.substr(start - 10, 10));
        }
    }
}

// A block that decodes to other than its length is no block of this disc.
TEST(CsoImage, ALastBlockDecodingToAnotherLengthIsAFailedRead)
{
    const std::string disc = sampleDisc();  // its last block holds 1000 bytes
    for (const CsoVariant variant : {CsoVariant::CsoV1, CsoVariant::Zso}) {
        SCOPED_TRACE(int(variant));
        const test::CsoFile made = test::csoFile(disc, {variant, 2048, 0});
        ASSERT_NE(made.codings.back(), CsoCoding::Plain);
        // The header now says the last block holds 500 bytes; it still decodes to 1000.
        const auto image = openImage(withLittleEndian(made.bytes, 8, disc.size() - 500, 8));
        ASSERT_TRUE(image);
        // The failed decode overwrote the block kept from the read before: it must not be served.
        const size_t last = disc.size() - 1000;
        EXPECT_EQ(readAll(*image, last - 10, 20), disc.substr(last - 10, 10));
        EXPECT_EQ(readAll(*image, last - 2048, 2048), disc.substr(last - 2048, 2048));
        EXPECT_EQ(readAll(*image, last, 10), "");
    }
}

}  // namespace
}  // namespace bq
