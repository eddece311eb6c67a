/*
 * Checks that reads from a compact ISO match the plain disc it was packed from. Both tests start
 * from the same sample disc: the first packs it, opens it and compares 500 random reads with
 * slices of the plain string, and the second damages the packed bytes one way at a time and looks
 * for a telling word in the failure text.
 */
#include "disc/ciso_image.h"
#include "disc/gamecube_container.h"

#include "support/ciso_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace bq {
namespace {

constexpr std::uint32_t kBlock = 0x8000;

// A disc of eight blocks, blocks 2, 3 and 6 all zeros (left out of the compact ISO), the last
// one cut short, so that reads meet stored blocks, left-out ones and both edges.
std::string sampleDisc()
{
    std::mt19937 random(7);
    std::string disc(8 * kBlock - 100, '\0');
    for (size_t i = 0; i < disc.size(); ++i) {
        const size_t block = i / kBlock;
        // The generator advances for stored blocks only, and its fixed seed gives the same bytes
        // on each run, so a failing offset can be reproduced.
        if (block != 2 && block != 3 && block != 6) disc[i] = char(random() & 0xFF);
    }
    disc.replace(0, 6, "GZLJ01");
    return disc;
}

std::string readAll(const ByteSource& source, std::uint64_t offset, size_t length)
{
    std::string out(length, '\0');
    // Shrinks to the count readAt returns, so a read that stops at the end of the disc gives a
    // shorter string instead of trailing zeros.
    out.resize(source.readAt(offset, std::span(reinterpret_cast<std::uint8_t*>(out.data()), out.size())));
    return out;
}

TEST(CisoImage, EveryReadEqualsThePlainDisc)
{
    std::string disc = sampleDisc();
    const MemoryByteSource file(test::compactIso(disc, kBlock));
    // Told from the other containers by its magic.
    const auto container = openGameCubeContainer(file);
    ASSERT_TRUE(container && *container) << container.failure();
    auto image = CisoImage::open(file);
    ASSERT_TRUE(image) << image.failure();
    disc.resize(8 * kBlock, '\0');  // stored whole blocks
    ASSERT_EQ((*image)->size(), disc.size());
    // Only five of the eight blocks are stored.
    EXPECT_EQ(file.size(), CisoImage::kHeaderSize + 5 * kBlock);

    std::mt19937_64 random(11);
    for (int i = 0; i < 500; ++i) {
        const std::uint64_t offset = random() % disc.size();
        const size_t length = size_t(random() % (3 * kBlock));
        SCOPED_TRACE(std::to_string(offset) + "+" + std::to_string(length));
        // substr stops at the end of the string, so a range running past the disc expects a short
        // read. Lengths go up to 98303 bytes and can touch four blocks.
        EXPECT_EQ(readAll(**image, offset, length), disc.substr(size_t(offset), length));
    }
    EXPECT_EQ(readAll(**image, disc.size(), 10), "");
}

TEST(CisoImage, MalformedHeadersAreRefusedWithAReason)
{
    const std::string good = test::compactIso(sampleDisc(), kBlock);
    const auto withBlockSize = [&](std::uint32_t size) {
        std::string bytes = good;
        // The block size is little-endian in bytes 4 to 7: 0x9000 becomes 00 90 00 00.
        for (int i = 0; i < 4; ++i) bytes[size_t(4 + i)] = char((size >> (8 * i)) & 0xFF);
        return bytes;
    };
    std::string badFlag = good;
    // The map has one byte per block from byte 8 on, so this is the entry of block 2.
    badFlag[8 + 2] = 2;
    std::string moreBlocks = good;
    moreBlocks[8 + 100] = 1;  // names a block the file does not hold
    const struct {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"short header", good.substr(0, 0x7FFF), "shorter"},
        {"no magic", "ISOC" + good.substr(4), "magic"},
        {"block size zero", withBlockSize(0), "block size"},
        {"block size not a power of two", withBlockSize(0x9000), "block size"},
        {"block size too large", withBlockSize(0x8000000), "block size"},
        {"map entry neither 0 nor 1", badFlag, "neither"},
        {"map names more blocks than stored", moreBlocks, "more blocks"},
        {"last stored block cut short", good.substr(0, good.size() - 1), "more blocks"},
    };
    for (const auto& c : cases) {
        const MemoryByteSource file(c.bytes);
        const auto image = CisoImage::open(file);
        EXPECT_FALSE(image) << c.what;
        EXPECT_NE(image.failure().find(c.reason), std::string::npos) << c.what << ": " << image.failure();
    }
}

}  // namespace
}  // namespace bq
