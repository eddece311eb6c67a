/*
 * Checks how parseNero turns the chunk chain of a Nero image into a track table, and which chains
 * it must refuse. The helpers build cue, disc-at-once and track-at-once chunks, test::neroImage
 * puts them behind the sector bytes, and parse reads the result from memory for expectTracks to
 * compare field by field. Many cases run in both the 32-bit and the 64-bit form of the chunks. The
 * later tests go through parseNeroFile on real files and take their answers from other programs:
 * an ISO made by genisoimage must read back sector by sector, and corpus images must agree with
 * cd-info. Those tests skip themselves when the program or the corpus file is absent.
 */
#include "disc/nero_image.h"

#include "disc/cd_sector.h"
#include "support/disc_builder.h"
#include "support/file_bytes.h"
#include "support/rom_builder.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace bq {
namespace {

using test::NeroCueEntry;
using test::NeroDaoTrack;
using test::NeroTaoTrack;

// A name only: parse hands the bytes over in memory, and the tests expect this path back as the
// control path and as the file name of each track.
const std::string kPath = "/images/game.nrg";
// Puts the first chunk at offset 3000 instead of 0. It is far shorter than the tracks the chunks
// describe: the first expected data offset is already 150 × 2352 = 352800, so these tests rely on
// a track's data offset not being checked against the file size.
const std::string kSectors(3000, 'S');

// The byte source is a temporary that is gone once this returns, so the tests can look only at
// what the table itself holds.
ParseResult<TrackTable> parse(const std::string& image)
{
    return parseNero(MemoryByteSource(image), kPath);
}

// What a test expects of one track; the number, the file name and the control path are the
// same for every track and checked for each.
struct Expected {
    TrackKind kind;
    // Bytes each sector takes up in the image, which is also the step from one sector to the next
    // when reading.
    std::uint32_t sectorSize;
    // Where index 01 lies in the image, in bytes from its start; a stored pregap comes before it
    // and is not counted as track data.
    std::uint64_t dataOffset;
    // Counted from the end of the first 150 sectors, so a cue address of 150 is 0 here. A
    // track-at-once entry's start is expected unchanged.
    std::int64_t startLba;
    // In sectors, from index 01 up to the next track's index 00 or the lead-out, so the next
    // track's pregap belongs to neither track.
    std::int64_t length;
};

// A failed ASSERT leaves only this function and the calling test goes on. The size check must come
// before the loop, which indexes the parsed tracks by the expected count.
void expectTracks(const ParseResult<TrackTable>& table, const std::vector<Expected>& expected)
{
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->controlPath, kPath);
    ASSERT_EQ(table->tracks.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("track " + std::to_string(i));
        const TrackEntry& track = table->tracks[i];
        EXPECT_EQ(track.number, static_cast<std::int32_t>(i));
        EXPECT_EQ(track.fileName, kPath);
        EXPECT_EQ(track.kind, expected[i].kind);
        EXPECT_EQ(track.sectorSize, expected[i].sectorSize);
        EXPECT_EQ(track.dataOffset, expected[i].dataOffset);
        EXPECT_EQ(track.startLba, expected[i].startLba);
        EXPECT_EQ(track.length, expected[i].length);
    }
}

// 75 frames make a second: 2:31:40 is (2 × 60 + 31) × 75 + 40 = 11365 sectors. Nothing is taken
// off for the first 150 sectors; the expectations do that themselves.
std::int64_t msf(int minutes, int seconds, int frames)
{
    return (std::int64_t{minutes} * 60 + seconds) * 75 + frames;
}

// A disc-at-once cue: the lead-in, then each track's index 00 and 01, then the lead-out.
struct CueTrack {
    std::uint8_t control;
    std::int64_t index0;
    std::int64_t index1;
};
// Needs at least one track, as the lead-in borrows the first track's control byte and the lead-out
// the last one's. For n tracks it gives 2n + 2 entries, and tests that cut or patch the chunk
// count on that order.
std::vector<NeroCueEntry> daoCue(const std::vector<CueTrack>& tracks, std::int64_t leadOut)
{
    std::vector<NeroCueEntry> entries = {{tracks.at(0).control, 0x00, 0x00, 0}};
    std::uint8_t number = 1;
    for (const CueTrack& track : tracks) {
        // One decimal digit per half byte: track 12 becomes 0x12 and 99 becomes 0x99. Track 100
        // becomes 0xA0, which still differs from the lead-out's 0xAA, so the hundredth track is
        // not mistaken for the end of the disc.
        const auto bcdNumber = static_cast<std::uint8_t>(((number / 10) << 4) | (number % 10));
        entries.push_back({track.control, bcdNumber, 0x00, track.index0});
        entries.push_back({track.control, bcdNumber, 0x01, track.index1});
        ++number;
    }
    entries.push_back({tracks.back().control, 0xAA, 0x01, leadOut});
    return entries;
}

// Three tracks of three kinds; the MSF values make every BCD digit count.
const std::vector<CueTrack> kThreeTracks = {
    {0x41, 0, 150}, {0x01, msf(2, 31, 40), msf(2, 33, 40)}, {0x61, msf(12, 34, 6), msf(12, 34, 56)}};
// Sector 274653, which makes the last track 274653 - 56606 = 218047 sectors long.
const std::int64_t kLeadOut = msf(61, 2, 3);

// With no disc-at-once chunk there are no stored sizes or offsets, so each track is expected in
// raw sectors at its index 01 address × 2352. The second track starts at 11515, giving LBA 11365,
// and runs to the third's index 00 at 56556, giving 45041 sectors.
TEST(Nero, CueChunkFollowedByEndGivesRawTracksAtTheirAddresses)
{
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "CUEX, NER5" : "CUES, NERO");
        const std::string image =
            test::neroImage(kSectors, {test::neroCue(daoCue(kThreeTracks, kLeadOut), wide), test::neroEnd()}, wide);
        expectTracks(parse(image),
                     {
                         {TrackKind::Mode1, kCdRawSectorBytes, 150 * kCdRawSectorBytes, 0, msf(2, 31, 40) - 150},
                         {TrackKind::Audio, kCdRawSectorBytes, std::uint64_t(msf(2, 33, 40)) * kCdRawSectorBytes,
                          msf(2, 33, 40) - 150, msf(12, 34, 6) - msf(2, 33, 40)},
                         {TrackKind::Mode2, kCdRawSectorBytes, std::uint64_t(msf(12, 34, 56)) * kCdRawSectorBytes,
                          msf(12, 34, 56) - 150, kLeadOut - msf(12, 34, 56)},
                     });
    }
}

// A control byte the parser does not know is no failure: the tracks before it stay and the table
// still opens. The two chunk forms know different bytes; 0x21 is audio in CUEX but ends the table
// in CUES.
TEST(Nero, ControlBytesGiveKindsOrEndTheTable)
{
    struct Case {
        bool wide;
        std::uint8_t control;
        std::optional<TrackKind> kind;  // none: the table ends before the track
    };
    const std::vector<Case> cases = {
        {false, 0x01, TrackKind::Audio}, {false, 0x41, TrackKind::Mode1}, {false, 0x61, TrackKind::Mode2},
        {false, 0x21, std::nullopt},     {false, 0x00, std::nullopt},     {false, 0x42, std::nullopt},
        {true, 0x01, TrackKind::Audio},  {true, 0x21, TrackKind::Audio},  {true, 0x11, TrackKind::Audio},
        {true, 0x41, TrackKind::Mode1},  {true, 0x61, TrackKind::Mode2},  {true, 0x42, std::nullopt},
        {true, 0x71, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.wide ? "CUEX" : "CUES") + " control " + std::to_string(c.control));
        // The second track has the control byte. A byte that ends the table also ends the
        // chunk there, and reading goes on right after that entry: where the lead-out entry
        // stood, "END!" then stands.
        std::string cue = test::neroCue(daoCue({{0x41, 0, 150}, {c.control, 1000, 1150}}, 2000), c.wide);
        // Byte 48 is the lead-out entry: 8 bytes of chunk header, then the lead-in and four index
        // entries of 8 bytes each. The string needs its explicit length, or it would stop at the
        // first zero byte and shift what follows.
        if (!c.kind) cue.replace(8 + 5 * 8, 8, std::string("END!\0\0\0\0", 8));
        // Were the chunk read to its end, the unknown chunk after it would fail the parse.
        const std::string next = c.kind ? test::neroEnd() : test::neroChunk("XXXX", "");
        const auto table = parse(test::neroImage(kSectors, {cue, next}, c.wide));
        ASSERT_TRUE(table.has_value());
        if (c.kind) {
            ASSERT_EQ(table->tracks.size(), 2u);
            EXPECT_EQ(table->tracks[1].kind, *c.kind);
            // Shows that the offset comes from the second track's own index 01, not from its index
            // 00 at 1000.
            EXPECT_EQ(table->tracks[1].dataOffset, 1150u * kCdRawSectorBytes);
        } else {
            ASSERT_EQ(table->tracks.size(), 1u);
            EXPECT_EQ(table->tracks[0].kind, TrackKind::Mode1);
        }
    }
}

// The disc-at-once chunk gives only the sector size and data offset here; start and length still
// come from the cue. The first track shows it: its stored range holds 2000 - 150 = 1850 sectors,
// yet the expected length is the cue's 11365 - 150 = 11215.
TEST(Nero, DiscAtOnceChunkGivesStoredSizesAndOffsets)
{
    const std::vector<NeroDaoTrack> dao = {
        {kCdUserDataBytes, 0, 0, 150 * kCdUserDataBytes, 2000 * kCdUserDataBytes},
        {kCdRawSectorBytes, 7, 2000 * kCdUserDataBytes, 2000 * kCdUserDataBytes + 150 * kCdRawSectorBytes,
         2000 * kCdUserDataBytes + 9000 * kCdRawSectorBytes},
        {kCdMode2SectorBytes, 3, 0x1'2345'6789, 0x1'4000'0000, 0x1'5000'0000},
    };
    const std::string cue32 = test::neroCue(daoCue(kThreeTracks, kLeadOut));
    const std::string sinf = test::neroChunk("SINF", test::be32(1));
    struct Case {
        const char* what;
        bool wide;
        std::vector<std::string> after;  // the chunks after the disc-at-once chunk
    };
    // After the disc-at-once chunk the chain may pass through further known chunks, and it may
    // also stop at the end of the file without END!. A cue chunk alone may not;
    // BrokenChainsAreRefused covers that.
    const std::vector<Case> cases = {
        {"then END!", false, {test::neroEnd()}},
        {"then SINF, MTYP and CD-TEXT",
         false,
         {sinf, test::neroChunk("MTYP", test::be32(1)), test::neroChunk("CDTX", std::string(18, 'T')),
          test::neroEnd()}},
        {"then the end of the file", false, {}},
        {"64-bit forms", true, {sinf, test::neroEnd()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> chunks = {test::neroCue(daoCue(kThreeTracks, kLeadOut), c.wide),
                                           test::neroDao(dao, c.wide)};
        chunks.insert(chunks.end(), c.after.begin(), c.after.end());
        // A 32-bit chunk keeps the low 32 bits of an offset.
        const std::uint64_t third = c.wide ? 0x1'4000'0000 : 0x4000'0000;
        expectTracks(
            parse(test::neroImage(kSectors, chunks, c.wide)),
            {
                {TrackKind::Mode1, kCdUserDataBytes, 150 * kCdUserDataBytes, 0, msf(2, 31, 40) - 150},
                {TrackKind::Audio, kCdRawSectorBytes, 2000 * kCdUserDataBytes + 150 * kCdRawSectorBytes,
                 msf(2, 33, 40) - 150, msf(12, 34, 6) - msf(2, 33, 40)},
                {TrackKind::Mode2, kCdMode2SectorBytes, third, msf(12, 34, 56) - 150, kLeadOut - msf(12, 34, 56)},
            });
    }
}

// These entries carry no sector size, so kind and size both follow from the mode. A mode beyond
// the listed ones, such as 0xFFFFFFFF, is expected to give raw audio and not a refusal.
TEST(Nero, TrackAtOnceEntriesAddTracksByMode)
{
    struct Case {
        std::uint32_t mode;
        TrackKind kind;
        std::uint32_t sectorSize;
    };
    const std::vector<Case> cases = {
        {0, TrackKind::Mode1, kCdUserDataBytes},           {1, TrackKind::Mode2, kCdMode2SectorBytes},
        {2, TrackKind::Mode2, kCdMode2SectorBytes},        {3, TrackKind::Mode2, kCdMode2SectorBytes},
        {4, TrackKind::Audio, kCdRawSectorBytes},          {5, TrackKind::Mode1, kCdRawSectorBytes},
        {6, TrackKind::Mode2, kCdRawSectorBytes},          {7, TrackKind::Audio, kCdRawSectorBytes},
        {0xFFFFFFFF, TrackKind::Audio, kCdRawSectorBytes},
    };
    for (const bool wide : {false, true}) {
        std::vector<NeroTaoTrack> tao;
        std::vector<Expected> expected;
        // The 64-bit form starts above 4 GiB, so an offset cut to 32 bits would fail the
        // comparison.
        std::uint64_t offset = wide ? 0x2'0000'0000 : 0;
        std::uint32_t start = 0;
        for (const Case& c : cases) {
            // Each track is one sector longer than the one before, because the list grows with
            // each pass; a size taken from the wrong entry would show. It must be read before the
            // push below.
            const std::uint64_t sectors = 300 + tao.size();
            tao.push_back({offset, sectors * c.sectorSize, c.mode, start});
            // The expected length is the stored size in sectors less 150: the first entry holds
            // 300 sectors and gives 150, the second 301 and gives 151.
            expected.push_back({c.kind, c.sectorSize, offset, start, std::int64_t(sectors) - 150});
            offset += sectors * c.sectorSize;
            start += static_cast<std::uint32_t>(sectors);
        }
        SCOPED_TRACE(wide ? "ETN2" : "ETNF");
        expectTracks(
            parse(test::neroImage(
                kSectors, {test::neroTao(tao, wide), test::neroChunk("SINF", test::be32(1)), test::neroEnd()}, wide)),
            expected);
    }
}

// Both kinds of chunk feed one table, and numbering runs on across them. The second track's length
// is 500 - 150 = 350, and its start of 1300 is taken as it stands.
TEST(Nero, TrackAtOnceEntriesAfterTheDiscAtOnceTracksFollowThem)
{
    const std::string image = test::neroImage(
        kSectors, {test::neroCue(daoCue({{0x41, 0, 150}}, 1150)),
                   test::neroDao({{kCdUserDataBytes, 0, 0, 150 * kCdUserDataBytes, 1150 * kCdUserDataBytes}}),
                   test::neroTao({{1150 * kCdUserDataBytes, 500 * kCdMode2SectorBytes, 3, 1300}}), test::neroEnd()});
    expectTracks(parse(image), {{TrackKind::Mode1, kCdUserDataBytes, 150 * kCdUserDataBytes, 0, 1000},
                                {TrackKind::Mode2, kCdMode2SectorBytes, 1150 * kCdUserDataBytes, 1300, 350}});
}

// Tracks of 300 sectors, back to back both in the file and on the disc, so that only their number
// can make the parser refuse them.
std::vector<NeroTaoTrack> taoTracks(size_t count)
{
    std::vector<NeroTaoTrack> tracks;
    for (size_t i = 0; i < count; ++i)
        tracks.push_back({i * kCdUserDataBytes * 300, kCdUserDataBytes * 300, 0, std::uint32_t(i * 300)});
    return tracks;
}

// Tracks 1000 sectors apart with a pregap of 150. Callers pass count × 1000 as the lead-out, which
// keeps it 850 sectors past the last index 01 and every length positive.
std::vector<CueTrack> cueTracks(int count)
{
    std::vector<CueTrack> tracks;
    for (int i = 0; i < count; ++i) tracks.push_back({0x41, 1000 * i, 1000 * i + 150});
    return tracks;
}

// The limit of 99 holds for the whole table and not for each chunk: 60 tracks from the cue leave
// room for 39 track-at-once entries, and a fortieth makes the parse fail instead of being dropped.
TEST(Nero, AHundredthTrackIsRefused)
{
    struct Case {
        const char* what;
        std::vector<std::string> chunks;
        bool opens;
    };
    const std::vector<Case> cases = {
        {"99 tracks in the cue", {test::neroCue(daoCue(cueTracks(99), 99000)), test::neroEnd()}, true},
        {"100 tracks in the cue", {test::neroCue(daoCue(cueTracks(100), 100000)), test::neroEnd()}, false},
        {"99 track-at-once tracks", {test::neroTao(taoTracks(99)), test::neroEnd()}, true},
        {"100 track-at-once tracks", {test::neroTao(taoTracks(100)), test::neroEnd()}, false},
        {"60 in the cue and 39 after",
         {test::neroCue(daoCue(cueTracks(60), 60000)), test::neroDao({}), test::neroTao(taoTracks(39))},
         true},
        {"60 in the cue and 40 after",
         {test::neroCue(daoCue(cueTracks(60), 60000)), test::neroDao({}), test::neroTao(taoTracks(40))},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto table = parse(test::neroImage(kSectors, c.chunks));
        EXPECT_EQ(table.has_value(), c.opens);
        if (table) {
            // Every case that opens is built to hold exactly 99 tracks, 60 + 39 included.
            EXPECT_EQ(table->tracks.size(), 99u);
        }
    }
}

TEST(Nero, BrokenChainsAreRefused)
{
    const std::string cue = test::neroCue(daoCue(kThreeTracks, kLeadOut));
    const std::string dao = test::neroDao({{kCdUserDataBytes, 0, 0, 150 * kCdUserDataBytes, 2000 * kCdUserDataBytes}});
    const std::string good = test::neroImage(kSectors, {cue, dao, test::neroEnd()});
    // The unbroken chain must open first; otherwise the refusals below could come from a fault in
    // the shared chunks and would prove nothing.
    ASSERT_TRUE(parse(good).has_value());
    // Overwrites the big-endian size behind the four identifier bytes and leaves the contents
    // alone, so size and contents disagree. With 0xFFFFFFF8, which is -8 when signed, a step of 8
    // header bytes plus the size would be 0.
    const auto withSize = [](std::string chunk, std::uint32_t size) { return chunk.replace(4, 4, test::be32(size)); };
    // A hand-made 32-bit footer, for pointing the chain at a place test::neroImage would not
    // choose. The offset counts from the start of the image, so the first chunk is at
    // kSectors.size().
    const auto at = [](std::uint32_t offset) { return std::string("NERO") + test::be32(offset); };

    struct Case {
        const char* what;
        std::string image;
    };
    const std::vector<Case> cases = {
        {"empty", ""},
        {"shorter than an offset", "\x00\x00\x01"},
        {"an offset past the end", kSectors + cue + test::neroEnd() + at(0x7FFF0000)},
        {"an offset in the last identifier's bytes",
         kSectors + cue + test::neroEnd() + at(std::uint32_t(kSectors.size() + cue.size() + 6))},
        {"a chain that starts at its own footer", kSectors + at(std::uint32_t(kSectors.size()))},
        {"a 64-bit offset past the end", kSectors + cue + test::neroEnd() + "NER5" + test::be64(0xFFFF'FFFF'FFFF'0000)},
        {"a first chunk that is no cue", test::neroImage(kSectors, {dao, cue, test::neroEnd()})},
        {"a cue size past the end", test::neroImage(kSectors, {withSize(cue, 0x10000), test::neroEnd()})},
        {"a cue size past the end of 32 bits", test::neroImage(kSectors, {withSize(cue, 0xFFFFFFF0), test::neroEnd()})},
        {"a cue too small for its skipped entries", test::neroImage(kSectors, {withSize(cue, 8), test::neroEnd()})},
        {"a cue followed by nothing known",
         test::neroImage(kSectors, {cue, test::neroChunk("XXXX", ""), test::neroEnd()})},
        {"a cue and the end of the file", test::neroImage(kSectors, {cue})},
        {"a disc-at-once size past the end",
         test::neroImage(kSectors, {cue, test::neroChunk("DAOI", test::be32(22 + 30 * 1000))})},
        {"an unknown chunk after disc-at-once",
         test::neroImage(kSectors, {cue, dao, test::neroChunk("DAOJ", ""), test::neroEnd()})},
        {"a SINF size past the end",
         test::neroImage(kSectors, {cue, dao, withSize(test::neroChunk("SINF", "abcd"), 100000), test::neroEnd()})},
        // Read as a signed number this size would lead back to the chunk's own identifier.
        {"a SINF size that loops back",
         test::neroImage(kSectors, {cue, dao, withSize(test::neroChunk("SINF", ""), 0xFFFFFFF8), test::neroEnd()})},
        {"a track list size past the end",
         test::neroImage(kSectors, {withSize(test::neroTao(taoTracks(2)), 0x8000'0000), test::neroEnd()})},
        {"an index 01 before the start of the disc",
         test::neroImage(
             kSectors,
             {test::neroCue({{0x41, 0, 0, 0}, {0x41, 1, 0, 0}, {0x41, 1, 1, -200}, {0x41, 0xAA, 1, 900}}, true),
              test::neroEnd()},
             true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(parse(c.image).has_value());
    }
}

TEST(Nero, FileIsReadWhereItLies)
{
    test::TempFolder folder;
    const std::string path = (folder / "disc.nrg").string();
    test::writeBytes(path, test::neroImage(kSectors, {test::neroCue(daoCue({{0x41, 0, 150}}, 450)), test::neroEnd()}));
    const auto table = parseNeroFile(path);
    ASSERT_TRUE(table.has_value());
    EXPECT_EQ(table->controlPath, path);
    ASSERT_EQ(table->tracks.size(), 1u);
    EXPECT_EQ(table->tracks[0].fileName, path);
    // A missing file and a folder must both come back as a refusal, not as an empty table.
    EXPECT_FALSE(parseNeroFile((folder / "missing.nrg").string()).has_value());
    EXPECT_FALSE(parseNeroFile(folder.path().string()).has_value());
}

TEST(Nero, DataTrackAroundARealIsoReadsBack)
{
    test::TempFolder folder;
    // A fixed seed gives the same payload on each run, so a failure can be repeated.
    std::mt19937 noise(11);
    std::string payload(40000, '\0');
    for (char& byte : payload) byte = static_cast<char>(noise());
    const auto iso =
        test::genisoimageIso(folder.path(), {{"README.TXT", "Barrowquint test disc\n"}, {"DATA.BIN", payload}});
    if (!iso) GTEST_SKIP() << "genisoimage is not installed or failed";
    const std::uint64_t isoSectors = iso->size() / kCdUserDataBytes;

    // sectorSize and rawMode say how the ISO is stored, and userOffset how many bytes of each
    // stored sector come before its 2048 bytes of user data.
    struct Case {
        const char* what;
        bool trackAtOnce;
        bool wide;
        std::uint32_t sectorSize;
        int rawMode;  // 0: 2048-byte sectors as they are
        std::uint64_t userOffset;
    };
    const std::vector<Case> cases = {
        {"disc-at-once, 2048-byte sectors", false, false, kCdUserDataBytes, 0, 0},
        {"disc-at-once, 64-bit, raw mode 1", false, true, kCdRawSectorBytes, 1, kCdSyncHeaderBytes},
        {"track-at-once, 2048-byte sectors", true, false, kCdUserDataBytes, 0, 0},
        {"track-at-once, raw mode 2", true, true, kCdRawSectorBytes, 2, kCdRawMode2DataOffset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An audio track of 225 sectors (150 of them pregap) comes first, then the data track
        // with a pregap of 75 sectors.
        std::string stored;
        for (std::uint32_t i = 0; i < 225 * kCdRawSectorBytes; ++i) stored += static_cast<char>(noise());
        // The audio track's end is also the data track's index 00: 225 × 2352 = 529200. With
        // 2048-byte sectors index 01 follows at 529200 + 75 × 2048 = 682800.
        const std::uint64_t index0 = stored.size();
        stored += std::string(75 * c.sectorSize, '\0');
        const std::uint64_t index1 = stored.size();
        // Raw sectors are built for address 150 onwards, which is the data track's index 01 at 300
        // less the 150 sectors before LBA 0.
        stored += c.rawMode == 0 ? *iso : test::rawSectors(*iso, c.rawMode, 150);
        std::vector<std::string> chunks;
        // Both branches describe the same stored bytes. A track-at-once entry points straight at
        // index 01 and its mode must match the sector size, 0 for 2048 bytes and 6 for raw; the
        // disc-at-once form names index 00, index 01 and the end, and needs the cue for the
        // addresses.
        if (c.trackAtOnce) {
            const std::uint32_t mode = c.sectorSize == kCdUserDataBytes ? 0 : 6;
            chunks = {test::neroTao(
                          {{0, 225 * kCdRawSectorBytes, 7, 0}, {index1, isoSectors * c.sectorSize, mode, 300}}, c.wide),
                      test::neroEnd()};
        } else {
            const std::int64_t end = 300 + static_cast<std::int64_t>(isoSectors);
            chunks = {test::neroCue(daoCue({{0x01, 0, 150}, {0x41, 225, 300}}, end), c.wide),
                      test::neroDao({{kCdRawSectorBytes, 7, 0, 150 * kCdRawSectorBytes, index0},
                                     {std::uint16_t(c.sectorSize), 0, index0, index1, stored.size()}},
                                    c.wide),
                      test::neroEnd()};
        }
        const std::string path = (folder / "disc.nrg").string();
        test::writeBytes(path, test::neroImage(stored, chunks, c.wide));

        const auto table = parseNeroFile(path);
        ASSERT_TRUE(table.has_value());
        ASSERT_EQ(table->tracks.size(), 2u);
        const TrackEntry& track = table->tracks[1];
        EXPECT_EQ(table->tracks[0].kind, TrackKind::Audio);
        EXPECT_EQ(track.sectorSize, c.sectorSize);
        const std::string file = test::readBytes(path);
        for (std::uint64_t i = 0; i < isoSectors; ++i) {
            const std::uint64_t at = track.dataOffset + i * track.sectorSize + c.userOffset;
            // Comes before the compare because std::string::compare throws when its start is past
            // the end and shortens a range that runs over it; this way a wrong offset fails with a
            // plain message.
            ASSERT_LE(at + kCdUserDataBytes, file.size());
            ASSERT_EQ(file.compare(at, kCdUserDataBytes, *iso, i * kCdUserDataBytes, kCdUserDataBytes), 0)
                << "sector " << i;
        }
    }
}

// What cd-info (libcdio) reports of an image: its track list and, from its driver's trace, the
// block size and file offset at which it maps each track.
struct CdInfoReport {
    struct Track {
        std::int64_t lsn;
        std::string type;
    };
    std::vector<Track> tracks;
    std::vector<std::uint32_t> blockSizes;
    std::vector<std::uint64_t> offsets;
};

// Gives nothing only when cd-info is not installed. A run that fails or prints nothing usable
// gives an empty report, which the caller must check for.
std::optional<CdInfoReport> cdInfo(const std::filesystem::path& image)
{
    const auto program = test::programOnPath("cd-info");
    if (!program) return std::nullopt;
    const test::ProgramResult result =
        test::runProgram(*program, image.parent_path(),
                         {"--no-device-info", "--no-header", "-A", "-d", "5", "--nrg-file", image.string()});
    CdInfoReport report;
    // Captures track number, LSN and type: a line such as "1: 00:02:00 000000 data" gives 1,
    // 000000 and data.
    const std::regex trackLine(R"(^\s*(\d+): \d\d:\d\d:\d\d\s+(\d+)\s+(\S+))");
    const std::regex blockLine(R"(blocksize (\d+))");
    const std::regex mapLine(R"(start lsn: (\d+) sector count: (\d+) ->\s*(\d+))");
    std::istringstream lines(result.out);
    std::string line;
    bool traced = false;  // the driver opens the image more than once; the first trace is enough
    std::smatch match;
    // The match points into the line it was found in, so its parts are converted before the next
    // line is read.
    while (std::getline(lines, line)) {
        if (line.find("closed source") != std::string::npos) traced = true;
        // cd-info lists the lead-out as track 170, which is 0xAA, the number daoCue gives it too;
        // it is no track of the table. Track lines count whether or not the trace has ended.
        if (std::regex_search(line, match, trackLine) && match[1] != "170") {
            report.tracks.push_back({std::stoll(match[2]), match[3]});
        } else if (!traced && std::regex_search(line, match, blockLine)) {
            report.blockSizes.push_back(static_cast<std::uint32_t>(std::stoul(match[1])));
        } else if (!traced && std::regex_search(line, match, mapLine)) {
            report.offsets.push_back(std::stoull(match[3]));
        }
    }
    return report;
}

// An unknown type becomes None, so the kind comparison fails on it instead of passing by a guess.
TrackKind kindOfType(const std::string& type)
{
    if (type == "audio") return TrackKind::Audio;
    if (type == "XA") return TrackKind::Mode2;
    if (type == "data") return TrackKind::Mode1;
    return TrackKind::None;
}

TEST(Nero, CorpusImagesAgreeWithCdInfo)
{
    struct Case {
        const char* file;
        // Track-at-once images: cd-info's trace maps each track at the offset and block size of
        // its track list entry. Disc-at-once images store the disc from its first sector
        // (LSN -150) on in raw sectors, so a track lies at (LSN + 150) × 2352; cd-info's trace for
        // the 64-bit cue chunk gives offsets that are no multiple of a sector, so it is not used.
        bool traceOffsets;
    };
    for (const Case& c : std::vector<Case>{{"videocd.nrg", true}, {"p1.nrg", false}}) {
        SCOPED_TRACE(c.file);
        const std::filesystem::path image = std::filesystem::path(BARROWQUINT_CORPUS_DIR) / "nrg/libcdio" / c.file;
        // A skip leaves the whole test and not just this case, so when the first image is missing
        // the second is not looked at either.
        if (!std::filesystem::is_regular_file(image)) GTEST_SKIP() << "corpus file missing: " << image;
        const auto report = cdInfo(image);
        if (!report) GTEST_SKIP() << "cd-info is not installed";
        ASSERT_FALSE(report->tracks.empty()) << "cd-info listed no tracks";

        const auto table = parseNeroFile(image.string());
        ASSERT_TRUE(table.has_value());
        ASSERT_EQ(table->tracks.size(), report->tracks.size());
        // The trace lines carry no track number and are paired with the tracks by position, so
        // their counts must agree before the loop indexes them.
        if (c.traceOffsets) {
            ASSERT_EQ(report->offsets.size(), report->tracks.size());
            ASSERT_EQ(report->blockSizes.size(), report->tracks.size());
        }
        for (size_t i = 0; i < table->tracks.size(); ++i) {
            SCOPED_TRACE("track " + std::to_string(i));
            const TrackEntry& track = table->tracks[i];
            EXPECT_EQ(track.fileName, image.string());
            EXPECT_EQ(track.kind, kindOfType(report->tracks[i].type));
            if (c.traceOffsets) {
                EXPECT_EQ(track.sectorSize, report->blockSizes[i]);
                EXPECT_EQ(track.dataOffset, report->offsets[i]);
            } else {
                EXPECT_EQ(track.sectorSize, 2352u);
                // LSN 0 lies behind the 150 stored sectors of the first pregap, at 150 × 2352 =
                // 352800.
                EXPECT_EQ(track.dataOffset, std::uint64_t(report->tracks[i].lsn + 150) * kCdRawSectorBytes);
            }
        }
    }
}

}  // namespace
}  // namespace bq
