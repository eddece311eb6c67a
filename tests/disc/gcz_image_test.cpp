/*
 * Checks GczImage against discs whose plain bytes are known. Small files are built in memory:
 * blocksOf cuts and compresses a disc, gczFile lays out the header, pointers, check sums and data,
 * and a test damages the blocks or the finished file before opening it. Larger ones come from
 * dolphin-tool, and those tests are skipped where it is not installed. Both kinds are read through
 * readAll, where a refused block shows as a short or empty string. Damage to a block has to leave
 * the opening successful and spoil only reads that need that block.
 */
#include "disc/gcz_image.h"

#include "support/archive_builder.h"
#include "support/dolphin_tool.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace bq {
namespace {

// The top bit of a block's 64-bit pointer; the other 63 bits are the block's offset in the data
// area, so it has to be masked off before the pointer is used as a place.
constexpr std::uint64_t kStoredFlag = std::uint64_t(1) << 63;

// Shrinks the result to the count readAt reports, so the tests can tell a failed read (empty) from
// one that stopped early (a prefix) by comparing strings.
std::string readAll(const ByteSource& source, std::uint64_t offset, size_t length)
{
    std::string out(length, '\0');
    out.resize(source.readAt(offset, std::span(reinterpret_cast<std::uint8_t*>(out.data()), out.size())));
    return out;
}

// Writes the low byte first and overwrites in place: the string must already reach at + 4, as
// nothing here grows it.
void put32(std::string& bytes, size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char((value >> (8 * i)) & 0xFF);
}

void put64(std::string& bytes, size_t at, std::uint64_t value)
{
    // Low half first, which keeps all eight bytes little-endian: 0x100000002 becomes 02 00 00 00
    // 01 00 00 00.
    put32(bytes, at, std::uint32_t(value));
    put32(bytes, at + 4, std::uint32_t(value >> 32));
}

std::uint64_t get64(const std::string& bytes, size_t at)
{
    std::uint64_t value = 0;
    // Goes from the highest byte down, the reverse of put64. The cast to an unsigned byte keeps a
    // char of 0x80 or more from sign-extending over the bytes already gathered.
    for (int i = 7; i >= 0; --i) value = value << 8 | std::uint8_t(bytes[at + size_t(i)]);
    return value;
}

// --- A small GCZ written here, for headers and blocks broken on purpose ----------------------

struct Block {
    std::string bytes;  // as stored
    // Set independently of the bytes, so a test can mark a compressed stream as stored and get
    // exactly that contradiction in the file.
    bool stored;        // kept uncompressed
};

std::string zlibOf(const std::string& bytes)
{
    // compress2 takes the room available in size and leaves the length used there, so the buffer
    // starts at the worst case and is cut afterwards.
    uLongf size = compressBound(uLong(bytes.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()),
              uLong(bytes.size()), 9);
    out.resize(size);
    return out;
}

// Each block of the disc, the last padded with zeros to a whole one, compressed when that saves.
std::vector<Block> blocksOf(const std::string& disc, std::uint32_t blockSize)
{
    std::vector<Block> blocks;
    // A disc of 3372 bytes in blocks of 1024 is cut at 0, 1024, 2048 and 3072; the last piece has
    // 300 bytes and gets 724 zeros.
    for (size_t at = 0; at < disc.size(); at += blockSize) {
        std::string plain = disc.substr(at, blockSize);
        plain.resize(blockSize, '\0');
        std::string packed = zlibOf(plain);
        // A stream exactly as long as the plain block saves nothing, so such a block is stored.
        if (packed.size() < plain.size()) blocks.push_back({packed, false});
        else blocks.push_back({plain, true});
    }
    return blocks;
}

// Lays out a 32-byte header, 8 bytes of pointer per block, 4 bytes of check sum per block, then
// the data. With four blocks the pointers start at 32, the check sums at 64 and the data at 80.
// The disc size is written as given, without checking it against the blocks.
std::string gczFile(const std::vector<Block>& blocks, std::uint64_t discSize, std::uint32_t blockSize)
{
    const size_t count = blocks.size();
    std::string file(32 + 12 * count, '\0');
    put32(file, 0, 0xB10BC001);
    put64(file, 16, discSize);
    put32(file, 24, blockSize);
    put32(file, 28, std::uint32_t(count));
    std::string data;
    for (size_t i = 0; i < count; ++i) {
        // The pointer is taken before the block is appended, so it is the block's start relative
        // to the data area. If the first block is stored in 1024 bytes, the second one's pointer
        // is 1024.
        put64(file, 32 + 8 * i, data.size() | (blocks[i].stored ? kStoredFlag : 0));
        const auto* bytes = reinterpret_cast<const Bytef*>(blocks[i].bytes.data());
        // The sum covers the bytes as stored, not the plain ones, so a replaced block still gets a
        // matching sum and has to be caught by decoding. 1 is Adler-32's starting value.
        put32(file, 32 + 8 * count + 4 * i, std::uint32_t(adler32(1, bytes, uInt(blocks[i].bytes.size()))));
        data += blocks[i].bytes;
    }
    // The data size is known only once all blocks have been appended, hence this header field is
    // filled last.
    put64(file, 8, data.size());
    return file + data;
}

constexpr std::uint32_t kSmallBlock = 0x400;

// Four blocks: noise (stored), zeros (compressed), half noise, and a short last one.
std::string smallDisc()
{
    std::string disc = test::noiseBytes(3 * kSmallBlock + 300, 5);
    // Zeros run from 1024 up to 2560: the whole second block and the first 512 bytes of the third.
    std::fill(disc.begin() + kSmallBlock, disc.begin() + 2 * kSmallBlock + kSmallBlock / 2, '\0');
    return disc;
}

// Counts the bytes read from the file under the image.
class CountingSource : public ByteSource {
public:
    explicit CountingSource(std::string bytes) : file_(std::move(bytes)) {}
    std::uint64_t size() const override { return file_.size(); }
    size_t readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override
    {
        // Adds what was asked for, not what was delivered, so a read past the end counts in full.
        // The counter is mutable because readAt is const.
        read += out.size();
        return file_.readAt(offset, out);
    }
    mutable std::uint64_t read = 0;

private:
    MemoryByteSource file_;
};

TEST(GczImage, ReadsOnlyTheHeaderAndThePlacesOfTheBlocksAskedForAndEachBlockOnce)
{
    const std::string disc = smallDisc();
    const std::vector<Block> blocks = blocksOf(disc, kSmallBlock);
    const CountingSource file(gczFile(blocks, disc.size(), kSmallBlock));
    auto image = GczImage::open(file);
    ASSERT_TRUE(image) << image.failure();
    // Opening must not load the block table, whose size grows with the disc.
    EXPECT_LE(file.read, GczImage::kHeaderSize);

    // Sector by sector through the first block: decoded once, from its two pointers, its bytes
    // and its check sum.
    for (std::uint64_t at = 0; at < kSmallBlock; at += 0x100)
        EXPECT_EQ(readAll(**image, at, 0x100), disc.substr(at, 0x100));
    // The allowance is 8 bytes for each of two pointers (the second gives the block's end), the
    // block as stored and 4 bytes of check sum. Decoding it anew for each of the four reads would
    // exceed this.
    EXPECT_LE(file.read, GczImage::kHeaderSize + 16 + blocks[0].bytes.size() + 4);
}

TEST(GczImage, MalformedHeadersAreRefusedWithAReason)
{
    const std::string disc = smallDisc();
    const std::vector<Block> blocks = blocksOf(disc, kSmallBlock);
    const std::string good = gczFile(blocks, disc.size(), kSmallBlock);
    const size_t count = blocks.size();
    const std::uint64_t dataSize = get64(good, 8);
    // Each call patches a fresh copy of the good file, so a case has one wrong field and the
    // reason it expects cannot come from another.
    const auto with = [&](auto put, size_t at, std::uint64_t value) {
        std::string bytes = good;
        put(bytes, at, value);
        return bytes;
    };
    const auto with32 = [&](size_t at, std::uint32_t value) { return with(put32, at, value); };
    const auto with64 = [&](size_t at, std::uint64_t value) { return with(put64, at, value); };
    // The disc size is raised along with the block count so that the two still agree; otherwise
    // the count would be refused before the table's length, about 51 GB at 12 bytes a block, is
    // compared with the file.
    std::string hugeTable = with32(28, 0xFFFFFFFF);
    put64(hugeTable, 16, std::uint64_t(0xFFFFFFFF) * kSmallBlock);
    // The sizes probe edges: 31 bytes is one short of a header, 0x600 lies between two powers of
    // two, and 4 * 1024 + 1 bytes would need a fifth block. With UINT64_MAX - 2, rounding up by
    // adding 1023 would wrap round to 1020 and seem to fit.
    const struct {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"short header", good.substr(0, 31), "shorter"},
        {"no magic", with32(0, 0xB10BC002), "magic"},
        {"block size zero", with32(24, 0), "block size"},
        {"block size not a power of two", with32(24, 0x600), "block size"},
        {"block size too small", with32(24, 0x100), "block size"},
        {"block size too large", with32(24, 0x8000000), "block size"},
        {"no disc", with64(16, 0), "no disc"},
        {"disc larger than its blocks", with64(16, count * kSmallBlock + 1), "do not cover"},
        {"disc of nearly 2^64 bytes", with64(16, UINT64_MAX - 2), "do not cover"},
        {"more blocks than the disc", with32(28, std::uint32_t(count + 1)), "more than"},
        {"table past the file", hugeTable, "block table"},
        {"compressed data past the file", with64(8, dataSize + 1), "compressed data"},
        {"file cut short", good.substr(0, good.size() - 1), "compressed data"},
    };
    // Shows that the unpatched file opens, so each refusal below is due to its patch.
    ASSERT_TRUE(GczImage::open(MemoryByteSource(good)));
    for (const auto& c : cases) {
        const MemoryByteSource file(c.bytes);
        const auto image = GczImage::open(file);
        EXPECT_FALSE(image) << c.what;
        EXPECT_NE(image.failure().find(c.reason), std::string::npos) << c.what << ": " << image.failure();
    }
}

TEST(GczImage, BlocksWhosePointersDoNotMakeABlockFailTheirReadsAndOnlyThose)
{
    const std::string disc = smallDisc();
    const std::vector<Block> blocks = blocksOf(disc, kSmallBlock);
    const std::string good = gczFile(blocks, disc.size(), kSmallBlock);
    const size_t count = blocks.size();
    const std::uint64_t dataSize = get64(good, 8);
    // Returns the raw value, stored flag included, so moving a pointer to another block moves its
    // flag too.
    const auto pointer = [&](size_t block) { return get64(good, 32 + 8 * block); };
    const auto withPointer = [&](std::string bytes, size_t block, std::uint64_t value) {
        put64(bytes, 32 + 8 * block, value);
        return bytes;
    };
    // The last block runs to the end of a data area made longer than any block's zlib stream.
    std::string longLast = good + std::string(2 * kSmallBlock, 'x');
    // Without the larger data size in the header the added bytes would not belong to the data
    // area, and the last block would keep its old end.
    put64(longLast, 8, dataSize + 2 * kSmallBlock);
    // With two blocks at one place, block 1 begins and ends at the same offset and so is empty,
    // while block 0 runs on to where block 2 begins. Block 2 keeps its own start and end and still
    // reads.
    const struct {
        const char* what;
        std::string bytes;
        std::vector<size_t> failing;  // a block ends where the next begins, so a wrong pointer spoils two
    } cases[] = {
        {"pointers swapped", withPointer(withPointer(good, 1, pointer(2)), 2, pointer(1)), {0, 1, 2}},
        {"two blocks at one place", withPointer(good, 1, pointer(2)), {0, 1}},
        {"pointer past the data", withPointer(good, count - 1, dataSize), {count - 2, count - 1}},
        {"stored block longer than a block",
         withPointer(longLast, count - 1, pointer(count - 1) | kStoredFlag),
         {count - 1}},
        {"block longer than any zlib stream", longLast, {count - 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MemoryByteSource file(c.bytes);
        auto image = GczImage::open(file);
        // Pointers are not judged on opening; a bad one shows only when its block is read.
        ASSERT_TRUE(image) << image.failure();
        for (size_t block = 0; block < count; ++block) {
            const bool fails = std::find(c.failing.begin(), c.failing.end(), block) != c.failing.end();
            EXPECT_EQ(readAll(**image, block * kSmallBlock, 10), fails ? "" : disc.substr(block * kSmallBlock, 10))
                << "block " << block;
        }
    }
}

TEST(GczImage, ABlockThatCannotBeTrustedFailsItsReadAndOnlyItsRead)
{
    const std::string disc = smallDisc();
    const std::vector<Block> good = blocksOf(disc, kSmallBlock);
    // The cases below rely on block 0 being stored and block 1 compressed; a different noise or
    // block size could change that.
    ASSERT_TRUE(good[0].stored);
    ASSERT_FALSE(good[1].stored);
    // Replaces one block before the file is built, so gczFile derives fitting pointers and check
    // sums for it and the neighbours stay intact.
    const auto changed = [&](size_t index, Block block) {
        std::vector<Block> blocks = good;
        blocks[index] = std::move(block);
        return blocks;
    };
    const std::string zeros(kSmallBlock, '\0');
    std::string brokenStream = good[1].bytes;
    brokenStream[brokenStream.size() / 2] ^= 0x40;
    const struct {
        const char* what;
        std::string file;
        size_t block;
    } cases[] = {
        // Every other case carries a check sum of its bytes as stored; these two do not.
        {"stored block changed after its check sum",
         [&] {
             std::string file = gczFile(good, disc.size(), kSmallBlock);
             // The data begins at 32 + 12 * 4 = 80 and block 0 lies at its start, so this flips a
             // bit in that block's byte 100.
             file[32 + 12 * good.size() + 100] ^= 1;
             return file;
         }(),
         0},
        {"compressed block changed after its check sum",
         [&] {
             std::string file = gczFile(good, disc.size(), kSmallBlock);
             // Counts back over blocks 3 and 2 to the third byte from the end of block 1. A zlib
             // stream ends in a four-byte check sum of its own, so the change falls in that.
             file[file.size() - good[3].bytes.size() - good[2].bytes.size() - 3] ^= 1;
             return file;
         }(),
         1},
        {"broken zlib stream", gczFile(changed(1, {brokenStream, false}), disc.size(), kSmallBlock), 1},
        {"stream of half a block",
         gczFile(changed(1, {zlibOf(zeros.substr(kSmallBlock / 2)), false}), disc.size(), kSmallBlock), 1},
        {"stream of more than a block", gczFile(changed(1, {zlibOf(zeros + "x"), false}), disc.size(), kSmallBlock), 1},
        {"bytes after the stream", gczFile(changed(1, {good[1].bytes + "x", false}), disc.size(), kSmallBlock), 1},
        {"compressed block marked stored", gczFile(changed(1, {good[1].bytes, true}), disc.size(), kSmallBlock), 1},
        {"stored block of another size", gczFile(changed(0, {good[0].bytes.substr(1), true}), disc.size(), kSmallBlock),
         0},
        {"short last block that is not the disc's rest",
         gczFile(changed(3, {zlibOf(zeros.substr(1)), false}), disc.size(), kSmallBlock), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MemoryByteSource file(c.file);
        auto image = GczImage::open(file);
        ASSERT_TRUE(image) << image.failure();
        const std::uint64_t start = c.block * kSmallBlock;
        EXPECT_EQ(readAll(**image, start, 10), "");
        // A read across it stops where it begins; the blocks around it read as before.
        if (c.block > 0) {
            EXPECT_EQ(readAll(**image, start - 10, 20), disc.substr(start - 10, 10));
        }
        for (size_t other = 0; other < good.size(); ++other) {
            if (other == c.block) continue;
            EXPECT_EQ(readAll(**image, other * kSmallBlock, 10), disc.substr(other * kSmallBlock, 10));
        }
    }
    // The last block may also be stored as just the rest of the disc.
    const size_t rest = disc.size() - 3 * kSmallBlock;
    // This stream unpacks to 300 bytes, just what is left of the disc, and is accepted, unlike the
    // 1023 bytes of the last case above. Asking for 310 must still return 300.
    const std::string file =
        gczFile(changed(3, {zlibOf(disc.substr(3 * kSmallBlock)), false}), disc.size(), kSmallBlock);
    const MemoryByteSource restOnly(file);
    auto image = GczImage::open(restOnly);
    ASSERT_TRUE(image) << image.failure();
    EXPECT_EQ(readAll(**image, 3 * kSmallBlock, rest + 10), disc.substr(3 * kSmallBlock));
}

// --- Files dolphin-tool writes ---------------------------------------------------------------

// dolphin-tool's GCZ of disc; none, with a failure noted, when the conversion fails.
std::optional<std::string> dolphinGcz(const std::string& disc, std::uint32_t blockSize)
{
    const test::TempFolder folder;
    test::writeBytes(folder / "plain.iso", disc);
    const auto made = test::dolphinConvert(folder / "plain.iso", folder / "disc.gcz", {"gcz", "none", 0, blockSize});
    if (made.exitStatus != 0) {
        ADD_FAILURE() << "dolphin-tool failed: " << made.err;
        return std::nullopt;
    }
    return test::readBytes(folder / "disc.gcz");
}

// How many of the file's blocks are kept uncompressed, and how many compressed.
std::pair<size_t, size_t> storedAndCompressed(const std::string& file)
{
    std::pair<size_t, size_t> kinds{};
    // Takes only the low two bytes of the count, enough below 65536 blocks; the discs here have at
    // most ten.
    const size_t count = std::uint8_t(file[28]) | size_t(std::uint8_t(file[29])) << 8;
    // The conditional yields the chosen member itself, so the increment lands on that counter.
    for (size_t i = 0; i < count; ++i) ++((get64(file, 32 + 8 * i) & kStoredFlag) != 0 ? kinds.first : kinds.second);
    return kinds;
}

struct DolphinDisc {
    const char* what;
    std::uint32_t blockSize;
    size_t size;
    size_t zerosFrom;  // a run of zeros, so that some blocks compress
    // The first offset after the run, as std::fill expects.
    size_t zerosTo;
};

// The runs meet block borders differently. The first covers blocks 2 and 3 exactly, the second
// covers block 1 plus 100 bytes before it and 7 after, and the third starts halfway through block
// 4 and ends with block 5.
const DolphinDisc kDolphinDiscs[] = {
    // The last block is noise to four bytes short of whole: kept uncompressed, padded.
    {"32 KiB blocks", 0x8000, 6 * 0x8000 - 4, 2 * 0x8000, 4 * 0x8000},
    {"128 KiB blocks", 0x20000, 3 * 0x20000 + 5000, 0x20000 - 100, 2 * 0x20000 + 7},
    {"16 KiB blocks, an odd disc size", 0x4000, 9 * 0x4000 + 2047, 4 * 0x4000 + 0x2000, 6 * 0x4000},
};

std::string dolphinDisc(const DolphinDisc& kind, std::uint32_t seed)
{
    std::string disc = test::gameCubeDisc("GZLJ01", "BQTESTDISC", kind.size, seed);
    std::fill(disc.begin() + std::ptrdiff_t(kind.zerosFrom), disc.begin() + std::ptrdiff_t(kind.zerosTo), '\0');
    return disc;
}

TEST(GczImage, EveryReadOfWhatDolphinToolWroteEqualsThePlainDisc)
{
    if (!test::dolphinTool()) GTEST_SKIP() << "dolphin-tool (dolphin-emu) is not installed";
    // A fixed seed gives the same offsets and lengths on every run, so a failing read can be
    // repeated.
    std::mt19937_64 random(23);
    for (const DolphinDisc& kind : kDolphinDiscs) {
        SCOPED_TRACE(kind.what);
        const std::string disc = dolphinDisc(kind, 17);
        const auto gcz = dolphinGcz(disc, kind.blockSize);
        ASSERT_TRUE(gcz);
        const auto [stored, compressed] = storedAndCompressed(*gcz);
        // Both kinds have to occur, or one of the two ways of reading a block would go untested.
        ASSERT_GT(stored, 0u);
        ASSERT_GT(compressed, 0u);

        const MemoryByteSource file(*gcz);
        auto image = GczImage::open(file);
        ASSERT_TRUE(image) << image.failure();
        ASSERT_EQ((*image)->size(), disc.size());
        EXPECT_EQ(readAll(**image, 0, disc.size() + 1), disc);
        for (int i = 0; i < 300; ++i) {
            const std::uint64_t offset = random() % disc.size();
            // Every third read is shorter than 64 bytes; the others reach almost three blocks and
            // so cross borders. A length of 0 or one past the disc's end can come up too, and
            // substr cuts the expected bytes the same way.
            const size_t length = size_t(i % 3 == 0 ? random() % 64 : random() % (3 * kind.blockSize));
            SCOPED_TRACE(std::to_string(offset) + "+" + std::to_string(length));
            ASSERT_EQ(readAll(**image, offset, length), disc.substr(size_t(offset), length));
        }
        std::string sequential;
        for (std::uint64_t at = 0; at < disc.size(); at += 2048) sequential += readAll(**image, at, 2048);
        EXPECT_EQ(sequential, disc);
        EXPECT_EQ(readAll(**image, disc.size() - 3, 10), disc.substr(disc.size() - 3));
        EXPECT_EQ(readAll(**image, disc.size(), 10), "");
    }
}

TEST(GczImage, OneByteChangedInABlockDolphinToolWroteFailsThatBlocksRead)
{
    if (!test::dolphinTool()) GTEST_SKIP() << "dolphin-tool (dolphin-emu) is not installed";
    const DolphinDisc& kind = kDolphinDiscs[0];
    const std::string disc = dolphinDisc(kind, 19);
    const auto gcz = dolphinGcz(disc, kind.blockSize);
    ASSERT_TRUE(gcz);
    // Rounds up only because this disc is not a whole number of blocks: 6 * 0x8000 - 4 bytes
    // divide to 5, and the partial block makes 6.
    const size_t count = disc.size() / kind.blockSize + 1;
    const size_t dataStart = 32 + 12 * count;
    // Block 1 is noise, kept as it is; block 2 zeros, compressed.
    ASSERT_NE(get64(*gcz, 32 + 8) & kStoredFlag, 0u);
    ASSERT_EQ(get64(*gcz, 32 + 16) & kStoredFlag, 0u);
    for (const size_t block : {size_t(1), size_t(2)}) {
        SCOPED_TRACE(block);
        std::string bytes = *gcz;
        // The pointer without its flag, added to the start of the data, gives the block's place in
        // the file; the change hits its fourth byte.
        bytes[dataStart + (get64(bytes, 32 + 8 * block) & ~kStoredFlag) + 3] ^= 0x10;
        const MemoryByteSource file(bytes);
        auto image = GczImage::open(file);
        ASSERT_TRUE(image) << image.failure();
        const std::uint64_t start = block * kind.blockSize;
        // The read starts 5 bytes before the damaged block, so exactly those 5 come back.
        EXPECT_EQ(readAll(**image, start - 5, 100), disc.substr(start - 5, 5));
        EXPECT_EQ(readAll(**image, start + kind.blockSize, 100), disc.substr(start + kind.blockSize, 100));
    }
}

}  // namespace
}  // namespace bq
