/*
 * Tests the parsing of GDI track lists, from plain list text up to files read out of a complete
 * disc set. The first tests pass text straight to the parser, one with a lookup table of paths
 * standing in for a folder; later ones write lists and track files to a temporary folder, so that
 * path lookup and DiscImage take part as well. The choice of the high-density data track is tested
 * on track tables filled in by hand. The last test opens a built set as a DiscImage and hands it
 * to an IsoFileSystem, which owns it from then on.
 */
#include "disc/gdi_list.h"

#include "disc/cd_sector.h"
#include "disc/disc_image.h"
#include "disc/disc_test_support.h"
#include "disc/iso_file_system.h"
#include "support/file_bytes.h"
#include "support/gd_rom_layout.h"
#include "support/rom_builder.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bq {
namespace {

using namespace std::string_literals;
using test::ExpectedTrack;
using test::tableLookup;
using test::tracksOf;

// Each track file in the lookup table is given this one size, 2352000 bytes. That is no whole
// number of 2048-byte sectors (1148.4), and the list with a 2048-byte track must still parse.
constexpr std::uint64_t kTrackBytes = 1000 * kCdRawSectorBytes;

TEST(GdiList, PlacesEachTrackAtItsStartSectorInItsOwnFile)
{
    struct Case {
        const char* what;
        std::string list;
        std::vector<ExpectedTrack> tracks;
    };
    const std::vector<Case> cases = {
        {"three tracks, CR LF, names bare",
         "3\r\n1 0 4 2352 track01.bin 0\r\n2 750 0 2352 track02.raw 0\r\n3 45000 4 2352 track03.bin 0\r\n",
         {{"/d/track01.bin", TrackKind::Mode1, kCdRawSectorBytes, 0, 0},
          {"/d/track02.raw", TrackKind::Audio, kCdRawSectorBytes, 0, 750},
          {"/d/track03.bin", TrackKind::Mode1, kCdRawSectorBytes, 0, 45000}}},
        {"quoted names with blanks, tabs between fields, a 2048-byte data track, blank lines",
         "2\n\n1\t0\t4\t2048\t\"Game (Track 1).bin\"\t0\n2  45000 4 2352 \"Game (Track 2).bin\" 0\n\n",
         {{"/d/Game (Track 1).bin", TrackKind::Mode1, kCdUserDataBytes, 0, 0},
          {"/d/Game (Track 2).bin", TrackKind::Mode1, kCdRawSectorBytes, 0, 45000}}},
        {"no line end after the last line",
         "1\n1 0 4 2352 track01.bin 0",
         {{"/d/track01.bin", TrackKind::Mode1, kCdRawSectorBytes, 0, 0}}},
    };
    const auto lookup = tableLookup({{"/d/track01.bin", kTrackBytes},
                                     {"/d/track02.raw", kTrackBytes},
                                     {"/d/track03.bin", kTrackBytes},
                                     {"/d/Game (Track 1).bin", kTrackBytes},
                                     {"/d/Game (Track 2).bin", kTrackBytes}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The table lists full paths, so a name has to be joined to the control file's folder:
        // track01.bin in /d/game.gdi becomes /d/track01.bin.
        const auto table = parseGdiList(c.list, "/d/game.gdi", lookup);
        ASSERT_TRUE(table.has_value());
        EXPECT_EQ(table->controlPath, "/d/game.gdi");
        EXPECT_EQ(tracksOf(*table), c.tracks);
    }
}

TEST(GdiList, RecordsWhereEachNameStandsAndTheListsEncoding)
{
    // "ソ" is 0x83 0x5C in CP932: its second byte is a backslash, which must not read as a folder.
    const std::string list = "2\r\n1 0 4 2352 \"a b.bin\" 0\r\n2 45000 4 2352 \x83\x5C.bin 0\r\n";
    // nameBegin and nameEnd are byte offsets into the undecoded list, end exclusive and quotes
    // left out. For the first track the count line takes 3 bytes and the fields before the name
    // 11, so the quote is byte 14 and the name runs from 15 to 22.
    const auto read = readGdiList(list);
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(read->cp932);
    ASSERT_EQ(read->tracks.size(), 2u);
    EXPECT_EQ(read->tracks[0].fileName, "a b.bin");
    EXPECT_TRUE(read->tracks[0].quoted);
    EXPECT_EQ(list.substr(read->tracks[0].nameBegin, read->tracks[0].nameEnd - read->tracks[0].nameBegin), "a b.bin");
    // The file name comes out decoded while the offsets do not: ソ.bin is 7 bytes in UTF-8 but 6 in
    // the list, so the end can't be worked out from the length of fileName.
    EXPECT_EQ(read->tracks[1].fileName, "ソ.bin");
    EXPECT_FALSE(read->tracks[1].quoted);
    EXPECT_EQ(list.substr(read->tracks[1].nameBegin, read->tracks[1].nameEnd - read->tracks[1].nameBegin),
              "\x83\x5C.bin");
}

// Every file a list below may name exists, so that each list fails for its own fault alone.
TEST(GdiList, AMalformedListLeavesTheImageNotOpen)
{
    struct Case {
        const char* what;
        std::string list;
    };
    const std::string good1 = "1 0 4 2352 track01.bin 0\n";
    const std::string good2 = "2 45000 4 2352 track02.bin 0\n";
    // The NUL case needs its s suffix. Built from a plain literal, the string would end before the
    // NUL and be a valid list.
    const std::vector<Case> cases = {
        {"empty", ""},
        {"blank lines only", "\n \n\t\n"},
        {"a count above the lines", "3\n" + good1 + good2},
        {"a count below the lines", "1\n" + good1 + good2},
        {"a count of zero", "0\n"},
        {"a count of 100", "100\n" + good1},
        {"a count that is no number", "two\n" + good1 + good2},
        {"a count with a sign", "+2\n" + good1 + good2},
        {"tracks out of order", "2\n" + good2 + good1},
        {"a track number skipped", "2\n" + good1 + "3 45000 4 2352 track02.bin 0\n"},
        {"a type neither data nor audio", "1\n1 0 1 2352 track01.bin 0\n"},
        {"a sector size of 2336", "1\n1 0 4 2336 track01.bin 0\n"},
        {"an audio track of 2048-byte sectors", "1\n1 0 0 2048 track01.bin 0\n"},
        {"start sectors that do not rise", "2\n1 45000 4 2352 track01.bin 0\n2 45000 4 2352 track02.bin 0\n"},
        {"a start past a GD-ROM's end", "1\n1 549150 4 2352 track01.bin 0\n"},
        {"an absurd start", "1\n1 999999999999 4 2352 track01.bin 0\n"},
        {"a negative start", "1\n1 -1 4 2352 track01.bin 0\n"},
        {"a missing file", "1\n1 0 4 2352 track09.bin 0\n"},
        {"a name with a folder", "1\n1 0 4 2352 ../d/track01.bin 0\n"},
        {"a name with a Windows folder", "1\n1 0 4 2352 d\\track01.bin 0\n"},
        {"a quote left open", "1\n1 0 4 2352 \"track01.bin 0\n"},
        {"a quote inside a bare name", "1\n1 0 4 2352 track\"01.bin 0\n"},
        {"a quote closed inside a field", "1\n1 0 4 2352 \"track01\".bin 0\n"},
        {"an empty quoted name", "1\n1 0 4 2352 \"\" 0\n"},
        {"no offset", "1\n1 0 4 2352 track01.bin\n"},
        {"a field too many", "1\n1 0 4 2352 track01.bin 0 0\n"},
        {"a NUL byte", "1\n1 0 4 2352 track01.bin 0\0\n"s},
        {"an overlong line", "1\n1 0 4 2352 track01.bin 0" + std::string(2000, ' ') + "\n"},
    };
    const test::TempFolder folder;
    test::writeBytes(folder / "track01.bin", std::string(20 * kCdRawSectorBytes, '\0'));
    test::writeBytes(folder / "track02.bin", std::string(20 * kCdRawSectorBytes, '\0'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the list is rewritten; the two track files stay the same through the loop. Each
        // list must be refused by the parser itself and must also leave a DiscImage closed,
        // without an exception.
        test::writeBytes(folder / "game.gdi", c.list);
        EXPECT_FALSE(parseGdiListFile((folder / "game.gdi").string()).has_value());
        const DiscImage image((folder / "game.gdi").string());
        EXPECT_FALSE(image.isOpen());
    }
    test::writeBytes(folder / "game.gdi", "2\n" + good1 + good2);
    EXPECT_TRUE(DiscImage((folder / "game.gdi").string()).isOpen()) << "the files alone make no list fail";
}

TEST(GdiList, TrackFilesAreFoundBesideTheListWithoutRegardToCase)
{
    const test::TempFolder folder;
    test::writeBytes(folder / "TRACK01.BIN", std::string(20 * kCdRawSectorBytes, '\0'));
    test::writeBytes(folder / "Game.gdi", "1\n1 0 4 2352 track01.bin 0\n");
    const auto table = parseGdiListFile((folder / "Game.gdi").string());
    ASSERT_TRUE(table.has_value());
    ASSERT_EQ(table->tracks.size(), 1u);
    // The table must carry the spelling found on disk, not the list's, so this comparison has
    // meaning even where the platform ignores case when it opens files.
    EXPECT_EQ(table->tracks[0].fileName, (folder / "TRACK01.BIN").string());
}

TEST(GdiList, TheHighDensityDataTrackIsTheFirstDataTrackFromSector45000)
{
    struct Case {
        const char* what;
        std::vector<std::pair<TrackKind, std::int64_t>> tracks;
        // A zero-based index into the table, empty when no data track starts at 45000 or later. In
        // the second case index 1 starts at 45000 but is audio, so index 2 is found, ahead of the
        // other data track at 50000.
        std::optional<std::int32_t> found;
    };
    const std::vector<Case> cases = {
        {"data, audio, data", {{TrackKind::Mode1, 0}, {TrackKind::Audio, 750}, {TrackKind::Mode1, 45000}}, 2},
        {"audio first in the high-density area",
         {{TrackKind::Mode1, 0}, {TrackKind::Audio, 45000}, {TrackKind::Mode1, 46000}, {TrackKind::Mode1, 50000}},
         2},
        {"low density only", {{TrackKind::Mode1, 0}, {TrackKind::Audio, 750}}, std::nullopt},
        {"a data track just below the area", {{TrackKind::Mode1, 44999}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrackTable table;
        for (const auto& [kind, start] : c.tracks) {
            TrackEntry entry;
            // Read before the push, the size is the entry's own index, so numbers run from 0 as
            // the indexes do.
            entry.number = static_cast<std::int32_t>(table.tracks.size());
            entry.kind = kind;
            entry.startLba = start;
            table.tracks.push_back(entry);
        }
        EXPECT_EQ(highDensityDataTrack(table), c.found);
    }
}

class GdRomImage : public testing::Test {
protected:
    void SetUp() override
    {
        if (!test::programOnPath("genisoimage")) GTEST_SKIP() << "genisoimage is not installed";
    }
};

TEST_F(GdRomImage, TheFileSystemIsReadFromTheHighDensityTrackAtItsDiscSectors)
{
    // These 30018 bytes fill 14 sectors of 2048 bytes and 1346 bytes of a fifteenth, so the
    // closing words come back only if the last, partly filled sector is read too.
    const std::string program = std::string(30000, 'p') + "end of the program";
    const std::string texture(5000, 't');
    const auto files =
        test::gdRomSetFiles("Game.gdi", {}, {"T-1234M", {{"1ST_READ.BIN", program}, {"0GDTEX.PVR", texture}}});
    ASSERT_TRUE(files.has_value());
    const test::TempFolder folder;
    for (const auto& [name, bytes] : *files) test::writeBytes(folder / name, bytes);

    auto image = std::make_unique<DiscImage>((folder / "Game.gdi").string());
    ASSERT_TRUE(image->isOpen());
    EXPECT_EQ(image->format(), DiscFormat::Gdi);
    EXPECT_EQ(image->trackCount(), 3);
    // Index 2 is the third track, and 45000 is the disc sector where the file system's area
    // starts.
    EXPECT_EQ(image->fileSystemPlace(), (FileSystemPlace{2, 45000}));
    // The boot area is the first sector's user data.
    std::vector<std::uint8_t> sector(kCdUserDataBytes);
    ASSERT_TRUE(image->readSectors(2, sector, 0, 1, SectorView::UserData));
    EXPECT_EQ(std::string(sector.begin(), sector.begin() + 15), "SEGA SEGAKATANA");

    IsoFileSystem disc(std::move(image));
    ASSERT_TRUE(disc.isOpen());
    const std::int32_t loaded = disc.loadFile("1st_read.bin");
    ASSERT_GE(loaded, 0);
    // The loaded buffer can be longer than the file, so it is cut to the recorded length before
    // the comparison.
    const auto data = disc.loadedData(loaded).first(static_cast<size_t>(disc.loadedLength(loaded)));
    EXPECT_EQ(std::string(data.begin(), data.end()), program);
    // The recorded sector numbers are the disc's, past the area's start.
    for (const IsoFileEntry& file : disc.files()) EXPECT_GT(file.extent, 45000u) << file.path;
}

}  // namespace
}  // namespace bq
