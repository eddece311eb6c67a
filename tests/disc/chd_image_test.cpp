// CHD images read as discs: CHDs made by chdman from generated cue/bin and ISO images read back
// sector for sector as their sources, with each codec chdman can be told to use; a DVD CHD
// written here; Zstandard hunks made with libzstd; refusals of corrupt hunks, broken headers and
// missing parents.

#include "disc/cd_ecc.h"
#include "disc/cd_sector.h"
#include "disc/chd_codecs.h"
#include "disc/chd_file.h"
#include "disc/chd_header.h"
#include "disc/chd_image.h"
#include "disc/disc_image.h"
#include "disc/iso_file_system.h"
#include "support/chd_builder.h"
#include "support/disc_layout.h"
#include "support/file_bytes.h"
#include "support/iso_builder.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <zstd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace bq {
namespace {

namespace fs = std::filesystem;
using test::readBytes;
using test::writeBytes;

// Bytes that do not compress. The generator's sequence is set by the C++ standard, so a seed gives
// the same bytes on each run, and a failure can be repeated.
std::string noise(size_t bytes, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::string out(bytes, '\0');
    for (char& c : out) c = static_cast<char>(random());
    return out;
}

// Audio that FLAC has something to predict: two slow waves with a little noise.
std::string audioSectors(size_t sectors)
{
    std::string out;
    std::mt19937 random(7);
    // A sector holds 588 stereo samples of 4 bytes, 2352 in all. The left channel jumps between
    // about -8000 and 8000 every 50 samples, with 0 to 63 of noise added; the right climbs from
    // -6000 to 5960 in steps of 40 and starts again after 300. Samples go out low byte first, as
    // in a bin.
    for (size_t i = 0; i < sectors * 588; ++i) {
        const auto left = static_cast<std::int16_t>(8000 * ((i / 50) % 2 ? 1 : -1) + static_cast<int>(random() % 64));
        const auto right = static_cast<std::int16_t>(static_cast<int>(i % 300) * 40 - 6000);
        for (const std::int16_t sample : {left, right}) {
            out += static_cast<char>(sample & 0xff);
            out += static_cast<char>((sample >> 8) & 0xff);
        }
    }
    return out;
}

// After a short read the result shrinks to the bytes that were really read, so callers have to
// compare the size before the contents.
std::vector<std::uint8_t> readAll(const ByteSource& source, std::uint64_t offset, std::uint64_t bytes)
{
    std::vector<std::uint8_t> out(static_cast<size_t>(bytes));
    out.resize(source.readAt(offset, out));
    return out;
}

// Makes a small ISO image from files_ for each test and turns it into CHDs with chdman. Where
// chdman or genisoimage cannot do its part the tests are skipped, not failed; checks that need
// neither program are therefore plain TESTs outside this fixture.
class ChdDiscs : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::programOnPath("chdman")) GTEST_SKIP() << "chdman (mame-tools) is not installed";
        fs::create_directories(folder_ / "tree");
        for (const auto& [name, bytes] : files_) writeBytes(folder_ / "tree" / name, bytes);
        const auto made = test::makeIso(folder_ / "tree", folder_ / "disc.iso");
        if (made.exitStatus != 0) GTEST_SKIP() << "genisoimage could not make the image: " << made.err;
        iso_ = readBytes(folder_ / "disc.iso");
    }

    // Writes a generated disc to the folder and returns the path to open: the cue sheet wherever
    // it comes among the files, or else the first file. File names come from base, so two sets in
    // one test need different bases or the later one overwrites the earlier.
    fs::path writeSet(const std::string& base, test::DiscLayout layout, const test::DiscContent& disc)
    {
        fs::path first;
        for (const auto& [name, bytes] : test::discSetFiles(base, layout, disc)) {
            writeBytes(folder_ / name, bytes);
            if (first.empty() || name.ends_with(".cue")) first = folder_ / name;
        }
        return first;
    }

    // A failing chdman is recorded, but the path is returned all the same; the caller then fails
    // again when it opens the CHD.
    fs::path chdOf(const fs::path& source, const std::string& codecs, const std::string& name)
    {
        const fs::path chd = folder_ / name;
        const auto made = test::makeCdChd(source, chd, codecs);
        EXPECT_EQ(made.exitStatus, 0) << made.out << made.err;
        return chd;
    }

    // Every track of the CHD holds, sector for sector, what the source's track holds.
    static void expectSameSectors(const fs::path& source, const fs::path& chd)
    {
        DiscImage original(source.string());
        DiscImage copy(chd.string());
        ASSERT_TRUE(original.isOpen());
        ASSERT_TRUE(copy.isOpen()) << copy.failure();
        EXPECT_EQ(copy.format(), DiscFormat::Chd);
        ASSERT_EQ(copy.trackCount(), original.trackCount());
        // An ASSERT in here leaves just this function, so callers go on with their next codec or
        // source. Their SCOPED_TRACE tells which combination failed.
        for (std::int32_t track = 0; track < copy.trackCount(); ++track) {
            SCOPED_TRACE("track " + std::to_string(track));
            const std::uint32_t stride = copy.reader().trackSectorSize(track);
            EXPECT_EQ(stride, original.reader().trackSectorSize(track));
            EXPECT_EQ(copy.reader().trackMode(track), original.reader().trackMode(track));
            // A sheet's track runs on to the end of its bin; the CHD's ends with the track.
            const std::uint64_t sectors = copy.sectorCount(track);
            // Without this check a CHD track of no sectors would pass, since two empty buffers are
            // equal.
            ASSERT_GT(sectors, 0u);
            ASSERT_LE(sectors, original.sectorCount(track));
            if (track + 1 == copy.trackCount()) {
                EXPECT_EQ(sectors, original.sectorCount(track));
            }
            // The source's track may begin somewhere inside its file, hence trackDataOffset; the
            // CHD's track source begins at the track's own first byte. The length comes from the
            // CHD's sector count, so whatever follows the track in the bin is left out.
            const auto stored =
                readAll(*original.trackSource(track), original.reader().trackDataOffset(track), sectors * stride);
            const auto read = readAll(*copy.trackSource(track), 0, sectors * stride);
            ASSERT_EQ(read.size(), stored.size());
            // Compared inside EXPECT_TRUE so that a mismatch does not print both buffers, which
            // can be whole tracks.
            EXPECT_TRUE(read == stored);
            // The stored bytes agree by now. This second pass goes through readSectors, which
            // picks the user data out of each sector, and so also covers how each reader applies
            // the track's mode and sector size.
            std::vector<std::uint8_t> userA(sectors * kCdUserDataBytes), userB(sectors * kCdUserDataBytes);
            ASSERT_TRUE(
                original.readSectors(track, userA, 0, static_cast<std::int32_t>(sectors), SectorView::UserData));
            ASSERT_TRUE(copy.readSectors(track, userB, 0, static_cast<std::int32_t>(sectors), SectorView::UserData));
            EXPECT_TRUE(userA == userB);
        }
    }

    test::TempFolder folder_;
    // The sizes are chosen for what they exercise. SLUS_012.34 has 9004 bytes, four full 2048-byte
    // sectors and part of a fifth, and its distinct ending shows a tail cut short. NOISE.DAT fills
    // exactly 24 sectors with data that no codec makes smaller, next to files that compress well.
    const std::map<std::string, std::string> files_ = {
        {"SYSTEM.CNF", "BOOT = cdrom:\\SLUS_012.34;1\r\nTCB = 4\r\n"},
        {"SLUS_012.34", std::string(9000, '\x11') + "main"},
        {"NOISE.DAT", noise(48 * 1024, 3)},
    };
    std::string iso_;
};

TEST_F(ChdDiscs, EveryCdCodecReadsBackTheSourceSectorForSector)
{
    // The sources cover audio followed by mode 1, mode 2 without audio, and a plain ISO, whose
    // sectors are 2048 bytes instead of 2352.
    const fs::path mixed = writeSet("mixed", test::DiscLayout::CueBin, {audioSectors(40), iso_, 1});
    const fs::path mode2 = writeSet("xa", test::DiscLayout::CueBin, {"", iso_, 2});
    const fs::path iso = folder_ / "disc.iso";
    // The sector data's codec is the one named; the subcode goes with deflate, or Zstandard for cdzs.
    for (const std::string codecs : {"none", "cdlz", "cdzl", "cdfl", "cdlz,cdzl,cdfl", "cdzs"}) {
        for (const fs::path& source : {mixed, mode2, iso}) {
            SCOPED_TRACE(codecs + " from " + source.filename().string());
            const fs::path chd = folder_ / (source.stem().string() + "-" + codecs + ".chd");
            // Calls makeCdChd directly, because chdOf would record a refusal of cdzs as a failure.
            // The return on that refusal ends the whole test, which loses nothing only while cdzs
            // is the last codec in the list; a new codec belongs before it.
            const auto made = test::makeCdChd(source, chd, codecs);
            // chdman before Zstandard support (Debian 12's) refuses cdzs; the decoder is checked below.
            if (codecs == "cdzs" && made.exitStatus != 0) return;
            ASSERT_EQ(made.exitStatus, 0) << made.out << made.err;
            expectSameSectors(source, chd);
        }
    }
}

TEST_F(ChdDiscs, TheFileSystemOfAChdGivesTheSameFiles)
{
    const fs::path chd = chdOf(writeSet("game", test::DiscLayout::CueBin, {"", iso_, 2}), "cdlz,cdzl", "game.chd");
    IsoFileSystem files(chd.string());
    ASSERT_TRUE(files.isOpen());
    for (const auto& [name, bytes] : files_) {
        // A negative index means the file could not be found or read. The length is asserted next
        // because memcmp relies on both buffers having that many bytes.
        const std::int32_t index = files.loadFile(name);
        ASSERT_GE(index, 0) << name;
        ASSERT_EQ(files.loadedLength(index), bytes.size());
        EXPECT_EQ(std::memcmp(files.loadedData(index).data(), bytes.data(), bytes.size()), 0) << name;
    }
}

TEST_F(ChdDiscs, DroppedEccIsRebuiltAsChdmanCheckedIt)
{
    // Mode-1 sectors with true ECC: chdman drops the ECC it can compute again, and the reader
    // must rebuild it byte for byte. Had the ECC written here been wrong, chdman would have kept
    // it, and the CHD would be larger by the parity bytes.
    const fs::path zeroEcc = writeSet("plain", test::DiscLayout::CueBin, {"", iso_, 1});
    // The plain set gives the baseline for size, and its bin is the material for the one with ECC:
    // same sectors, same data, with just the parity filled in.
    std::string bin = readBytes(folder_ / "plain.bin");
    for (size_t at = 0; at + kCdRawSectorBytes <= bin.size(); at += kCdRawSectorBytes)
        writeCdEcc(std::span<std::uint8_t, kCdRawSectorBytes>(reinterpret_cast<std::uint8_t*>(bin.data() + at),
                                                              kCdRawSectorBytes));
    // Written for its cue sheet, since a sheet names its own bin. The bin written along with it is
    // replaced on the next line.
    writeSet("ecc", test::DiscLayout::CueBin, {"", iso_, 1});
    writeBytes(folder_ / "ecc.bin", bin);
    const fs::path withEcc = folder_ / "ecc.cue";
    for (const std::string codecs : {"cdzl", "cdlz"}) {
        SCOPED_TRACE(codecs);
        const fs::path zeroChd = chdOf(zeroEcc, codecs, "zero-" + codecs + ".chd");
        const fs::path eccChd = chdOf(withEcc, codecs, "ecc-" + codecs + ".chd");
        const std::uint64_t sectors = bin.size() / kCdRawSectorBytes;
        // Parity takes 276 bytes of a sector and hardly compresses. The limit allows an eighth of
        // it: for 100 sectors 3450 bytes, where kept parity would add about 27600. The allowance
        // leaves room for small differences in how the two files compress.
        EXPECT_LT(fs::file_size(eccChd), fs::file_size(zeroChd) + sectors * 276 / 8);
        expectSameSectors(withEcc, eccChd);
    }
    // Mode-2 sectors with an empty subheader and no data have all-zero parity when the address
    // is taken as zero, as it is for mode 2: chdman drops it, and it must come back as zeros.
    writeSet("blank", test::DiscLayout::CueBin, {"", iso_, 2});
    // Clears the 8 subheader bytes of each sector in place. As many bytes go in as come out, so
    // the later sectors keep their offsets.
    std::string blank = readBytes(folder_ / "blank.bin");
    for (size_t at = 0; at + kCdRawSectorBytes <= blank.size(); at += kCdRawSectorBytes)
        blank.replace(at + kCdSyncHeaderBytes, kCdSubheaderBytes, kCdSubheaderBytes, '\0');
    writeBytes(folder_ / "blank.bin", blank);
    expectSameSectors(folder_ / "blank.cue", chdOf(folder_ / "blank.cue", "cdzl", "blank.chd"));
}

TEST_F(ChdDiscs, GeneralCodecsReadBackAnIsoStoredAsRawHunks)
{
    const fs::path iso = folder_ / "disc.iso";
    for (const std::string codecs : {"none", "zlib", "lzma", "huff", "flac", "zstd", "lzma,zlib,huff,flac"}) {
        SCOPED_TRACE(codecs);
        const fs::path chd = folder_ / ("raw-" + codecs + ".chd");
        // The last entry names four codecs at once, so one file may mix them from hunk to hunk.
        // That is also why a refused zstd continues with the loop here instead of ending the test.
        const auto made = test::makeRawChd(iso, chd, codecs);
        if (codecs == "zstd" && made.exitStatus != 0) continue;  // chdman before Zstandard support
        ASSERT_EQ(made.exitStatus, 0) << made.out << made.err;
        expectSameSectors(iso, chd);
    }
}

TEST_F(ChdDiscs, ADvdChdIsOneTrackOfUserData)
{
    // chdman of this age makes no DVD CHD: the one written here, and a raw CHD given the DVD mark
    // by chdman while uncompressed and then copied compressed, both read as the ISO.
    const fs::path iso = folder_ / "disc.iso";
    const fs::path stored = folder_ / "stored-dvd.chd";
    writeBytes(stored, test::storedDvdChd(iso_));
    const fs::path marked = folder_ / "marked.chd";
    const fs::path compressed = folder_ / "lzma-dvd.chd";
    ASSERT_EQ(test::makeRawChd(iso, marked, "none").exitStatus, 0);
    // Metadata tags are four characters, so the blank after DVD is part of the tag. Its value does
    // not matter here, as the tag alone marks the image.
    ASSERT_EQ(test::runChdman(folder_.path(), {"addmeta", "-i", marked.string(), "-t", "DVD ", "-vt", "x"}).exitStatus,
              0);
    ASSERT_EQ(
        test::runChdman(folder_.path(), {"copy", "-i", marked.string(), "-o", compressed.string(), "-c", "lzma,huff"})
            .exitStatus,
        0);
    for (const fs::path& chd : {stored, compressed}) {
        SCOPED_TRACE(chd.filename().string());
        DiscImage disc(chd.string());
        ASSERT_TRUE(disc.isOpen()) << disc.failure();
        EXPECT_EQ(disc.trackCount(), 1);
        EXPECT_EQ(disc.reader().trackSectorSize(0), 2048u);
        expectSameSectors(iso, chd);
    }
}

TEST_F(ChdDiscs, AChildReadsThroughItsParentAndDoesNotOpenWithoutIt)
{
    const fs::path cue = writeSet("base", test::DiscLayout::CueBin, {audioSectors(12), iso_, 2});
    const fs::path parent = chdOf(cue, "cdzl", "parent.chd");
    const fs::path child = folder_ / "child.chd";
    // The child is made from the very same cue as its parent, so its sectors can be found there.
    // The size limit below would fail if chdman had stored them again, and then the comparison
    // would say nothing about reading through a parent.
    const auto made = test::runChdman(folder_.path(), {"createcd", "-f", "-i", cue.string(), "-o", child.string(),
                                                       "-op", parent.string(), "-c", "cdzl"});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    // The child holds references, not sectors.
    EXPECT_LT(fs::file_size(child), fs::file_size(parent) / 4);
    expectSameSectors(cue, child);

    // The parent stays whole and in the same folder, but no longer under a .chd name. That must be
    // enough for the child not to open, with a reason that speaks of the parent.
    fs::rename(parent, folder_ / "elsewhere.bin");
    DiscImage orphan(child.string());
    EXPECT_FALSE(orphan.isOpen());
    EXPECT_NE(orphan.failure().find("parent"), std::string::npos) << orphan.failure();
}

// Stored CHDs of one zero sector with the SHA-1s given by one repeated byte; 0 for no parent.
struct ChainedChd {
    std::string name;
    char sha1;
    char parentSha1;
};

void writeChained(const fs::path& folder, const std::vector<ChainedChd>& files)
{
    for (const ChainedChd& file : files) {
        // Each replacement swaps 20 bytes for 20, so the rest of the file keeps its place. The
        // SHA-1s are made up and do not match the contents: these files test how parents are found
        // by the SHA-1 in the header, not whether it is true.
        std::string chd = test::storedDvdChd(std::string(2048, '\0'));
        chd.replace(84, 20, std::string(20, file.sha1));  // the header's SHA-1, then its parent's
        chd.replace(104, 20, std::string(20, file.parentSha1));
        writeBytes(folder / file.name, chd);
    }
}

// A chain of count CHDs, n0.chd a child of n1.chd and so on; the last stands alone.
std::vector<ChainedChd> chainOf(int count)
{
    // chainOf(3) gives n0 (40, parent 41), n1 (41, parent 42) and n2 (42, parent 0). A count of 9
    // is thus one CHD with eight parents above it.
    std::vector<ChainedChd> files;
    for (int n = 0; n < count; ++n)
        files.push_back({"n" + std::to_string(n) + ".chd", static_cast<char>(0x40 + n),
                         n + 1 < count ? static_cast<char>(0x40 + n + 1) : '\0'});
    return files;
}

TEST(ChdParents, AChainIsFollowedUpToEightParentsAndNeverRound)
{
    struct Case {
        const char* what;
        std::vector<ChainedChd> files;
        std::string reason;  // n0.chd or a.chd does not open for it; empty: it opens
    };
    // Six files share one SHA-1 and name it as their parent's, so a search for the parent can turn
    // up any of them. The chain has to be seen as closed by the SHA-1; going by file names, it
    // could wander from one to the next.
    std::vector<ChainedChd> sixOwnParents;
    for (const char* name : {"a.chd", "b.chd", "c.chd", "d.chd", "e.chd", "f.chd"})
        sixOwnParents.push_back({name, '\x11', '\x11'});
    // Eight and nine parents stand on either side of the limit. In the last case b.chd is there
    // but its own parent, 23, is not; a.chd then reports its parent as missing, just as if b.chd
    // did not exist.
    const std::vector<Case> cases = {
        {"eight parents", chainOf(9), ""},
        {"nine parents", chainOf(10), "more than 8 deep"},
        {"its own parent", {{"a.chd", '\x21', '\x21'}}, "comes back to a CHD already in it"},
        {"each the other's parent",
         {{"a.chd", '\x21', '\x22'}, {"b.chd", '\x22', '\x21'}},
         "comes back to a CHD already in it"},
        {"six of one SHA-1, each naming it", sixOwnParents, "comes back to a CHD already in it"},
        {"a parent not there", {{"a.chd", '\x21', '\x22'}}, "parent CHD it refers to is missing"},
        {"a parent that does not open",
         {{"a.chd", '\x21', '\x22'}, {"b.chd", '\x22', '\x23'}},
         "parent CHD it refers to is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempFolder folder;
        writeChained(folder.path(), c.files);
        std::string failure;
        const auto chd = ChdFile::open(folder / c.files.front().name, failure);
        if (c.reason.empty()) {
            ASSERT_TRUE(chd) << failure;
            // Filled with x beforehand so that the zeros compared below must come from the read
            // and not from the buffer.
            std::string sector(2048, 'x');
            EXPECT_TRUE(chd->read(0, std::span(reinterpret_cast<std::uint8_t*>(sector.data()), sector.size())));
            EXPECT_EQ(sector, std::string(2048, '\0'));
        } else {
            EXPECT_FALSE(chd);
            EXPECT_NE(failure.find(c.reason), std::string::npos) << failure;
        }
    }
}

TEST_F(ChdDiscs, AHunkFailingItsCrcIsAFailedReadNeverData)
{
    // The noise file does not compress, so its hunks are stored as they are and a changed byte
    // leaves them readable: only the CRC can tell.
    const fs::path iso = folder_ / "disc.iso";
    const fs::path chd = folder_ / "stored.chd";
    ASSERT_EQ(test::makeRawChd(iso, chd, "zlib").exitStatus, 0);
    std::string bytes = readBytes(chd);
    const std::string& noiseFile = files_.at("NOISE.DAT");
    // 64 bytes of noise are as good as unique, so they locate the stored data without any
    // knowledge of the CHD's layout. Not finding them would mean that the hunk was compressed
    // after all and the test has lost its ground.
    const size_t at = bytes.find(noiseFile.substr(20000, 64));
    ASSERT_NE(at, std::string::npos);
    bytes[at] = static_cast<char>(bytes[at] ^ 0x40);
    writeBytes(chd, bytes);

    DiscImage disc(chd.string());
    ASSERT_TRUE(disc.isOpen()) << disc.failure();
    // The same 64 bytes are looked up in the ISO to learn which sector was hit. Byte 20000 lies in
    // the file's sector 9, counted from 0, as 20000 / 2048 is 9.77.
    const size_t sectorOfNoise = iso_.find(noiseFile.substr(20000, 64)) / kCdUserDataBytes;
    std::vector<std::uint8_t> sector(kCdUserDataBytes);
    EXPECT_FALSE(disc.readSectors(0, sector, static_cast<std::int64_t>(sectorOfNoise), 1));
    EXPECT_TRUE(disc.readSectors(0, sector, 16, 1));  // the volume descriptor's hunk is whole
    IsoFileSystem files(chd.string());
    ASSERT_TRUE(files.isOpen());
    // One bad hunk fails the file that needs it, while a file in other hunks still loads: damage
    // stays local to the hunk.
    EXPECT_LT(files.loadFile("NOISE.DAT"), 0);
    EXPECT_GE(files.loadFile("SYSTEM.CNF"), 0);
}

TEST_F(ChdDiscs, ChangedBytesAnywhereGiveFailedReadsOrTheTrueSectors)
{
    const fs::path cue = writeSet("hit", test::DiscLayout::CueBin, {audioSectors(8), iso_, 1});
    const fs::path chd = chdOf(cue, "cdlz,cdzl,cdfl", "hit.chd");
    const std::string clean = readBytes(chd);
    DiscImage original(cue.string());
    // The fixed seed hits the same 24 places on each run, given the same CHD. A failure's trace
    // names the byte.
    std::mt19937 random(11);
    for (int round = 0; round < 24; ++round) {
        std::string bytes = clean;
        const size_t at = random() % bytes.size();
        // The mask is 1 to 255, never 0, so the byte really changes. Each round starts again from
        // the clean bytes, so there is one damaged byte at a time.
        bytes[at] = static_cast<char>(bytes[at] ^ (1 + random() % 255));
        writeBytes(chd, bytes);
        SCOPED_TRACE("byte " + std::to_string(at));
        DiscImage disc(chd.string());
        // Refusing to open is a right answer to damage, and so is a failed read further down. What
        // must not happen is a read that reports success with other bytes than the source has.
        if (!disc.isOpen()) continue;
        for (std::int32_t track = 0; track < disc.trackCount(); ++track) {
            const std::uint64_t sectors = disc.sectorCount(track);
            // Sectors are read one by one so that a failed read hides no neighbour: in a larger
            // read, one bad hunk would take the comparison of the rest with it.
            for (std::uint64_t lba = 0; lba < sectors; ++lba) {
                std::vector<std::uint8_t> mine(kCdUserDataBytes), theirs(kCdUserDataBytes);
                if (!disc.readSectors(track, mine, static_cast<std::int64_t>(lba), 1)) continue;
                // Also catches damage that makes the CHD claim too much: a sector that reads well
                // from it but does not exist in the source stops the test here.
                ASSERT_TRUE(original.readSectors(track, theirs, static_cast<std::int64_t>(lba), 1));
                ASSERT_TRUE(mine == theirs) << "track " << track << " sector " << lba;
            }
        }
    }
}

// A source that counts the bytes read from it.
class CountingSource : public ByteSource {
public:
    // Takes over the inner source but keeps just a reference to the counter, which must outlive
    // it. The reference is also what lets the const readAt add to the count. Bytes delivered are
    // counted, not bytes asked for.
    CountingSource(std::unique_ptr<ByteSource> inner, std::uint64_t& count) : inner_(std::move(inner)), count_(count) {}
    std::uint64_t size() const override { return inner_->size(); }
    size_t readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override
    {
        const size_t got = inner_->readAt(offset, out);
        count_ += got;
        return got;
    }

private:
    std::unique_ptr<ByteSource> inner_;
    std::uint64_t& count_;
};

TEST_F(ChdDiscs, OpeningAndReadingOneSectorReadsOnlyItsHunk)
{
    // The added 6 MiB do not compress, so the CHD stays at about that size and a twentieth of it
    // is some 300 KB. Header, map, metadata and one hunk fit in that; reading the sectors through
    // would not.
    const std::string big = iso_ + noise(6 * 1024 * 1024, 5);
    writeBytes(folder_ / "big.iso", big);
    const fs::path chd = chdOf(folder_ / "big.iso", "cdzl", "big.chd");
    std::uint64_t bytesRead = 0;
    std::string failure;
    // Opened from a source and not from a path, so that the counter sits below everything ChdFile
    // reads, from the header on.
    std::shared_ptr<const ChdFile> file =
        ChdFile::open(std::make_unique<CountingSource>(FileByteSource::open(chd), bytesRead), nullptr, failure);
    ASSERT_TRUE(file) << failure;
    const auto reader = ChdImageReader::open(file, chd.string(), failure);
    ASSERT_TRUE(reader) << failure;
    const auto track = reader->makeTrackSource(0);
    std::vector<std::uint8_t> sector(kCdUserDataBytes);
    ASSERT_EQ(track->readAt(kIsoDescriptorSector * kCdUserDataBytes, sector), sector.size());
    EXPECT_EQ(std::memcmp(sector.data(), iso_.data() + kIsoDescriptorSector * kCdUserDataBytes, kCdUserDataBytes), 0);
    // Opening the file and its track must not load a hunk of sectors; the single one counted is
    // the hunk that holds the descriptor.
    EXPECT_EQ(file->hunksLoaded(), 1u);
    EXPECT_LT(bytesRead, fs::file_size(chd) / 20);
}

// ---- Malformed files, without chdman ----

TEST(ChdRefusals, BrokenHeadersAndMapsAreNotOpen)
{
    const std::string good = test::storedDvdChd(std::string(kIsoDescriptorSector * kCdUserDataBytes, 'a') + "CD001" +
                                                std::string(4000, 'b'));
    // Overwrites bytes at a header offset without changing the file's length. Since good itself
    // opens at the end of the test, a refusal comes down to that one change.
    auto with = [&](size_t at, std::string bytes) {
        return good.substr(0, at) + bytes + good.substr(at + bytes.size());
    };
    // Header numbers are big-endian. Values with zero bytes are given a length, as a string built
    // from a bare literal would stop at the first zero. 0x7d is 125 where the header has 124
    // bytes, hunk size 0x1001 is 4097 and no multiple of 2048, and the two offsets of 0xff000000
    // lie far past the end. The single byte at 104 makes the parent's SHA-1 nonzero, which alone
    // turns the file into a child without a parent.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"signature only", good.substr(0, 8)},
        {"header cut short", good.substr(0, 100)},
        {"map cut short", good.substr(0, 130)},
        {"wrong signature", with(0, "MComprHX")},
        {"version 4", with(12, std::string("\0\0\0\4", 4))},
        {"header length", with(8, std::string("\0\0\0\x7d", 4))},
        {"hunk size zero", with(56, std::string(4, '\0'))},
        {"hunk size not whole units", with(56, std::string("\0\0\x10\x01", 4))},
        {"map past the end", with(40, std::string("\0\0\0\0\xff\0\0\0", 8))},
        {"metadata past the end", with(48, std::string("\0\0\0\0\xff\0\0\0", 8))},
        {"unknown codec", with(16, "avhu")},
        {"parent named", with(104, "\x01")},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        test::TempFolder folder;
        writeBytes(folder / "x.chd", bytes);
        DiscImage disc((folder / "x.chd").string());
        EXPECT_FALSE(disc.isOpen());
        EXPECT_FALSE(disc.failure().empty());
    }
    test::TempFolder folder;
    writeBytes(folder / "x.chd", good);
    DiscImage disc((folder / "x.chd").string());
    EXPECT_TRUE(disc.isOpen()) << disc.failure();
}

// ---- Zstandard, which Debian 12's chdman cannot write: hunks compressed here by libzstd ----

std::vector<std::uint8_t> zstdOf(std::string_view bytes)
{
    // compressBound is the most the output can need, so the buffer is large enough for noise too;
    // it is then cut to the size the call returns.
    std::vector<std::uint8_t> out(ZSTD_compressBound(bytes.size()));
    out.resize(ZSTD_compress(out.data(), out.size(), bytes.data(), bytes.size(), 3));
    return out;
}

TEST(ChdZstandard, ZstdAndCdzsHunksDecodeWithTheirFraming)
{
    const std::string hunk = std::string(3000, 'z') + noise(1096, 9);
    const auto plain = zstdOf(hunk);
    std::vector<std::uint8_t> out(hunk.size());
    ASSERT_TRUE(decompressChdHunk(fourCc("zstd"), plain, out));
    EXPECT_EQ(std::string(out.begin(), out.end()), hunk);
    std::vector<std::uint8_t> longer(hunk.size() + 1);
    // The frame holds 4096 bytes and the hunk asked for is 4097. Coming up one byte short has to
    // be a refusal, not a hunk with a made-up last byte.
    EXPECT_FALSE(decompressChdHunk(fourCc("zstd"), plain, longer));

    // Two frames: the first a mode-1 sector whose sync and ECC were dropped (its flag bit set),
    // the second audio kept whole; then their subcode.
    std::string sector(kCdRawSectorBytes, '\0');
    sector.replace(0, kCdSyncBytes, std::string("\0\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\0", 12));
    // Minute 0, second 2, frame 0, then mode 1: the address of a disc's first data sector.
    sector.replace(kCdSyncBytes, kCdHeaderBytes, std::string("\0\x02\0\x01", 4));
    sector.replace(kCdSyncHeaderBytes, kCdUserDataBytes, noise(kCdUserDataBytes, 13));
    auto* raw = reinterpret_cast<std::uint8_t*>(sector.data());
    writeCdEcc(std::span<std::uint8_t, kCdRawSectorBytes>(raw, kCdRawSectorBytes));
    std::string stripped = sector;
    std::fill(stripped.begin(), stripped.begin() + kCdSyncBytes, '\0');
    // 0x81c is 2076, where the parity starts: 12 sync, 4 header, 2048 data, 4 checksum and 8
    // reserved bytes come before it. The 276 bytes up to 2352 are what the decoder has to compute
    // again.
    std::fill(stripped.begin() + 0x81c, stripped.end(), '\0');
    const std::string audio = audioSectors(1);
    const std::string subcode = noise(2 * kCdSubchannelBytes, 17);
    const auto sectors = zstdOf(stripped + audio);
    const auto sub = zstdOf(subcode);
    // The framing starts with one flag bit per frame, so two frames need one byte, and the lowest
    // bit belongs to the first frame. Then comes the length of the compressed sectors in two
    // bytes, high byte first; the compressed subcode takes whatever is left and has no length of
    // its own.
    std::vector<std::uint8_t> framed{0x01, static_cast<std::uint8_t>(sectors.size() >> 8),
                                     static_cast<std::uint8_t>(sectors.size())};
    framed.insert(framed.end(), sectors.begin(), sectors.end());
    framed.insert(framed.end(), sub.begin(), sub.end());

    std::vector<std::uint8_t> frames(2 * kChdFrameBytes);
    ASSERT_TRUE(decompressChdHunk(fourCc("cdzs"), framed, frames));
    // The input keeps both sectors together and both subcodes together, but a hunk alternates
    // them: sector, its 96 bytes of subcode, next sector, its subcode. Expecting the full sector
    // also shows that sync and ECC were put back.
    const std::string expected =
        sector + subcode.substr(0, kCdSubchannelBytes) + audio + subcode.substr(kCdSubchannelBytes);
    EXPECT_EQ(std::string(frames.begin(), frames.end()), expected);
    // The same bytes without the flag keep the sector as stored, sync and ECC still zero.
    framed[0] = 0;
    ASSERT_TRUE(decompressChdHunk(fourCc("cdzs"), framed, frames));
    EXPECT_EQ(std::string(frames.begin(), frames.begin() + kCdRawSectorBytes), stripped);
    // A length past the end of the hunk's bytes is refused.
    framed[1] = 0xff;
    // With 0xff as its high byte the length is at least 65280, far more than the few thousand
    // bytes that follow.
    EXPECT_FALSE(decompressChdHunk(fourCc("cdzs"), framed, frames));
}

}  // namespace
}  // namespace bq
