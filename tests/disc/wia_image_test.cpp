/*
 * Checks that WIA and RVZ images read back as the GameCube disc they were made from, and that
 * damaged ones are refused or fail with a reason. The tests build a plain disc in memory, have
 * dolphin-tool convert it, then open the result with WiaImage and compare reads with the plain
 * bytes. Tests of bad input edit big-endian fields of a good image and recompute its SHA-1s, so
 * that the check under test is the one reached. The fixture's tests are skipped when dolphin-tool
 * is absent, while the last three build their own input and do not need it.
 */
#include "disc/gamecube_container.h"
#include "disc/lagged_fibonacci.h"
#include "disc/wia_group_codec.h"
#include "disc/wia_image.h"
#include "disc/wia_layout.h"

#include "support/archive_builder.h"
#include "support/dolphin_tool.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"
#include "support/wia_recompressor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>

namespace bq {
namespace {

constexpr size_t kMiB = 0x100000;
constexpr size_t kSector = 0x8000;

// A view, not a copy: the string must outlive it and must not be resized while it is in use.
std::span<std::uint8_t> bytesOf(std::string& text)
{
    return std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size());
}

std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    return std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

std::string readAll(const ByteSource& source, std::uint64_t offset, size_t length)
{
    std::string out(length, '\0');
    // Shrinks to what the source delivered, so a read that stops short shows up as a shorter
    // string.
    out.resize(source.readAt(offset, bytesOf(out)));
    return out;
}

// The generator's output for the seed, from byte skip on. The seed must hold at least kSeedSize
// bytes, as first() does not check.
std::string generated(const std::string& seed, std::uint64_t skip, size_t length)
{
    LaggedFibonacci generator(bytesOf(seed).first<LaggedFibonacci::kSeedSize>());
    generator.skip(skip);
    std::string out(length, '\0');
    generator.generate(bytesOf(out));
    return out;
}

// The image dolphin-tool makes of the plain disc.
std::string converted(const std::string& disc, const test::DolphinConversion& conversion)
{
    const test::TempFolder folder;
    test::writeBytes(folder / "disc.iso", disc);
    const auto result = test::dolphinConvert(folder / "disc.iso", folder / "disc.out", conversion);
    // Thrown rather than asserted, because gtest's ASSERT macros only work in functions returning
    // void.
    if (result.exitStatus != 0) throw std::runtime_error("dolphin-tool failed: " + result.err + result.out);
    return test::readBytes(folder / "disc.out");
}

// The image of the disc in format and compression: dolphin-tool's, or for bzip2 ("bzip") and
// purge its uncompressed image rewritten.
std::string imageOf(const std::string& disc, const std::string& format, const std::string& compression, int level,
                    std::uint32_t blockSize)
{
    // The level has no effect on this path: only the block size reaches the uncompressed image
    // that is rewritten.
    if (compression == "bzip" || compression == "purge")
        return test::recompressWia(converted(disc, {format, "none", 0, blockSize}),
                                   compression == "bzip" ? test::WiaRecompression::Bzip2
                                                         : test::WiaRecompression::Purge);
    return converted(disc, {format, compression, level, blockSize});
}

// Every read of a sample of offsets and lengths, many crossing groups or the end, and the whole
// disc read in pieces, equal the plain disc. The sample is read mostly in the disc's order, as
// a decoded group is kept for the next read; the rest jump back and forth between groups.
void expectReadsEqual(const WiaImage& image, const std::string& disc, std::uint32_t blockSize, int reads)
{
    ASSERT_EQ(image.size(), disc.size());
    // The fixed seed draws the same sample on each run, so a failing read can be repeated.
    std::mt19937_64 random(17);
    // Long reads cross groups when these are small; every boundary is crossed besides.
    const size_t longestRead = std::min<size_t>(3 * blockSize / 2, 0x40000);
    std::vector<std::pair<std::uint64_t, size_t>> sample;
    // Offsets go up to 15 bytes past the disc's end, and lengths may be zero, so empty reads are
    // covered too.
    for (int i = 0; i < reads; ++i) sample.emplace_back(random() % (disc.size() + 16), size_t(random() % longestRead));
    // Each read starts 0 to 299 bytes before the boundary and is 300 to 599 long, so it takes at
    // least one byte from beyond it: 299 before with length 300 ends one byte past.
    for (std::uint64_t boundary = blockSize; boundary < disc.size(); boundary += blockSize)
        sample.emplace_back(boundary - random() % 300, size_t(300 + random() % 300));
    // The first tenth keeps its random order; with 300 reads that is 30 of them.
    std::sort(sample.begin() + reads / 10, sample.end());
    for (const auto& [offset, length] : sample) {
        SCOPED_TRACE(std::to_string(offset) + "+" + std::to_string(length));
        // The expected bytes below are looked up only when the offset lies on the disc, since
        // substr throws for a start past the end.
        const std::string read = readAll(image, offset, length);
        // Compared as a whole, not printed: a failure shows how much came back.
        EXPECT_TRUE(read == (offset < disc.size() ? disc.substr(size_t(offset), length) : ""))
            << read.size() << " " << image.readFailure();
    }
    std::string whole;
    // 50000 divides none of the block sizes, so the pieces meet group boundaries at shifting
    // places. The last piece comes back short and ends the whole at the disc's size.
    for (std::uint64_t offset = 0; offset < disc.size(); offset += 50000) whole += readAll(image, offset, 50000);
    EXPECT_TRUE(whole == disc);
}

// Bytes of a few letters, which every compression makes smaller.
std::string lettersOf(std::string noise)
{
    // The low four bits pick one of sixteen letters, A to P: 0x3C gives 12 and so 'M'. Half of
    // each byte's noise is gone, which leaves a compressor something to save.
    for (char& byte : noise) byte = char('A' + (std::uint8_t(byte) & 0x0F));
    return noise;
}

// A disc of noise, a stretch that compresses, a stretch of zeros as large as a WIA chunk (so
// that some groups are stored empty), and a size that ends within a chunk.
std::string sampleDisc()
{
    // The last 0x6800 bytes are less than even the smallest chunk used, 0x8000, so every chunk
    // size ends in a partial chunk.
    std::string disc = test::gameCubeDisc("GWIA01", "WIA SAMPLE", 4 * kMiB + 0x6800, 3);
    disc.replace(kMiB, kMiB, lettersOf(disc.substr(kMiB, kMiB)));
    // 2 MiB to 4 MiB is exactly the second chunk at WIA's 2 MiB chunk size. With 4 MiB chunks the
    // zeros are only half of the first one.
    std::fill(disc.begin() + 2 * kMiB, disc.begin() + 4 * kMiB, '\0');
    return disc;
}

// Noise turned into letters, except for the first 0x440 bytes, which keep the disc header as it
// was built.
std::string compressibleDisc(size_t size)
{
    std::string disc = test::gameCubeDisc("GCMP01", "COMPRESSIBLE", size, 4);
    return disc.substr(0, 0x440) + lettersOf(disc.substr(0x440));
}

// Big-endian fields of a file's bytes, and its two SHA-1s made to match again after an edit.
std::uint64_t fieldOf(const std::string& bytes, size_t at, size_t size)
{
    // Takes up to 8 bytes, the first one highest: 01 02 gives 0x0102.
    std::uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) value = value << 8 | std::uint8_t(bytes[at + i]);
    return value;
}

// Overwrites in place, lowest byte last, and drops the bits of value above size bytes. The field
// must lie wholly within the string.
void setField(std::string& bytes, size_t at, size_t size, std::uint64_t value)
{
    for (size_t i = 0; i < size; ++i) bytes[at + size - 1 - i] = char((value >> (8 * i)) & 0xFF);
}

// The digest is computed before anything is written and replaces as many bytes as it has, so
// hashed may be a view of the same string.
void putDigest(std::string& bytes, size_t at, std::span<const std::uint8_t> hashed)
{
    const Sha1Digest digest = sha1Of(hashed);
    bytes.replace(at, digest.size(), reinterpret_cast<const char*>(digest.data()), digest.size());
}

// Places in the file: its head, then the disc header at 0x48.
constexpr size_t kVersionCompatible = 0x08;
constexpr size_t kDiscStructSize = 0x0C;
// SHA-1 of the kDiscStructSize bytes from kDisc on.
constexpr size_t kDiscHash = 0x10;
constexpr size_t kFileSize = 0x2C;
// SHA-1 of all the bytes before it, which include the disc header's SHA-1 and the file size.
constexpr size_t kHeadHash = 0x34;
constexpr size_t kDisc = 0x48;
constexpr size_t kDiscType = kDisc + 0x00;
constexpr size_t kCompression = kDisc + 0x04;
constexpr size_t kChunkSize = kDisc + 0x0C;
constexpr size_t kPartitionCount = kDisc + 0x90;
constexpr size_t kPartitionEntrySize = kDisc + 0x94;
constexpr size_t kPartitionOffset = kDisc + 0x98;
// SHA-1 of the partition entries. It lies in the disc header, so changing it calls for rehash()
// afterwards.
constexpr size_t kPartitionHash = kDisc + 0xA0;
constexpr size_t kRawCount = kDisc + 0xB4;
constexpr size_t kRawOffset = kDisc + 0xB8;
constexpr size_t kGroupCount = kDisc + 0xC4;
constexpr size_t kGroupOffset = kDisc + 0xC8;
constexpr size_t kCompressorDataSize = kDisc + 0xD4;
// At most 7 bytes, of which kCompressorDataSize says how many count.
constexpr size_t kCompressorData = kDisc + 0xD5;

// Enough by itself when only the first 0x34 bytes were edited, such as the file size.
void rehashHead(std::string& bytes)
{
    putDigest(bytes, kHeadHash, bytesOf(bytes).first(kHeadHash));
}

// The order matters: the disc header's SHA-1 is part of what the head's SHA-1 covers, so it must
// be written first. The header's size is read from the file, so an edited size is hashed as it
// claims to be; one reaching past the file leaves the old digest.
void rehash(std::string& bytes)
{
    const size_t discSize = size_t(fieldOf(bytes, kDiscStructSize, 4));
    if (kDisc + discSize <= bytes.size()) putDigest(bytes, kDiscHash, bytesOf(bytes).subspan(kDisc, discSize));
    rehashHead(bytes);
}

// Passes reads through and adds up the bytes the inner source returned. The counter is mutable
// because readAt is const, and it is not synchronised, so use it from one thread. The inner source
// is held by reference and must outlive it.
class CountingByteSource : public ByteSource {
public:
    explicit CountingByteSource(const ByteSource& inner) : inner_(inner) {}
    std::uint64_t size() const override { return inner_.size(); }
    size_t readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override
    {
        const size_t read = inner_.readAt(offset, out);
        bytesRead += read;
        return read;
    }
    mutable std::uint64_t bytesRead = 0;

private:
    const ByteSource& inner_;
};

// Skipping in SetUp keeps the test's body from running, so the bodies may rely on the tool.
class WiaImageTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!test::dolphinTool()) GTEST_SKIP() << "dolphin-tool is not installed";
    }
};

TEST_F(WiaImageTest, EveryCompressionReadsAsThePlainDisc)
{
    const std::string disc = sampleDisc();
    // RVZ's chunks from 32 KiB, WIA's from 2 MiB; both take multiples of 2 MiB.
    const struct {
        const char* format;
        const char* compression;
        int level;
        std::uint32_t blockSize;
    } cases[] = {
        {"rvz", "none", 0, 0x20000},   {"rvz", "zstd", 5, 0x20000},   {"rvz", "bzip", 9, 0x8000},
        {"rvz", "lzma", 5, 0x20000},   {"rvz", "lzma2", 5, 0x400000}, {"wia", "none", 0, 0x200000},
        {"wia", "purge", 0, 0x200000}, {"wia", "bzip", 9, 0x200000},  {"wia", "lzma", 5, 0x200000},
        {"wia", "lzma2", 5, 0x400000},
    };
    // The block size decides how the sample falls into groups: 0x8000 gives 129 of them, the last
    // one partial, while 0x200000 gives three, the middle one all zeros.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.compression + " " + std::to_string(c.blockSize));
        const MemoryByteSource file(imageOf(disc, c.format, c.compression, c.level, c.blockSize));
        const auto image = WiaImage::open(file);
        ASSERT_TRUE(image) << image.failure();
        EXPECT_EQ((*image)->isRvz(), std::string(c.format) == "rvz");
        expectReadsEqual(**image, disc, c.blockSize, 300);
    }
}

TEST_F(WiaImageTest, TheDiscsFillerIsStoredAsSeedsAndMadeAgain)
{
    // As on a real disc, every 32 KiB block of the unused space is the generator's output from
    // its own seed, from the block's start on; the stretch starts within a block.
    std::string disc = test::gameCubeDisc("GJNK01", "JUNK", 3 * kMiB, 5);
    // The stretch begins 0x1234 bytes into a 32 KiB block and ends on a block boundary, 0x280000,
    // so only the first block is partial.
    const size_t junkStart = kMiB + 0x1234;
    const size_t junkEnd = 5 * kMiB / 2;
    for (size_t at = junkStart, block = 0; at < junkEnd; ++block) {
        // The end of the block holding at, or of the stretch if that is nearer: from 0x101234 the
        // first piece ends at 0x108000.
        const size_t end = std::min(junkEnd, (at / kSector + 1) * kSector);
        disc.replace(
            at, end - at,
            generated(test::noiseBytes(LaggedFibonacci::kSeedSize, unsigned(100 + block)), at % kSector, end - at));
        at = end;
    }
    for (const char* compression : {"none", "zstd"}) {
        SCOPED_TRACE(compression);
        const std::string rvz = converted(disc, {"rvz", compression, 5, 0x20000});
        // Noise does not compress: only the filler's seeds make the file smaller than the disc.
        const size_t junkSize = junkEnd - junkStart;
        // The filler is 1568204 of the disc's 3145728 bytes. The rest plus a tenth of the filler
        // allows 1734344, which leaves room for seeds, heads and tables but not for filler stored
        // as noise.
        EXPECT_LT(rvz.size(), disc.size() - junkSize + junkSize / 10);
        const MemoryByteSource file(rvz);
        const auto image = WiaImage::open(file);
        ASSERT_TRUE(image) << image.failure();
        expectReadsEqual(**image, disc, 0x20000, 300);
    }
}

TEST_F(WiaImageTest, MalformedHeadsAreRefusedWithAReason)
{
    // Uncompressed, so that the tables are plain bytes which the cases can edit in place. 1 MiB in
    // chunks of 0x20000 makes 8 groups, numbered 0 to 7.
    const std::string good = converted(compressibleDisc(kMiB), {"rvz", "none", 0, 0x20000});
    {
        const MemoryByteSource file(good);
        // The unedited image must open, or the refusals below would prove nothing about the edits.
        ASSERT_TRUE(WiaImage::open(file));
    }
    // A group entry is 12 bytes: its place in the file divided by four, then at 4 its stored size,
    // whose top bit marks it as compressed. So 0x80100000 claims 0x100000 stored bytes for a chunk
    // of 0x20000.
    const size_t groups = size_t(fieldOf(good, kGroupOffset, 8));
    // A raw data entry is 24 bytes: disc offset at 0, size at 8, first group at 16 and number of
    // groups at 20. The one here starts at 0x80, so a size of 1 MiB ends 0x80 past the disc, and a
    // first group of 1 makes its 8 groups run to number 8, one past the table.
    const size_t raw = size_t(fieldOf(good, kRawOffset, 8));
    using Edit = std::function<void(std::string&)>;
    // Captures by value, as the edit runs long after set has returned.
    const auto set = [](size_t at, size_t size, std::uint64_t value) {
        return Edit([=](std::string& bytes) { setField(bytes, at, size, value); });
    };
    // The reason is a part of the expected message, which shows that the intended check refused
    // the file and not an earlier one. Cases about a wrong SHA-1 are not rehashed, since the
    // mismatch is what they test.
    const struct {
        const char* what;
        Edit edit;
        bool rehashed;
        const char* reason;
    } cases[] = {
        {"short head", [](std::string& bytes) { bytes.resize(0x40); }, false, "shorter"},
        {"no magic", set(0, 4, 0x57494201), false, "magic"},
        {"head SHA-1", set(0x24, 1, 0x7F), false, "file head's SHA-1"},
        {"newer version", set(kVersionCompatible, 4, 0x02000000), true, "newer"},
        {"disc header size", set(kDiscStructSize, 4, 0x40), true, "disc header of"},
        {"disc header SHA-1", [](std::string& bytes) { bytes[kDisc + 0x20] ^= 1; }, false, "disc header's SHA-1"},
        {"cut short", [](std::string& bytes) { bytes.pop_back(); }, false, "cut short"},
        {"disc type", set(kDiscType, 4, 7), true, "disc type 7"},
        {"purge in RVZ", set(kCompression, 4, 1), true, "not one of RVZ's"},
        {"unknown compression", set(kCompression, 4, 6), true, "not one of RVZ's"},
        {"chunk size zero", set(kChunkSize, 4, 0), true, "chunk size"},
        {"chunk size below 32 KiB", set(kChunkSize, 4, 0x4000), true, "chunk size"},
        {"chunk size no power of two", set(kChunkSize, 4, 0x18000), true, "chunk size"},
        {"chunk size no multiple of 2 MiB", set(kChunkSize, 4, 0x300000), true, "chunk size"},
        {"chunk size too large", set(kChunkSize, 4, 0x8000000), true, "chunk size"},
        {"compressor data too long", set(kCompressorDataSize, 1, 8), true, "more than 7 bytes"},
        {"LZMA model",
         [](std::string& bytes) {
             setField(bytes, kCompression, 4, 3);
             setField(bytes, kCompressorDataSize, 1, 5);
             // Writes E1 00 80 00 00. The first byte packs LZMA's lc, lp and pb and must be below
             // 9 * 5 * 5 = 225; 0xE1 is 225, the lowest value that is not allowed.
             setField(bytes, kCompressorData, 5, 0xE100800000);
         },
         true, "LZMA properties"},
        {"LZMA2 dictionary",
         [](std::string& bytes) {
             setField(bytes, kCompression, 4, 4);
             setField(bytes, kCompressorDataSize, 1, 1);
             // LZMA2 codes its dictionary size in one byte of at most 40, so 41 is the first bad
             // value.
             setField(bytes, kCompressorData, 1, 41);
         },
         true, "LZMA2 dictionary"},
        {"tables that do not decompress", set(kCompression, 4, 5), true, "does not decompress"},
        {"group table past the end", set(kGroupOffset, 8, good.size() - 8), true, "group table lies past"},
        {"group table offset overflowing", set(kGroupOffset, 8, ~std::uint64_t(0) - 3), true, "group table lies past"},
        {"too many groups", set(kGroupCount, 4, 0x7FFFFFFF), true, "more than"},
        {"raw data table past the end", set(kRawOffset, 8, good.size() - 4), true, "raw data table lies past"},
        {"too many raw data entries", set(kRawCount, 4, 100000), true, "more than"},
        {"group past the end", set(groups + 3 * 12, 4, good.size() / 4), false, "group 3 lies past the end"},
        {"group larger than a chunk", set(groups + 3 * 12 + 4, 4, 0x80100000), false, "group 3 is larger"},
        {"raw data past the disc", set(raw + 8, 8, kMiB), false, "reaches past the end of the disc"},
        {"raw data of too few groups", set(raw + 20, 4, 7), false, "has 7 groups where its size needs 8"},
        {"raw data naming groups past the table", set(raw + 16, 4, 1), false, "names groups past"},
        {"partition entries' SHA-1", set(kPartitionCount, 4, 1), true, "partition entries' SHA-1"},
        {"partition entries past the end",
         [](std::string& bytes) {
             setField(bytes, kPartitionCount, 4, 1);
             // The table would start exactly at the file's end, so not even its one entry fits.
             setField(bytes, kPartitionOffset, 8, bytes.size());
         },
         true, "partition entries lie past"},
        {"too many partitions", set(kPartitionCount, 4, 1000), true, "more than 256 partitions"},
        {"partition entries too large",
         [](std::string& bytes) {
             setField(bytes, kPartitionCount, 4, 1);
             setField(bytes, kPartitionEntrySize, 4, 0x10000);
         },
         true, "partition entries of"},
    };
    for (const auto& c : cases) {
        // Each case edits a fresh copy, so no two edits mix.
        std::string bytes = good;
        c.edit(bytes);
        // Tables and groups lie outside the hashed heads: those edits need no new SHA-1s.
        if (c.rehashed) rehash(bytes);
        const MemoryByteSource file(bytes);
        const auto image = WiaImage::open(file);
        EXPECT_FALSE(image) << c.what;
        EXPECT_NE(image.failure().find(c.reason), std::string::npos) << c.what << ": " << image.failure();
    }
}

TEST_F(WiaImageTest, ACorruptGroupFailsItsReadAndNoOther)
{
    const std::string disc = compressibleDisc(kMiB);
    // Spoiling a few bytes in the middle is tried only with bzip2 and purge, whose data carries
    // its own checksum. The other compressed cases have the whole group overwritten.
    const struct {
        const char* format;
        const char* compression;
        std::uint32_t blockSize;
        bool whole;  // every byte of the group spoilt, else a few in its middle
    } cases[] = {
        {"rvz", "zstd", 0x20000, true},  {"rvz", "bzip", 0x20000, true},   {"rvz", "bzip", 0x20000, false},
        {"rvz", "lzma", 0x20000, true},  {"rvz", "lzma2", 0x20000, true},  {"wia", "bzip", 0x200000, false},
        {"wia", "lzma", 0x200000, true}, {"wia", "lzma2", 0x200000, true}, {"wia", "purge", 0x200000, false},
        {"wia", "none", 0x200000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.compression + (c.whole ? " whole" : " middle"));
        std::string bytes = imageOf(disc, c.format, c.compression, 5, c.blockSize);
        const MemoryByteSource original(bytes);
        const auto layout = readWiaLayout(original);
        ASSERT_TRUE(layout) << layout.failure();
        // The group holding the disc from 0x40000 on; a second group after it in RVZ.
        const size_t index = 0x40000 / c.blockSize;
        const WiaLayout::Group group = layout->groups.at(index);
        // Also leaves room for the 16 bytes spoilt from the middle on.
        ASSERT_GT(group.storedSize, 64u);
        ASSERT_TRUE(group.compressed);
        if (std::string(c.compression) == "none") {
            // Stored as they are, the bytes carry no check: a group cut short fails instead.
            bytes.resize(group.fileOffset + group.storedSize - 1);
            // The head must agree with the shortened file, or the open would be refused for the
            // wrong size or SHA-1 instead of for the group.
            setField(bytes, kFileSize, 8, bytes.size());
            rehashHead(bytes);
        } else if (c.whole) {
            std::fill_n(bytes.begin() + std::ptrdiff_t(group.fileOffset), group.storedSize, '\xFF');
        } else {
            // XOR with a value that is not zero changes every one of the 16 bytes, whatever they
            // held.
            for (size_t i = 0; i < 16; ++i) bytes[group.fileOffset + group.storedSize / 2 + i] ^= 0x55;
        }
        const MemoryByteSource file(bytes);
        auto image = WiaImage::open(file);
        if (std::string(c.compression) == "none") {
            // Cut short, the group now lies past the file's end, which the head's check sees.
            EXPECT_FALSE(image);
            continue;
        }
        // Opening succeeds although the group is spoilt: its contents are only decoded when a read
        // needs them.
        ASSERT_TRUE(image) << image.failure();
        // A read stops where the group starts, or where the header kept apart ends.
        const size_t goodEnd = std::max<size_t>(index * c.blockSize, 0x80);
        // In RVZ the read starts at 0x3FFC0 and gets the 0x40 bytes of group 1 before group 2
        // fails. In WIA it starts at 0x40 and gets the rest of the first 0x80 bytes, which the
        // image keeps apart from its groups.
        EXPECT_EQ(readAll(**image, goodEnd - 0x40, 0x1000), disc.substr(goodEnd - 0x40, 0x40)) << "stops short";
        EXPECT_NE((*image)->readFailure().find("group " + std::to_string(index)), std::string::npos)
            << (*image)->readFailure();
        // The failed group must not have been kept as if it were decoded, so asking again fails
        // again.
        EXPECT_EQ(readAll(**image, 0x40000, 16), "") << "fails again";
        if (std::string(c.format) == "rvz") {
            // 0x60000 is the start of group 3, just after the spoilt one.
            EXPECT_EQ(readAll(**image, 0x60000, 16), disc.substr(0x60000, 16));
        }
        EXPECT_EQ(readAll(**image, 0, 16), disc.substr(0, 16));
    }
}

TEST_F(WiaImageTest, AGroupDecodesOnlyToTheSizeOfItsPlace)
{
    const std::string disc = compressibleDisc(kMiB);
    const struct {
        const char* format;
        const char* compression;
        std::uint32_t blockSize;
    } cases[] = {
        {"rvz", "zstd", 0x20000},  {"rvz", "bzip", 0x20000},   {"rvz", "lzma", 0x20000},
        {"rvz", "lzma2", 0x20000}, {"wia", "purge", 0x200000}, {"wia", "none", 0x200000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + c.compression);
        const std::string bytes = imageOf(disc, c.format, c.compression, 5, c.blockSize);
        const MemoryByteSource file(bytes);
        const auto layout = readWiaLayout(file);
        ASSERT_TRUE(layout) << layout.failure();
        // Group 1 of RVZ's eight; the remainder makes it group 0 for WIA, which has a single group
        // for this disc.
        const WiaLayout::Group& group = layout->groups.at(1 % layout->groups.size());
        ASSERT_TRUE(group.compressed);
        // Not packed, so what the codec returns is the disc's bytes themselves and its length can
        // be compared with the chunk's.
        ASSERT_EQ(group.packedSize, 0u);
        // A WIA chunk is larger than this disc, so its group decodes to 1 MiB only.
        const size_t length = std::min<size_t>(c.blockSize, disc.size());
        const auto stored = bytesOf(bytes).subspan(group.fileOffset, group.storedSize);
        EXPECT_TRUE(layout->codec.decode(stored, length));
        EXPECT_FALSE(layout->codec.decode(stored, length - 1));
        // Purge leaves out trailing zeros too, so only its bytes past the place are wrong.
        if (std::string(c.compression) != "purge") {
            EXPECT_FALSE(layout->codec.decode(stored, length + 1));
        }
        EXPECT_FALSE(layout->codec.decode(stored.first(stored.size() - 8), length)) << "cut short";
    }
}

TEST_F(WiaImageTest, WiiPartitionDataIsAFailedReadThatSaysWhy)
{
    // A disc whose second half is, as the head now says, a Wii partition.
    std::string bytes = converted(compressibleDisc(kMiB), {"rvz", "none", 0, 0x20000});
    const size_t raw = size_t(fieldOf(bytes, kRawOffset, 8));
    // Shortens the raw data to end at 0x80000, which takes four chunks of 0x20000 and leaves
    // groups 4 to 7 to the partition.
    setField(bytes, raw + 8, 8, kMiB / 2 - 0x80);
    setField(bytes, raw + 20, 4, 4);
    // One partition entry: 16 bytes left zero, then two data stretches of 16 bytes, each with
    // first sector, number of sectors, first group and number of groups. The first stretch covers
    // sectors 16 to 31 with groups 4 to 7; the second stays empty.
    std::string entry(48, '\0');
    setField(entry, 16, 4, kMiB / 2 / kSector);
    setField(entry, 20, 4, kMiB / 2 / kSector);
    setField(entry, 24, 4, 4);
    setField(entry, 28, 4, 4);
    setField(bytes, kPartitionCount, 4, 1);
    // Taken before the entry is appended, when the file's size is still the place where the entry
    // will land.
    setField(bytes, kPartitionOffset, 8, bytes.size());
    putDigest(bytes, kPartitionHash, bytesOf(entry));
    bytes += entry;
    setField(bytes, kFileSize, 8, bytes.size());
    // Last, as the partition fields changed the disc header and the file size changed the head.
    rehash(bytes);

    const MemoryByteSource file(bytes);
    const auto image = WiaImage::open(file);
    ASSERT_TRUE(image) << image.failure();
    // The read begins 0x10 before the partition and asks for 0x20, so it delivers the raw half and
    // stops at the boundary.
    EXPECT_EQ(readAll(**image, kMiB / 2 - 0x10, 0x20).size(), 0x10u);
    EXPECT_NE((*image)->readFailure().find("Wii partition"), std::string::npos) << (*image)->readFailure();
    EXPECT_EQ(readAll(**image, kMiB / 2 + 0x1000, 0x20), "");
    EXPECT_EQ(readAll(**image, 0x1000, 0x20).size(), 0x20u);
    // A read that succeeds clears the reason left by the failed one before it.
    EXPECT_EQ((*image)->readFailure(), "");
}

TEST_F(WiaImageTest, AGroupNamedByTwoStretchesIsDecodedForEach)
{
    // Two stretches of the disc name the same empty group: a short one at the start and a whole
    // chunk further on. Each reads as zeros of its own length, never the other's.
    std::string bytes = converted(compressibleDisc(kMiB), {"rvz", "none", 0, 0x20000});
    const size_t groups = size_t(fieldOf(bytes, kGroupOffset, 8));
    // A stored size of zero makes group 7 empty, which stands for zeros and has no length of its
    // own.
    setField(bytes, groups + 7 * 12 + 4, 4, 0);
    // Two raw data entries of 24 bytes: 0x80 bytes at 0x80, and 0x20000 bytes at 0x40000, both
    // naming group 7 as their only one.
    std::string table(48, '\0');
    setField(table, 0, 8, 0x80);
    setField(table, 8, 8, 0x80);
    setField(table, 16, 4, 7);
    setField(table, 20, 4, 1);
    setField(table, 24, 8, 0x40000);
    setField(table, 32, 8, 0x20000);
    setField(table, 40, 4, 7);
    setField(table, 44, 4, 1);
    setField(bytes, kRawCount, 4, 2);
    setField(bytes, kRawOffset, 8, bytes.size());
    // The size of the raw data table as stored, which must follow the new table's 48 bytes.
    setField(bytes, kDisc + 0xC0, 4, table.size());
    bytes += table;
    setField(bytes, kFileSize, 8, bytes.size());
    rehash(bytes);

    const MemoryByteSource file(bytes);
    const auto image = WiaImage::open(file);
    ASSERT_TRUE(image) << image.failure();
    // Asks for 0x200 bytes but gets 0x80: the first stretch ends at 0x100 and no entry describes
    // what follows.
    EXPECT_EQ(readAll(**image, 0x80, 0x200), std::string(0x80, '\0'));
    EXPECT_EQ(readAll(**image, 0x41000, 0x100), std::string(0x100, '\0'));
    // Repeated after the long stretch was read, so zeros kept for that one would show here as a
    // read of the wrong length.
    EXPECT_EQ(readAll(**image, 0x80, 0x200), std::string(0x80, '\0'));
}

TEST_F(WiaImageTest, TheDiscHeaderCostsTheHeadsAndOneGroup)
{
    // A 64 MiB disc of noise, stored as it is: the file is as large as the disc.
    const std::string disc = test::gameCubeDisc("GBIG01", "LARGE", 64 * kMiB, 6);
    const test::TempFolder folder;
    test::writeBytes(folder / "disc.iso", disc);
    for (const char* format : {"rvz", "wia"}) {
        SCOPED_TRACE(format);
        const std::uint32_t block = std::string(format) == "rvz" ? 0x20000 : 0x200000;
        // Not converted(), as the image is to be read from disk piece by piece and not held in
        // memory.
        const auto made = test::dolphinConvert(folder / "disc.iso", folder / "disc.out", {format, "none", 0, block});
        ASSERT_EQ(made.exitStatus, 0) << made.err;
        const auto stored = FileByteSource::open(folder / "disc.out");
        ASSERT_TRUE(stored);
        // Sits beneath the container, so it counts what opening and reading take from the file and
        // not what the caller receives.
        const CountingByteSource counted(*stored);
        const auto opened = openGameCubeContainer(counted);
        ASSERT_TRUE(opened) << opened.failure();
        ASSERT_TRUE(*opened);
        std::string head(0x400, '\0');
        ASSERT_TRUE((*opened)->readExactly(0, bytesOf(head)));
        EXPECT_EQ(head, disc.substr(0, 0x400));
        // One group plus 64 KiB for heads and tables: 0x30000 bytes for RVZ, out of a file of
        // about 64 MiB.
        EXPECT_LT(counted.bytesRead, block + 0x10000);
        std::filesystem::remove(folder / "disc.out");
    }
}

TEST(LaggedFibonacci, SkippingEqualsGeneratingFromTheStart)
{
    const std::string seed = test::noiseBytes(LaggedFibonacci::kSeedSize, 9);
    // 98304 bytes, enough for the furthest skip below, 65543, and the 1000 bytes after it.
    const std::string whole = generated(seed, 0, 3 * kSector);
    // Within a word, at the buffer's end (521 words), just past it and far on.
    for (const size_t skip : {size_t(0), size_t(1), size_t(3), size_t(2083), size_t(2084), size_t(2085), size_t(4168),
                              size_t(5000), kSector - 1, 2 * kSector + 7}) {
        SCOPED_TRACE(skip);
        EXPECT_TRUE(generated(seed, skip, 1000) == whole.substr(skip, 1000));
    }
    // In pieces that end anywhere.
    LaggedFibonacci generator(bytesOf(seed).first<LaggedFibonacci::kSeedSize>());
    std::string pieces(3 * kSector, '\0');
    // Lengths run 1, 4, 13, 40 and on, so pieces end at 1, 5, 18 and 58, mostly within a word. One
    // generator makes them all and has to carry its place from call to call.
    for (size_t at = 0, length = 1; at < pieces.size(); at += length, length = length * 3 + 1) {
        length = std::min(length, pieces.size() - at);
        generator.generate(bytesOf(pieces).subspan(at, length));
    }
    EXPECT_TRUE(pieces == whole);
    // Different seeds, different filler.
    EXPECT_NE(generated(test::noiseBytes(LaggedFibonacci::kSeedSize, 10), 0, 64), whole.substr(0, 64));
}

std::string sizeWord(std::uint32_t size)
{
    std::string word(4, '\0');
    setField(word, 0, 4, size);
    return word;
}

TEST(RvzUnpack, RunsMakeTheGroupOrNothing)
{
    const std::string seed = test::noiseBytes(LaggedFibonacci::kSeedSize, 12);
    // Three runs: 5 bytes as they are, 3000 of filler and 2 more as they are. The top bit of a
    // size marks filler, which is followed by its seed instead of its bytes.
    const std::string good = sizeWord(5) + "hello" + sizeWord(0x80000000 | 3000) + seed + sizeWord(2) + "ok";
    // The filler's place on the disc decides where in the generator's output it starts.
    const std::uint64_t discOffset = 3 * kSector + 100;
    // The group starts 100 bytes into a 32 KiB block and the filler comes after the 5 bytes of
    // "hello", so it begins at byte 105 of the generator's output.
    const std::string expected = "hello" + generated(seed, 105, 3000) + "ok";
    const auto unpacked = rvzUnpack(bytesOf(good), discOffset, expected.size());
    ASSERT_TRUE(unpacked);
    EXPECT_TRUE(std::string(unpacked->begin(), unpacked->end()) == expected);

    // The seed cut short keeps 4 + 5 bytes of the first run, the filler's size and 60 bytes of
    // seed. The last case asks for 0x7FFFFFFF bytes of filler in a group of 1000, which has to be
    // refused.
    const struct {
        const char* what;
        std::string packed;
        size_t expected;
    } bad[] = {
        {"a size cut short", good + std::string(2, '\0'), expected.size()},
        {"bytes cut short", good.substr(0, good.size() - 1), expected.size()},
        {"a seed cut short", good.substr(0, 9 + 4 + 60), expected.size()},
        {"runs short of the group", good, expected.size() + 1},
        {"runs past the group", good, expected.size() - 1},
        {"filler past the group", sizeWord(0xFFFFFFFF) + seed, 1000},
    };
    for (const auto& c : bad) EXPECT_FALSE(rvzUnpack(bytesOf(c.packed), 0, c.expected)) << c.what;
}

TEST(WiaGroupCodec, PurgeKeepsWhatIsNotZerosAndChecksItsSha1)
{
    // Appends the SHA-1 of the segments, so that a malformed list still passes the digest check
    // and is judged by its structure.
    const auto purged = [](const std::string& segments) {
        std::string bytes = segments + std::string(20, '\0');
        putDigest(bytes, segments.size(), bytesOf(segments));
        return bytes;
    };
    // Each segment is its place in the group, its length and its bytes: "abcd" at 3 and "yz" at
    // 10. What no segment covers is zeros, here 0 to 2, 7 to 9 and 12 to 15.
    const std::string two = sizeWord(3) + sizeWord(4) + "abcd" + sizeWord(10) + sizeWord(2) + "yz";
    const WiaGroupCodec codec = *[] {
        std::string why;
        return WiaGroupCodec::make(WiaCompression::Purge, {}, why);
    }();
    const auto decoded = codec.decode(bytesOf(purged(two)), 16);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(std::string(decoded->begin(), decoded->end()), std::string("\0\0\0abcd\0\0\0yz\0\0\0\0", 16));
    // No segments at all is valid and makes a group of zeros only.
    EXPECT_TRUE(codec.decode(bytesOf(purged("")), 8));

    std::string spoilt = purged(two);
    // Index 9 is the 'b' of "abcd", after the 8 bytes of the segment's head. Places and lengths
    // stay right, so only the SHA-1 can tell.
    spoilt[9] ^= 1;
    // "yz" ends at 12, so a group of 11 is one byte too small for it. The segment cut short claims
    // 40 bytes and has 4; its group of 64 would have room, so the refusal comes from the missing
    // input.
    const struct {
        const char* what;
        std::string stored;
        size_t expected;
    } bad[] = {
        {"a wrong SHA-1", spoilt, 16},
        {"no SHA-1", two, 16},
        {"a segment past the end", purged(two), 11},
        {"segments out of order", purged(sizeWord(10) + sizeWord(2) + "yz" + sizeWord(3) + sizeWord(4) + "abcd"), 16},
        {"a segment cut short", purged(sizeWord(3) + sizeWord(40) + "abcd"), 64},
        {"a segment head cut short", purged(sizeWord(3)), 16},
    };
    for (const auto& c : bad) EXPECT_FALSE(codec.decode(bytesOf(c.stored), c.expected)) << c.what;
}

}  // namespace
}  // namespace bq
