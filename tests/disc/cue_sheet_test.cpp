/*
 * Checks how a cue sheet becomes a track table: where each track lies in its data file, its disc
 * address, its length, and which sheets are refused. Most tests hand parseCueSheet the sheet text,
 * the sheet's path and an in-memory lookup from path to file size, so no data file has to exist.
 * The tests on disk go through parseCueSheetFile or diskFileLookup with a temporary folder
 * instead. The corpus test compares the table with cd-info's own reading and is skipped where the
 * corpus or that program is absent.
 */
#include "disc/cue_sheet.h"

#include "disc/cd_sector.h"
#include "disc/data_file_lookup.h"
#include "disc/disc_test_support.h"
#include "support/file_bytes.h"
#include "support/rom_builder.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace bq {
namespace {

using test::ExpectedTrack;
using test::tableLookup;
using test::tracksOf;

// 700 MiB, or 734003200 bytes: larger than the highest offset expected in a file of this size,
// 92512800, so no track placed in it starts past the end.
constexpr std::uint64_t kBigFile = 700ull * 1024 * 1024;

// Tracks stand one second, 75 sectors, apart: track 1 at 00:01:00, track 60 at 01:00:00, track 99
// at 01:39:00. Minutes and seconds are split so that the seconds field stays below 60.
std::string numberedTracks(int count)
{
    std::string sheet = "FILE \"game.bin\" BINARY\n";
    for (int i = 1; i <= count; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\n    INDEX 01 %02d:%02d:00\n", i, i / 60, i % 60);
        sheet += line;
    }
    return sheet;
}

TEST(CueSheetTracks, PlacesEachTrackInItsDataFile)
{
    struct Case {
        const char* what;
        std::string sheet;
        std::vector<ExpectedTrack> tracks;
    };
    const std::string bin = "/discs/game.bin";
    // The values of a track are file, kind, sector size, byte offset and disc address, the last
    // two taken at INDEX 01. In the first case 10:00:00 is 45000 sectors of 2048, 92160000 bytes,
    // and the 150 sectors from INDEX 00 to INDEX 01 count as 2352 each, 352800 more: offset
    // 92512800, address 45150. A PREGAP is not in the file: 00:10:00 stays at sector 750 of the
    // file but gets address 750 + 150 = 900, and track 3 carries the same 150, giving 1650.
    const std::vector<Case> cases = {
        {"a mode-1/2048 track is stored shorter, the stretch before the audio track at 2352",
         "FILE \"game.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
         "  TRACK 02 AUDIO\n    INDEX 00 10:00:00\n    INDEX 01 10:02:00\n",
         {{bin, TrackKind::Mode1, kCdUserDataBytes, 0, 0},
          {bin, TrackKind::Audio, kCdRawSectorBytes, 92512800, 45150}}},
        {"lower-case commands and types",
         "file game.bin binary\n  track 01 mode2/2352\n    index 01 00:00:00\n"
         "  track 02 cdi/2336\n    index 01 00:01:00\n",
         {{bin, TrackKind::Mode2, kCdRawSectorBytes, 0, 0},
          {bin, TrackKind::Mode2, kCdMode2SectorBytes, 75 * kCdRawSectorBytes, 75}}},
        {"a PREGAP moves the track's address but no offset",
         "FILE game.bin BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
         "  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:10:00\n"
         "  TRACK 03 AUDIO\n    INDEX 01 00:20:00\n",
         {{bin, TrackKind::Mode1, kCdRawSectorBytes, 0, 0},
          {bin, TrackKind::Audio, kCdRawSectorBytes, 750 * kCdRawSectorBytes, 900},
          {bin, TrackKind::Audio, kCdRawSectorBytes, 1500 * kCdRawSectorBytes, 1650}}},
        {"one file per track: each offset is its INDEX 01 time at 2352, addresses run on",
         "FILE \"Game (Track 1).bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n"
         "FILE \"Game (Track 2).bin\" BINARY\r\n  TRACK 02 AUDIO\r\n    INDEX 00 00:00:00\r\n    INDEX 01 00:02:00\r\n",
         {{"/discs/Game (Track 1).bin", TrackKind::Mode2, kCdRawSectorBytes, 0, 0},
          {"/discs/Game (Track 2).bin", TrackKind::Audio, kCdRawSectorBytes, 150 * kCdRawSectorBytes, 1000 + 150}}},
        {"CD+G sectors are longer than 2352, so later offsets grow",
         "FILE game.bin BINARY\n  TRACK 01 CDG\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:01:00\n",
         {{bin, TrackKind::Audio, kCdRawSubchannelSectorBytes, 0, 0},
          {bin, TrackKind::Audio, kCdRawSectorBytes, 75 * kCdRawSubchannelSectorBytes, 75}}},
        {"TRACK lines before the first FILE are ignored, as are unknown commands",
         "REM x\nTRACK 07 WHATEVER\nINDEX 01 xx\nCATALOG 0000000000000\nFILE game.bin BINARY\n"
         "  TRACK 01 MODE1/2048\n  FLAGS DCP\n  POSTGAP 00:02:00\n    INDEX 01 00:00:00\n",
         {{bin, TrackKind::Mode1, kCdUserDataBytes, 0, 0}}},
    };
    // The size of a file matters beyond its own tracks: Track 1 holds 1000 sectors, so addresses
    // in the next file start at 1000 and its INDEX 01 at 00:02:00 gets 1150.
    const auto lookup = tableLookup({{bin, kBigFile},
                                     {"/discs/Game (Track 1).bin", 1000 * kCdRawSectorBytes},
                                     {"/discs/Game (Track 2).bin", 5000 * kCdRawSectorBytes}});
    for (const Case& c : cases) {
        const auto table = parseCueSheet(c.sheet, "/discs/game.cue", lookup);
        ASSERT_TRUE(table) << c.what;
        EXPECT_EQ(table->controlPath, "/discs/game.cue") << c.what;
        EXPECT_EQ(tracksOf(*table), c.tracks) << c.what;
    }
}

TEST(CueSheetTracks, LengthsRunToTheNextTrackOrTheFileEnd)
{
    const std::string sheet =
        "FILE a.bin BINARY\n TRACK 01 MODE1/2048\n  INDEX 01 00:00:00\n TRACK 02 AUDIO\n  INDEX 00 00:10:00\n"
        "  INDEX 01 00:12:00\nFILE b.bin BINARY\n TRACK 03 AUDIO\n  INDEX 01 00:00:00\n";
    // a.bin: 750 sectors of 2048, 150 of gap and 100 of audio at 2352.
    const std::uint64_t aSize = 750 * kCdUserDataBytes + 250 * kCdRawSectorBytes;
    const auto table =
        parseCueSheet(sheet, "/d/x.cue", tableLookup({{"/d/a.bin", aSize}, {"/d/b.bin", 40 * kCdRawSectorBytes}}));
    ASSERT_TRUE(table);
    ASSERT_EQ(table->tracks.size(), 3u);
    // Track 1 ends where INDEX 00 of track 2 stands, 10 s or 750 sectors, not at INDEX 01 at 900.
    // The 150 sectors of gap belong to neither length.
    EXPECT_EQ(table->tracks[0].length, 750);
    // No track follows in a.bin, so the file size decides: 2124000 bytes less the track's offset
    // of 1888800 leave 235200, which is 100 sectors of 2352.
    EXPECT_EQ(table->tracks[1].length, 100);
    EXPECT_EQ(table->tracks[2].startLba, 900 + 100);
    EXPECT_EQ(table->tracks[2].length, 40);
}

TEST(CueSheetTracks, TheTableHoldsNinetyNineTracks)
{
    const auto lookup = tableLookup({{"/d/game.bin", kBigFile}});
    const auto full = parseCueSheet(numberedTracks(99), "/d/game.cue", lookup);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->tracks.size(), kMaxTracks);
    // The table numbers tracks from 0, so TRACK 99 is 98.
    EXPECT_EQ(full->tracks.back().number, 98);
    // One track too many fails the whole sheet; the table is not cut down to the first 99.
    EXPECT_FALSE(parseCueSheet(numberedTracks(100), "/d/game.cue", lookup));
}

TEST(CueSheetTracks, RefusesWhatCannotBePlaced)
{
    const std::string track1 = "  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"a WAVE file", "FILE x.wav WAVE\n" + track1},
        {"a MOTOROLA file", "FILE game.bin MOTOROLA\n" + track1},
        {"a data file that is nowhere", "FILE other.bin BINARY\n" + track1},
        {"TRACK 02 first", "FILE game.bin BINARY\n  TRACK 02 AUDIO\n"},
        {"a track number repeated", "FILE game.bin BINARY\n" + track1 + "  TRACK 01 AUDIO\n"},
        {"an unknown track type", "FILE game.bin BINARY\n  TRACK 01 MODE3_FORM1\n"},
        {"FILE without its type", "FILE game.bin\n" + track1},
        {"TRACK without its type", "FILE game.bin BINARY\n  TRACK 01\n"},
        {"INDEX without its time", "FILE game.bin BINARY\n  TRACK 01 AUDIO\n  INDEX 01\n"},
        {"PREGAP without its time", "FILE game.bin BINARY\n  TRACK 01 AUDIO\n  PREGAP\n"},
        {"a time of two fields", "FILE game.bin BINARY\n  TRACK 01 AUDIO\n  INDEX 01 00:00\n"},
        {"an index that runs back before the file", "FILE game.bin BINARY\n  TRACK 01 AUDIO\n  INDEX 01 -1:00:00\n"},
        {"an empty file name", "FILE \"\" BINARY\n" + track1},
    };
    // x.wav is present so that its case is refused for the WAVE type and not for a missing file;
    // other.bin is left out because its absence is the case.
    const auto lookup = tableLookup({{"/d/game.bin", kBigFile}, {"/d/x.wav", kBigFile}});
    for (const auto& [what, sheet] : cases) EXPECT_FALSE(parseCueSheet(sheet, "/d/game.cue", lookup)) << what;
}

TEST(CueSheetTracks, ASheetWithoutTracksHasNone)
{
    const auto lookup = tableLookup({{"/d/game.bin", kBigFile}});
    // These parse to an empty table instead of failing: a FILE line alone, bytes that are no text,
    // nothing at all, and a comment. The explicit length of 6 is needed because the string starts
    // with a NUL, at which a constructor taking a plain C string would stop.
    for (const std::string& sheet : {std::string("FILE game.bin BINARY\n"), std::string("\x00\x01\xff\xfe\n\x7f", 6),
                                     std::string(), std::string("REM only\r\n")}) {
        const auto table = parseCueSheet(sheet, "/d/game.cue", lookup);
        ASSERT_TRUE(table);
        EXPECT_TRUE(table->tracks.empty());
    }
}

TEST(CueSheetLines, LongLinesAreReadInPiecesOf510Bytes)
{
    // The REM fills the first piece; the second begins with FILE and is read as a command.
    const std::string sheet =
        "REM " + std::string(506, 'x') + "FILE game.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
    const auto table = parseCueSheet(sheet, "/d/game.cue", tableLookup({{"/d/game.bin", kBigFile}}));
    ASSERT_TRUE(table);
    // "REM " and 506 bytes make exactly 510, so the cut falls just before FILE. The one track
    // shows that the second piece was obeyed, since a TRACK line before the first FILE is ignored.
    EXPECT_EQ(table->tracks.size(), 1u);
    // One byte more and the second piece reads "xFILE", which is no command.
    const std::string inside = "REM " + std::string(507, 'x') + "FILE game.bin BINARY\nTRACK 01 AUDIO\n";
    const auto none = parseCueSheet(inside, "/d/game.cue", tableLookup({{"/d/game.bin", kBigFile}}));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->tracks.empty());
}

TEST(CueSheetFiles, DataFilesAreFoundBesideTheSheet)
{
    struct Case {
        const char* what;
        std::string sheetPath;
        std::string name;  // as written on the FILE line, quoted
        std::vector<std::string> present;
        std::string found;  // empty: refused
    };
    // The expected results give an order: the name as written, taken from the sheet's folder
    // unless it is absolute, comes first, and its last component beside the sheet second.
    // Backslashes separate like slashes, but a leading one does not mean the root: \disc.bin takes
    // /discs/disc.bin although /disc.bin is there. Some cases also list a file that must not be
    // chosen, to catch a wrong order.
    const std::vector<Case> cases = {
        {"a plain name", "/discs/g.cue", "game.bin", {"/discs/game.bin"}, "/discs/game.bin"},
        {"never against the working directory", "/discs/g.cue", "game.bin", {"game.bin"}, ""},
        {"a sheet given without folder looks beside itself", "g.cue", "game.bin", {"game.bin"}, "game.bin"},
        {"a subfolder of the sheet's",
         "/discs/g.cue",
         "sub/game.bin",
         {"/discs/sub/game.bin", "/discs/game.bin"},
         "/discs/sub/game.bin"},
        {"a forward-slash name not there: its last component",
         "/discs/g.cue",
         "a/b/disc.bin",
         {"/discs/disc.bin"},
         "/discs/disc.bin"},
        {"an absolute name that is there",
         "/discs/g.cue",
         "/other/disc.bin",
         {"/other/disc.bin", "/discs/disc.bin"},
         "/other/disc.bin"},
        {"an absolute name that is not there",
         "/discs/g.cue",
         "/other/disc.bin",
         {"/discs/disc.bin"},
         "/discs/disc.bin"},
        {"a Windows path: its last component",
         "/discs/g.cue",
         "C:\\Games\\Disc\\disc.bin",
         {"/discs/disc.bin"},
         "/discs/disc.bin"},
        {"a Windows path from the root",
         "/discs/g.cue",
         "\\disc.bin",
         {"/disc.bin", "/discs/disc.bin"},
         "/discs/disc.bin"},
        {"a Windows subfolder of the sheet's",
         "/discs/g.cue",
         "data\\disc.bin",
         {"/discs/data/disc.bin"},
         "/discs/data/disc.bin"},
        {"a Windows subfolder that is not there",
         "/discs/g.cue",
         "data\\disc.bin",
         {"/discs/disc.bin"},
         "/discs/disc.bin"},
        {"a name with spaces and parentheses",
         "/discs/g.cue",
         "My Game (Disc 1) [!].bin",
         {"/discs/My Game (Disc 1) [!].bin"},
         "/discs/My Game (Disc 1) [!].bin"},
        {"nowhere", "/discs/g.cue", "C:\\Games\\disc.bin", {"/discs/game.bin"}, ""},
    };
    for (const Case& c : cases) {
        std::map<std::string, std::uint64_t> files;
        for (const std::string& path : c.present) files[path] = kCdRawSectorBytes;
        const std::string sheet = "FILE \"" + c.name + "\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n";
        const auto table = parseCueSheet(sheet, c.sheetPath, tableLookup(files));
        if (c.found.empty()) {
            EXPECT_FALSE(table) << c.what;
            continue;
        }
        ASSERT_TRUE(table) << c.what;
        ASSERT_EQ(table->tracks.size(), 1u) << c.what;
        EXPECT_EQ(table->tracks[0].fileName, c.found) << c.what;
    }
}

TEST(CueSheetFiles, ACp932SheetNamesItsFileInUtf8)
{
    // ソフト.bin in CP932; its second bytes 0x5C are no separators.
    const std::string sheet =
        "FILE \"\x83\x5C\x83\x74\x83\x67.bin\" BINARY\r\nTRACK 01 MODE1/2352\r\nINDEX 01 00:00:00\r\n";
    // The lookup is keyed by the UTF-8 name, so the sheet must be decoded before its name is split
    // at backslashes. Split first, the bytes would break after 0x83 0x5C and the last component
    // would lose ソ.
    const auto table = parseCueSheet(sheet, "/d/g.cue", tableLookup({{"/d/ソフト.bin", kCdRawSectorBytes}}));
    ASSERT_TRUE(table);
    ASSERT_EQ(table->tracks.size(), 1u);
    EXPECT_EQ(table->tracks[0].fileName, "/d/ソフト.bin");
}

// The file layer: the sheet and its data files on disk, read from another working directory.
TEST(CueSheetFiles, ASheetOnDiskFindsItsFilesBesideIt)
{
    test::TempFolder folder;
    std::filesystem::create_directory(folder / "disc");
    test::writeBytes(folder / "disc" / "game.bin", std::string(300 * kCdRawSectorBytes, '\0'));
    test::writeBytes(folder / "disc" / "game.cue",
                     "FILE \"D:\\rips\\game.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n"
                     "  TRACK 02 AUDIO\r\n    INDEX 00 00:02:00\r\n    INDEX 01 00:04:00\r\n");
    // A file of that name in the working directory must not be taken instead.
    test::writeBytes(folder / "game.bin", "decoy");
    // The working directory belongs to the whole process, so it is put back straight after the two
    // reads and before the first ASSERT, which on failure would leave the function and keep later
    // tests in the temporary folder.
    const auto oldDirectory = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    const auto table = parseCueSheetFile((folder / "disc" / "game.cue").string());
    const auto relative = parseCueSheetFile("disc/game.cue");
    std::filesystem::current_path(oldDirectory);

    ASSERT_TRUE(table);
    const std::string bin = (folder / "disc" / "game.bin").string();
    EXPECT_EQ(tracksOf(*table),
              (std::vector<ExpectedTrack>{{bin, TrackKind::Mode2, kCdRawSectorBytes, 0, 0},
                                          {bin, TrackKind::Audio, kCdRawSectorBytes, 300 * kCdRawSectorBytes, 300}}));
    // Track 2 starts at 00:04:00, sector 300, which is exactly where the 300-sector file ends: it
    // is kept with length 0, not refused.
    EXPECT_EQ(table->tracks[1].length, 0);
    ASSERT_TRUE(relative);
    ASSERT_EQ(relative->tracks.size(), 2u);
    // The name is built from the sheet's path as given, so a relative sheet yields a relative file
    // name that holds for the working directory of that call.
    EXPECT_EQ(relative->tracks[0].fileName, "disc/game.bin");

    EXPECT_FALSE(parseCueSheetFile((folder / "missing.cue").string()));
    EXPECT_FALSE(parseCueSheetFile(folder.path().string())) << "a folder is no sheet";
}

TEST(DiskFileLookup, ANameInAnotherCaseIsTheFirstFileOfItInNameOrder)
{
    test::TempFolder folder;
    // Track.BIN and track.bin can be two files just on a case-sensitive file system, which this
    // test needs. Each file holds its own name, so its size is known from the name: 8 bytes for
    // game.bin, 9 for Track.BIN.
    for (const char* name : {"game.bin", "Track.BIN", "track.bin", "other.bin"}) test::writeBytes(folder / name, name);
    std::filesystem::create_directory(folder / "FOLDER.BIN");
    std::filesystem::create_directory(folder / "sub");
    test::writeBytes(folder / "sub" / "x.bin", "x.bin");
    struct Case {
        std::string asked;
        std::optional<std::string> found;  // the name in the folder
    };
    // An exact name wins, so track.bin is not answered with Track.BIN. TRACK.bin fits both, and
    // Track.BIN comes first because T (0x54) sorts before t (0x74). Case is disregarded in the
    // file name alone: sub/X.BIN is found, SUB/x.bin is not.
    const std::vector<Case> cases = {
        {"game.bin", "game.bin"},    {"GAME.BIN", "game.bin"},     {"track.bin", "track.bin"},
        {"TRACK.bin", "Track.BIN"},  {"folder.bin", std::nullopt}, {"missing.bin", std::nullopt},
        {"SUB/x.bin", std::nullopt}, {"sub/X.BIN", "sub/x.bin"},
    };
    // One lookup for every case, as one sheet uses it, each asked twice.
    const DataFileLookup lookup = diskFileLookup();
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.asked);
            const auto found = lookup((folder / c.asked).string());
            ASSERT_EQ(found.has_value(), c.found.has_value());
            if (!found) continue;
            EXPECT_EQ(found->path, (folder / *c.found).string());
            EXPECT_EQ(found->size, std::filesystem::path(*c.found).filename().string().size());
        }
    }
}

// Real sheets, checked against what libcdio's cd-info reads from the same image.

struct CdInfoTrack {
    int number;
    // Counted from 0 at the time 00:02:00, as in the sample line below, so it can be compared with
    // startLba unchanged.
    std::int64_t lsn;
    std::string type;  // audio, data or XA
};
struct CdInfoDisc {
    std::vector<CdInfoTrack> tracks;
    // Address of the first sector after the last track, which for a sheet with one file of equal
    // sectors is the number of sectors in it.
    std::int64_t leadOut = 0;
};

// cd-info's track list; none when it does not read the sheet.
std::optional<CdInfoDisc> cdInfo(const std::filesystem::path& sheet)
{
    // An absent program gives nullopt just as an unreadable sheet does; the corpus test checks for
    // the program beforehand, so there nullopt means the sheet was not read.
    const auto program = test::programOnPath("cd-info");
    if (!program) return std::nullopt;
    // Run without a shell, so that no path can be taken for a command.
    const std::string output =
        test::runProgram(*program, sheet.parent_path(),
                         {"--no-device-info", "--no-disc-mode", "--no-cddb", "-A", "-q", "--cue-file", sheet.string()})
            .out;
    // "  1: 00:02:00  000000 audio  false ..." and "170: 00:06:02  000302 leadout ..."
    static const std::regex line(R"(^\s*(\d+): \d\d:\d\d:\d\d\s+(\d+) (\w+))");
    CdInfoDisc disc;
    // A flag of its own, because the default leadOut of 0 does not tell a missing lead-out line
    // from one that says 0. Output without that line counts as a sheet not read, even if tracks
    // were listed.
    bool leadOutSeen = false;
    std::stringstream lines(output);
    for (std::string text; std::getline(lines, text);) {
        std::smatch match;
        if (!std::regex_search(text, match, line)) continue;
        if (match[3] == "leadout") {
            // stoll reads base 10 here, so the leading zeros do no harm: 000302 gives 302.
            disc.leadOut = std::stoll(match[2]);
            leadOutSeen = true;
        } else {
            disc.tracks.push_back({std::stoi(match[1]), std::stoll(match[2]), match[3]});
        }
    }
    if (!leadOutSeen) return std::nullopt;
    return disc;
}

TrackKind kindOfCdInfoType(const std::string& type)
{
    if (type == "audio") return TrackKind::Audio;
    if (type == "data") return TrackKind::Mode1;
    if (type == "XA") return TrackKind::Mode2;
    return TrackKind::None;
}

TEST(CueSheetCorpus, RealSheetsReadAsCdInfoReadsThem)
{
    const std::filesystem::path corpus = BARROWQUINT_CORPUS_DIR;
    if (!std::filesystem::is_directory(corpus / "cue_bin" / "libcdio")) GTEST_SKIP() << "no corpus at " << corpus;
    if (!test::programOnPath("cd-info")) GTEST_SKIP() << "cd-info (libcdio-utils) is not installed";

    struct Case {
        const char* sheet;
        bool opens;
        const char* why;
    };
    // The opens field states what parseCueSheetFile does, not what cd-info does. A sheet may open
    // here and still be refused there, as with the bad time and the bad catalog checked after the
    // loop.
    const std::vector<Case> cases = {
        {"psx/GTETest/image.cue", true, "one mode-2 track"},
        {"cue_bin/libcdio/cdda.cue", true, "names CDDA.BIN: cdda.bin is found without regard to case"},
        {"cue_bin/libcdio/isofs-m1.cue", true, "names ISOFS-M1.BIN: found as isofs-m1.bin"},
        {"cue_bin/libcdio/cdda_4_5.cue", false, "its first track is TRACK 04"},
        {"cue_bin/libcdio/p1.cue", false, "BOING.BIN is not there"},
        {"cue_bin/libcdio/bad-mode1.cue", false, "MODE3_FORM1 is no track type"},
        {"cue_bin/libcdio/bad-cat1.cue", true, "CATALOG without a number is ignored like any CATALOG"},
        {"cue_bin/libcdio/bad-msf-1.cue", true, "00:00:100 reads as frame 10, two digits a field"},
    };
    int compared = 0;
    for (const Case& c : cases) {
        const std::filesystem::path sheet = corpus / c.sheet;
        ASSERT_TRUE(std::filesystem::exists(sheet)) << sheet;
        const auto table = parseCueSheetFile(sheet.string());
        ASSERT_EQ(table.has_value(), c.opens) << c.sheet << ": " << c.why;
        const auto reference = cdInfo(sheet);
        // A sheet that either reader refuses has nothing to compare; whether it should open here
        // was settled by the ASSERT above.
        if (!table || !reference) continue;
        ++compared;
        ASSERT_EQ(table->tracks.size(), reference->tracks.size()) << c.sheet;
        // One data file of equal sectors: its size over the lead-out address is the sector size.
        // The table names the file as it exists, whatever case the sheet wrote.
        ASSERT_TRUE(std::filesystem::is_regular_file(table->tracks[0].fileName)) << table->tracks[0].fileName;
        const std::uint64_t fileSize = std::filesystem::file_size(table->tracks[0].fileName);
        // Guards the remainder and the division below against zero. A 710304-byte file with
        // lead-out 302, for instance, has sectors of 2352 bytes and no remainder.
        ASSERT_GT(reference->leadOut, 0) << c.sheet;
        ASSERT_EQ(fileSize % reference->leadOut, 0u) << c.sheet;
        const std::uint64_t sectorSize = fileSize / reference->leadOut;
        for (size_t i = 0; i < table->tracks.size(); ++i) {
            const TrackEntry& track = table->tracks[i];
            const CdInfoTrack& expected = reference->tracks[i];
            EXPECT_EQ(track.number + 1, expected.number) << c.sheet;
            EXPECT_EQ(track.kind, kindOfCdInfoType(expected.type)) << c.sheet << " track " << expected.number;
            EXPECT_EQ(track.sectorSize, sectorSize) << c.sheet << " track " << expected.number;
            EXPECT_EQ(track.dataOffset, static_cast<std::uint64_t>(expected.lsn) * sectorSize) << c.sheet;
            EXPECT_EQ(track.startLba, expected.lsn) << c.sheet;
        }
    }
    // Without this a cd-info that reads no sheet would let the loop pass with nothing compared.
    EXPECT_GE(compared, 3) << "cd-info read fewer of the sheets than it did when this test was written";

    // What the sheets cd-info refuses give here.
    const auto badTime = parseCueSheetFile((corpus / "cue_bin/libcdio/bad-msf-1.cue").string());
    ASSERT_TRUE(badTime);
    ASSERT_EQ(badTime->tracks.size(), 1u);
    // Of the frame field 100 the first two digits count: 10 sectors of 2352, offset 23520.
    EXPECT_EQ(badTime->tracks[0].dataOffset, 10u * kCdRawSectorBytes);
    const auto noCatalog = parseCueSheetFile((corpus / "cue_bin/libcdio/bad-cat1.cue").string());
    ASSERT_TRUE(noCatalog);
    EXPECT_EQ(tracksOf(*noCatalog), (std::vector<ExpectedTrack>{{(corpus / "cue_bin/libcdio/cdda.bin").string(),
                                                                 TrackKind::Audio, kCdRawSectorBytes, 0, 0}}));
}

}  // namespace
}  // namespace bq
