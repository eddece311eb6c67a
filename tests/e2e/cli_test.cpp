// The rename command end to end: the real program over folders of generated images, its
// renames, log, lists and batch file checked on disk.

#include "e2e/cli_fixture.h"
#include "support/archive_builder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace bq {
namespace {

using test::CliTest;
using test::crlfLines;
using test::databaseLine;
using test::modificationTime;
using test::readBytes;
using test::renameSummary;
using test::setModificationTime;
using test::Tree;
using test::treeOf;
using test::writeBytes;
using test::writeTree;
namespace cp932 = test::cp932;

// --- Each machine ---------------------------------------------------------------------------

using RenameMachines = CliTest;

// Each row starts from emptied folders, runs the real program on one machine's files and compares
// the whole image folder afterwards, so a file left behind, an extra file or changed bytes all
// fail the row.
TEST_F(RenameMachines, EachCartridgeMachineRenamesItsWholeSetAfterTheTitle)
{
    // before and after are complete pictures of the image folder, keyed by relative path. The file
    // bytes appear in both, so a rename that altered the contents would show up as well as one
    // that chose a wrong name.
    struct Case {
        std::string machine;  // the -m argument
        Tree before;
        std::string id;            // what the reader must find in the image
        // Differs from the -m argument where the database files a machine under another code: the
        // SFC row expects its line under SNES and the FC row under NES.
        std::string databaseCode;  // the machine column of the database
        std::string title;         // CP932
        std::vector<std::string> options;
        Tree after;
    };
    const std::string gba = test::gbaImage("HEROQUEST", "AHQJ", "01");
    const std::string save = test::noiseBytes(8192, 7);
    const std::string n64 = test::n64V64Image("NSRJ");
    // The checksum-identified images come from their builder together with the identifier they
    // must yield, so the rows below use sfc.id and the like instead of spelling out a value.
    const test::CrcImage sfc = test::sfcSmcImage(1);
    const test::CrcImage fc = test::fcNesImage(2);
    const std::string fds = test::fdsImage("KGM");
    const test::CrcImage ws = test::wsImage(3);
    const test::CrcImage m1 = test::neoGeoRom(4);
    const test::CrcImage p1 = test::neoGeoRom(5, 4096);
    // The p1 entry goes in ahead of the m1 entry, and the row below registers only m1.id. A reader
    // that simply took the archive's first entry would find nothing in the database and leave
    // 201.zip under its old name. The archive is built in root(), outside the image folder, so it
    // is not itself scanned.
    test::writeArchive(root() / "neogeo.zip", test::ArchiveFormat::Zip,
                       {test::fileItem("201-p1.bin", p1.bytes), test::fileItem("201-m1.bin", m1.bytes)});
    const std::string zip = readBytes(root() / "neogeo.zip");

    const std::vector<Case> cases = {
        // The save file shares the base name, so it goes with the image.
        {"GBA",
         {{"X.gba", gba}, {"X.sav", save}},
         "AHQJ",
         "GBA",
         "Hero Quest",
         {},
         {{"Hero Quest.gba", gba}, {"Hero Quest.sav", save}}},
        {"N64", {{"game.v64", n64}}, "NSRJ", "N64", "Sky Racer", {}, {{"Sky Racer.v64", n64}}},
        {"SFC", {{"game.smc", sfc.bytes}}, sfc.id, "SNES", "Star Fleet", {}, {{"Star Fleet.smc", sfc.bytes}}},
        {"FC", {{"game.nes", fc.bytes}}, fc.id, "NES", "Tiny Knight", {}, {{"Tiny Knight.nes", fc.bytes}}},
        // A CP932 title becomes a UTF-8 file name.
        {"FDS", {{"disk.fds", fds}}, "KGM", "FDS", cp932::kGetsumen, {}, {{"月面.fds", fds}}},
        {"WS", {{"game.ws", ws.bytes}}, ws.id, "WS", "Swan Song", {}, {{"Swan Song.ws", ws.bytes}}},
        // The archive is renamed as a whole and its contents stay as they were.
        {"NEOGEO", {{"201.zip", zip}}, m1.id, "NEOGEO", "Metal Fist", {"--archives"}, {{"Metal Fist.zip", zip}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        // The previous row's renamed image would otherwise be scanned again and counted, and its
        // log and lists in the start folder would carry over.
        resetFolders();
        writeTree(images(), c.before);
        // The same identifier under another machine code comes first: only the machine's own
        // line may name the image (SFC and FC are filed as SNES and NES).
        const std::string decoyCode = c.databaseCode == "SNES" ? "SFC" : c.databaseCode == "NES" ? "FC" : "PS";
        // In the GBA row the decoy is filed under PS, in the SFC row under SFC itself. A lookup by
        // identifier alone would stop at the first line and produce a file named "Wrong Machine",
        // which the tree comparison rejects.
        const std::string database = writeDatabase(
            {databaseLine(c.id, "Wrong Machine", decoyCode), databaseLine(c.id, c.title, c.databaseCode)});

        const test::ProgramResult result = runRename(c.machine, database, c.options);

        EXPECT_EQ(result.exitStatus, 0) << result.err;
        // The summary counts sets, not files: the GBA row moves both an image and its save, yet
        // must print "Files:1 Renamed:1 Unchanged:0 Failed:0".
        EXPECT_NE(result.out.find(renameSummary({.renamed = 1})), std::string::npos) << result.out;
        EXPECT_EQ(treeOf(images()), c.after);
    }
}

// Covers the case without --archives, where the ROM files lie directly in the folder. Recognising
// the game and renaming its files are separate here: the title is found and logged, but the files
// keep their names.
TEST_F(RenameMachines, LooseNeoGeoFilesAreIdentifiedByTheM1FileAndNeverRenamed)
{
    const test::CrcImage m1 = test::neoGeoRom(11);
    const test::CrcImage p1 = test::neoGeoRom(12);
    const Tree before = {{"202-m1.bin", m1.bytes}, {"202-p1.bin", p1.bytes}};
    writeTree(images(), before);
    // The p1 checksum is registered on purpose. If it were unknown, a failure to identify that
    // file would prove nothing; with a title waiting for it, the failure shows that the checksum
    // alone is not enough.
    const std::string database =
        writeDatabase({databaseLine(m1.id, "Loose Game", "NEOGEO"), databaseLine(p1.id, "Program Rom", "NEOGEO")});

    const test::ProgramResult result = runRename("NEOGEO", database);

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(treeOf(images()), before);
    // The m1 file is found by its checksum; the p1 file, though known, is no m1 file.
    const std::string folder = imagesInCp932();
    // Each set adds two lines, a start line with its path without extension and an outcome line.
    // The m1 set is logged as unchanged although its title "Loose Game" differs from its file
    // name.
    EXPECT_EQ(startFile("log.txt"), crlfLines({cp932::kRenameStart + folder + "/202-m1",
                                               cp932::kUnchangedId + m1.id + cp932::kFileTitle + "Loose Game",
                                               cp932::kRenameStart + folder + "/202-p1", cp932::kIdFailed}));
}

// --- The first known identifier -------------------------------------------------------------

using GbaIdentifiers = CliTest;

// One image offers three identifiers, ZZZJ, ZZZJ01 and POCKETHEROES, and only the database changes
// from row to row. In the first row ZZZJ01 stands on the earlier line but ZZZJ must win, so the
// order in which the reader offers identifiers decides, not the order of the database lines.
TEST_F(GbaIdentifiers, TheFirstIdentifierTheDatabaseKnowsNamesTheImage)
{
    struct Case {
        const char* name;
        std::vector<std::string> database;
        // Holds no value in the row where the image must stay unidentified; the checks on the log
        // then turn round and require that no success line is present.
        std::optional<std::string> id;  // the identifier that names it, if any
        // Without the extension. The row that finds no match gives the old base name "a", so the
        // same tree comparison serves it too.
        std::string newName;
    };
    // The reader offers the game code, the code with the maker code, and the internal title.
    const std::vector<Case> cases = {
        {"game code first",
         {databaseLine("ZZZJ01", "By Maker", "GBA"), databaseLine("ZZZJ", "By Code", "GBA")},
         "ZZZJ",
         "By Code"},
        {"game code unknown, code and maker known", {databaseLine("ZZZJ01", "By Maker", "GBA")}, "ZZZJ01", "By Maker"},
        {"only the internal title known",
         {databaseLine("POCKETHEROES", "By Title", "GBA")},
         "POCKETHEROES",
         "By Title"},
        {"none known", {databaseLine("QQQJ", "Other", "GBA")}, std::nullopt, "a"},
    };
    const std::string image = test::gbaImage("POCKETHEROES", "ZZZJ", "01");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetFolders();
        writeBytes(images() / "a.gba", image);

        const test::ProgramResult result = runRename("GBA", writeDatabase(c.database));

        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(treeOf(images()), (Tree{{c.newName + ".gba", image}}));
        const std::string log = startFile("log.txt");
        if (c.id) {
            EXPECT_NE(log.find(cp932::kSuccessId + *c.id + cp932::kFileTitle + c.newName + "\r\n"), std::string::npos);
            // The owned list must record the identifier that matched, and that one alone: when
            // only the title is known it holds POCKETHEROES, not the game code the image also
            // carries.
            EXPECT_EQ(startFile("log/HaveIDGBA.dat"), crlfLines({*c.id}));
        } else {
            EXPECT_EQ(log.find(cp932::kSuccessId), std::string::npos);
        }
    }
}

// --- The log ---------------------------------------------------------------------------------

using RenameLog = CliTest;

// The second run starts in the same folders without a reset, so it meets the log and the renamed
// image the first one left. Both the appending and the unchanged outcome depend on that.
TEST_F(RenameLog, LinesAreCp932WithCrLfAndASecondRunAppends)
{
    writeBytes(images() / "Alpha.gba", test::gbaImage("ALPHA", "AAAJ", "01"));
    // A file of no image type still counts as a set: it gets its own pair of log lines and is
    // counted under "No identifier".
    writeBytes(images() / "notes.txt", "not an image\n");
    const std::string database = writeDatabase({databaseLine("AAAJ", cp932::kDensetsu, "GBA")});
    const std::string folder = imagesInCp932();

    const test::ProgramResult first = runRename("GBA", database);
    // Stops here on failure, since the second half compares against the log and the file name that
    // this run should have produced.
    ASSERT_EQ(first.exitStatus, 0) << first.err;
    // A set that cannot be identified does not make the run fail: the exit status is 0 while the
    // summary reads "Files:2 Renamed:1 Unchanged:0 Failed:1".
    EXPECT_NE(first.out.find(renameSummary({.renamed = 1, .noId = 1})), std::string::npos) << first.out;
    const std::string firstLog = crlfLines({
        cp932::kRenameStart + folder + "/Alpha",
        cp932::kSuccessId + "AAAJ" + cp932::kFileTitle + cp932::kDensetsu,
        cp932::kRenameStart + folder + "/notes",
        cp932::kIdFailed,
    });
    EXPECT_EQ(startFile("log.txt"), firstLog);

    // The image now carries its title; "notes" sorts before it.
    const test::ProgramResult second = runRename("GBA", database);
    ASSERT_EQ(second.exitStatus, 0) << second.err;
    // The complete first log must stand unaltered in front of the new lines. The order of the two
    // sets does not hinge on an encoding: "n" is 0x6E, below the first byte of the title both in
    // CP932 (0x93) and in UTF-8 (0xE4).
    EXPECT_EQ(startFile("log.txt"), firstLog + crlfLines({
                                                   cp932::kRenameStart + folder + "/notes",
                                                   cp932::kIdFailed,
                                                   cp932::kRenameStart + folder + "/" + cp932::kDensetsu,
                                                   cp932::kUnchangedId + "AAAJ" + cp932::kFileTitle + cp932::kDensetsu,
                                               }));
    // The same title is CP932 bytes in the database and the log but UTF-8 in the file name on
    // disk.
    EXPECT_TRUE(std::filesystem::exists(images() / "伝説の剣.gba"));
    EXPECT_NE(second.out.find(renameSummary({.unchanged = 1, .noId = 1})), std::string::npos) << second.out;
}

// --- Owned and missing lists -------------------------------------------------------------------

class OwnedLists : public CliTest {
protected:
    // Five GBA identifiers on four lines (one line holds two), a comment and another
    // machine's line, neither of which counts.
    std::string database()
    {
        // The count of five comes from AAAJ, BBBJ, CCCJ, DDDJ and FFFJ; a space separates two
        // identifiers in one column. The last argument fills the third column, as in
        // "CCCJ,Charlie,Us,,,,,GBA,,", and the lists show it in brackets after the title: "Charlie
        // (Us)".
        return writeDatabase({
            ";GBA titles",
            databaseLine("AAAJ BBBJ", cp932::kDensetsu, "GBA", "", "Jp"),
            databaseLine("CCCJ", "Charlie", "GBA", "", "Us"),
            databaseLine("DDDJ", cp932::kGetsumen, "GBA", "", "Jp"),
            databaseLine("EEEJ", "Echo", "N64", "", "Eu"),
            databaseLine("FFFJ", "Foxtrot", "GBA", "", "Us"),
        });
    }

    // The file name carries the machine code and is UTF-8 on disk, while the text inside is CP932.
    // That is why the tests compare the contents with the byte strings of the fixture.
    std::string ownedList() const { return startFile("所持リスト(GBA).txt"); }
    std::string missingList() const { return startFile("未所持リスト(GBA).txt"); }
};

TEST_F(OwnedLists, HeadersCountTheDatabaseAndNamesAreSortedInCp932Order)
{
    // AAAJ is one of the two identifiers on its line. Owning it leaves BBBJ missing, so the two
    // images give 2 held and 3 missing (BBBJ, DDDJ, FFFJ), which add up to the 5 registered.
    writeBytes(images() / "a.gba", test::gbaImage("A", "AAAJ", "01"));
    writeBytes(images() / "c.gba", test::gbaImage("C", "CCCJ", "01"));

    const test::ProgramResult result = runRename("GBA", database());

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // The title with two identifiers is owned under one and missing under the other.
    // 月面 sorts before 伝説の剣 in CP932, after it in UTF-8.
    EXPECT_EQ(ownedList(), crlfLines({cp932::listHeader(5, 2), "Charlie (Us)", cp932::kDensetsu + " (Jp)"}));
    // The CP932 bytes give this order: "F" is 0x46, 月面 begins with 0x8C and 伝説の剣 with 0x93.
    EXPECT_EQ(missingList(), crlfLines({cp932::missingListHeader(5, 3), "Foxtrot (Us)", cp932::kGetsumen + " (Jp)",
                                        cp932::kDensetsu + " (Jp)"}));
}

// The owned identifiers persist in log/HaveIDGBA.dat under the start folder. Nothing may reset the
// folders between the two runs, or the second would begin with an empty record.
TEST_F(OwnedLists, OwnedIdentifiersAccumulateAcrossRunsSorted)
{
    const std::string titles = database();
    writeBytes(images() / "c.gba", test::gbaImage("C", "CCCJ", "01"));
    // This run also renames c.gba to Charlie.gba, which is therefore the name to remove before the
    // second run. If the image stayed, CCCJ would simply be found again and the test could not
    // show that it was remembered.
    ASSERT_EQ(runRename("GBA", titles).exitStatus, 0);
    EXPECT_EQ(startFile("log/HaveIDGBA.dat"), crlfLines({"CCCJ"}));

    // The second run sees only another image; the first run's identifier is kept.
    std::filesystem::remove(images() / "Charlie.gba");
    writeBytes(images() / "a.gba", test::gbaImage("A", "AAAJ", "01"));
    ASSERT_EQ(runRename("GBA", titles).exitStatus, 0);

    // CCCJ was recorded first, so a new identifier merely added at the end would give the opposite
    // order.
    EXPECT_EQ(startFile("log/HaveIDGBA.dat"), crlfLines({"AAAJ", "CCCJ"}));
    // The lists follow the accumulated record rather than the folder: Charlie is still listed as
    // owned although its image is gone, and the count is 2 after a run that saw one image.
    EXPECT_EQ(ownedList(), crlfLines({cp932::listHeader(5, 2), "Charlie (Us)", cp932::kDensetsu + " (Jp)"}));
    EXPECT_EQ(missingList(), crlfLines({cp932::missingListHeader(5, 3), "Foxtrot (Us)", cp932::kGetsumen + " (Jp)",
                                        cp932::kDensetsu + " (Jp)"}));
}

// --- Batch file ------------------------------------------------------------------------------

using BatchFile = CliTest;

// Both the old and the new name contain a percent sign and a space, so doubling and quoting are
// tested on each side of the line. The old name stands first, and ".*" takes the place of the
// extension.
TEST_F(BatchFile, ListsEachRenamedSetOnlyWhenAsked)
{
    struct Case {
        const char* name;
        std::vector<std::string> options;
        // No value means that the file must not exist at all; an empty batch file would fail the
        // row.
        std::optional<std::string> batch;
    };
    const std::vector<Case> cases = {
        // Percent signs are doubled so that cmd.exe keeps them; the unidentified file is absent.
        {"on", {"--batch"}, crlfLines({"\"Save 100%%.*\" \"" + cp932::kDensetsu + " 50%%.*\""})},
        {"off", {}, std::nullopt},
    };
    const std::string image = test::gbaImage("PERCENT", "PCTJ", "01");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetFolders();
        writeBytes(images() / "Save 100%.gba", image);
        writeBytes(images() / "notes.txt", "text");
        const std::string database = writeDatabase({databaseLine("PCTJ", cp932::kDensetsu + " 50%", "GBA")});

        const test::ProgramResult result = runRename("GBA", database, c.options);

        EXPECT_EQ(result.exitStatus, 0) << result.err;
        // The doubling belongs to the batch file alone: on disk the name keeps its single percent
        // sign.
        EXPECT_EQ(treeOf(images()), (Tree{{"伝説の剣 50%.gba", image}, {"notes.txt", "text"}}));
        if (c.batch) {
            EXPECT_EQ(startFile("RenameBatch.bat"), *c.batch);
        } else {
            EXPECT_FALSE(std::filesystem::exists(start() / "RenameBatch.bat"));
        }
    }
}

// --- Folder renames --------------------------------------------------------------------------

using FolderRenames = CliTest;

// The folder named "two" holds two images and "one" holds one. Renamed, "two" becomes "Game", the
// first title "Game Disc1" without its disc number, while "one" takes "Solo Disc1" whole, because
// a lone image's title is used as it stands.
TEST_F(FolderRenames, FoldersTakeTheirFirstImagesNameWithoutTheDiscNumberWhenTheyHoldSeveral)
{
    struct Case {
        const char* name;
        std::vector<std::string> options;
        Tree after;
    };
    const std::string disc1 = test::gbaImage("DISC1", "GD1J", "01");
    const std::string disc2 = test::gbaImage("DISC2", "GD2J", "01");
    const std::string solo = test::gbaImage("SOLO", "SD1J", "01");
    const std::string top = test::gbaImage("TOP", "TOPJ", "01");
    const std::vector<Case> cases = {
        {"renaming folders",
         {"--subfolders", "--rename-folders"},
         {{"Game/", ""},
          {"Game/Game Disc1.gba", disc1},
          {"Game/Game Disc2.gba", disc2},
          {"Solo Disc1/", ""},
          {"Solo Disc1/Solo Disc1.gba", solo},
          {"Top Title.gba", top}}},
        {"subfolders only",
         {"--subfolders"},
         {{"two/", ""},
          {"two/Game Disc1.gba", disc1},
          {"two/Game Disc2.gba", disc2},
          {"one/", ""},
          {"one/Solo Disc1.gba", solo},
          {"Top Title.gba", top}}},
        // Without subfolders their images are never reached, so their folders keep their names.
        {"folders without subfolders",
         {"--rename-folders"},
         {{"two/", ""},
          {"two/a.gba", disc1},
          {"two/b.gba", disc2},
          {"one/", ""},
          {"one/c.gba", solo},
          {"Top Title.gba", top}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetFolders();
        // The image at the top level is renamed in every row, which shows that the run did its
        // work even where the subfolders must stay untouched.
        writeTree(images(), {{"two/a.gba", disc1}, {"two/b.gba", disc2}, {"one/c.gba", solo}, {"top.gba", top}});
        const std::string database = writeDatabase({
            databaseLine("GD1J", "Game Disc1", "GBA"),
            databaseLine("GD2J", "Game Disc2", "GBA"),
            databaseLine("SD1J", "Solo Disc1", "GBA"),
            databaseLine("TOPJ", "Top Title", "GBA"),
        });

        const test::ProgramResult result = runRename("GBA", database, c.options);

        EXPECT_EQ(result.exitStatus, 0) << result.err;
        // The scanned folder itself is never renamed.
        EXPECT_TRUE(std::filesystem::is_directory(images()));
        // Folders are entries of their own in the tree, written with a final "/", so an old folder
        // left behind empty as "two/" would fail the comparison.
        EXPECT_EQ(treeOf(images()), c.after);
    }
}

// --- Time stamps -----------------------------------------------------------------------------

using Timestamps = CliTest;

// The folder is checked along with the files because moving a file changes the time of the folder
// that holds it. The expected value can hold only if the folder's time is set after the last move
// inside it.
TEST_F(Timestamps, RenamedFilesAndTheirFolderGetLocalMidnightOfTheReleaseDate)
{
    struct Case {
        const char* timeZone;
        const char* date;
        std::int64_t expected;  // from date(1): TZ=... date -d "YYYY-MM-DD 00:00" +%s
    };
    // The values differ by the zone's offset from UTC. In a TZ string a minus sign means east, so
    // JST-9 reaches midnight 9 hours earlier: 1089244800 - 32400 = 1089212400. EST5EDT adds 14400
    // seconds, 4 hours and not 5, because of summer time.
    const std::vector<Case> cases = {
        {"TZ=JST-9", "20040708", 1089212400},
        {"TZ=UTC0", "20040708", 1089244800},
        // Summer time applies in July.
        {"TZ=EST5EDT", "20040708", 1089259200},
        // A two-digit year below 70 lies in the 2000s, one above in the 1900s.
        {"TZ=JST-9", "040708", 1089212400},
        {"TZ=JST-9", "980321", 890406000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.timeZone) + " " + c.date);
        resetFolders();
        writeTree(images(), {{"sub/X.gba", test::gbaImage("CLOCK", "CLKJ", "01")}, {"sub/X.sav", "save"}});
        const std::string database = writeDatabase({databaseLine("CLKJ", "Clock Tower", "GBA", c.date)});

        // The zone goes only into the environment of the program being run; the zone of the test
        // process plays no part, since the expected times are fixed numbers.
        const test::ProgramResult result =
            runRename("GBA", database, {"--timestamps", "--subfolders", "--rename-folders"}, {c.timeZone});

        EXPECT_EQ(result.exitStatus, 0) << result.err;
        // modificationTime returns -1 for a path that does not exist, so these checks also fail if
        // a file or the folder did not get its new name.
        EXPECT_EQ(modificationTime(images() / "Clock Tower/Clock Tower.gba"), c.expected);
        EXPECT_EQ(modificationTime(images() / "Clock Tower/Clock Tower.sav"), c.expected);
        EXPECT_EQ(modificationTime(images() / "Clock Tower"), c.expected);
    }
}

// The database line does carry a release date, so the missing option is the only reason for the
// times to stay. The chosen time, 1234567890, lies far from that date and from the time of the
// run, so either one being set would show.
TEST_F(Timestamps, WithoutTheOptionTheTimesStayAsTheyWere)
{
    writeBytes(images() / "X.gba", test::gbaImage("CLOCK", "CLKJ", "01"));
    writeBytes(images() / "X.sav", "save");
    setModificationTime(images() / "X.gba", 1234567890);
    setModificationTime(images() / "X.sav", 1234567890);
    const std::string database = writeDatabase({databaseLine("CLKJ", "Clock Tower", "GBA", "20040708")});

    const test::ProgramResult result = runRename("GBA", database, {}, {"TZ=JST-9"});

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(modificationTime(images() / "Clock Tower.gba"), 1234567890);
    EXPECT_EQ(modificationTime(images() / "Clock Tower.sav"), 1234567890);
}

// --- Checks before the job --------------------------------------------------------------------

using Checks = CliTest;

// Every row must end with exit status 2 and leave three places as they were: the start folder
// empty, the image under its old name and the database byte for byte the same.
TEST_F(Checks, AJobStoppedAtACheckWritesNothing)
{
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string message;  // on stdout; empty when the text is not ours
        int exitStatus;
    };
    const std::string absentFolder = (root() / "absent").string();
    const std::string absentFile = (root() / "absent.txt").string();
    // Lies in root() and not in the start folder, because the start folder must be completely
    // empty after each run. resetFolders does not clear root(), so the loop writes this file
    // afresh for each row.
    const std::string database = (root() / "titles.txt").string();
    const std::string folder = images().string();
    const std::vector<Case> cases = {
        {"rename, folder missing",
         {"rename", "-m", "GBA", "-f", absentFolder, "-d", database},
         "The folder was not found.",
         2},
        {"rename, folder missing, Japanese",
         {"rename", "-m", "GBA", "-f", absentFolder, "-d", database, "--language", "Japanese"},
         "指定されたフォルダが見つかりません。",
         2},
        {"rename, database missing",
         {"rename", "-m", "GBA", "-f", folder, "-d", absentFile},
         "The database file was not found.",
         2},
        {"rename, unknown machine", {"rename", "-m", "GAMEBOY", "-f", folder, "-d", database}, "", 2},
        {"generate, folder missing",
         {"generate", "-m", "GBA", "-f", absentFolder, "-d", "generated.txt"},
         "The folder was not found.",
         2},
        {"merge, database missing", {"merge", "-d", absentFile, "-a", database}, "The database file was not found.", 2},
        {"merge, added file missing",
         {"merge", "-d", database, "-a", absentFile},
         "The database file to add was not found.",
         2},
    };
    const std::string image = test::gbaImage("CHECK", "CHKJ", "01");
    const std::string titles = crlfLines({databaseLine("CHKJ", "Checked", "GBA")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetFolders();
        writeBytes(images() / "a.gba", image);
        writeBytes(database, titles);

        // Goes through run and not runRename, since the rows also cover generate and merge and
        // supply their complete command lines.
        const test::ProgramResult result = run(c.arguments);

        EXPECT_EQ(result.exitStatus, c.exitStatus) << result.err;
        if (!c.message.empty()) {
            EXPECT_NE(result.out.find(c.message), std::string::npos) << result.out;
        }
        EXPECT_EQ(treeOf(start()), Tree{});  // no log.txt, lists, log folder or database
        EXPECT_EQ(treeOf(images()), (Tree{{"a.gba", image}}));
        // Matters most for the merge row that names this file after -d: the added file is missing,
        // and the existing database must not be rewritten before that is noticed.
        EXPECT_EQ(readBytes(database), titles);
    }
}

// --- Bad input -------------------------------------------------------------------------------

using BadInput = CliTest;

// Sets are taken in name order, so a.gba gets "Same" and b.gba finds it taken. In the second row
// no Same.sav exists, so a check made file by file would let b.sav move alone; the set has to move
// as a whole or not at all.
TEST_F(BadInput, TitlesComposingOneNameLeaveTheSecondSetUnderItsOldName)
{
    struct Case {
        const char* name;
        Tree before;
        Tree after;
    };
    // The two images differ in content, so the tree comparison tells which of them ended up as
    // Same.gba.
    const std::string first = test::gbaImage("FIRST", "AAAJ", "01");
    const std::string second = test::gbaImage("SECOND", "BBBJ", "01");
    const std::vector<Case> cases = {
        {"single files", {{"a.gba", first}, {"b.gba", second}}, {{"Same.gba", first}, {"b.gba", second}}},
        // The second set's save must stay with its own image, not join the first set's name.
        {"second set with a save",
         {{"a.gba", first}, {"b.gba", second}, {"b.sav", "second save"}},
         {{"Same.gba", first}, {"b.gba", second}, {"b.sav", "second save"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetFolders();
        writeTree(images(), c.before);
        const std::string database =
            writeDatabase({databaseLine("AAAJ", "Same", "GBA"), databaseLine("BBBJ", "Same", "GBA")});

        const test::ProgramResult result = runRename("GBA", database);

        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(treeOf(images()), c.after);
        // The second set was identified and found in the database, so it counts under "Could not
        // move" and not as unidentified: "Files:2 Renamed:1 Unchanged:0 Failed:1". The exit status
        // is still 0.
        EXPECT_NE(result.out.find(renameSummary({.renamed = 1, .notMoved = 1})), std::string::npos) << result.out;
    }
}

TEST_F(BadInput, FolderSeparatorsInATitleNeverReachAnotherFolder)
{
    struct Case {
        const char* title;  // ASCII, so CP932 as it stands
        // Both kinds of separator become their full-width forms. The dots stay, because without a
        // separator ".." is just part of a name.
        const char* newName;
    };
    const std::vector<Case> cases = {
        {"Foo/Bar\\Baz", "Foo／Bar＼Baz"},
        {"../Escape", "..／Escape"},
        {"Foo\\..\\..\\Out", "Foo＼..＼..＼Out"},
    };
    const std::string image = test::gbaImage("SLASH", "SLSJ", "01");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        resetFolders();
        // A folder the title names, so that an unconverted "/" would land the file in it.
        writeTree(images(), {{"x.gba", image}, {"Foo/keep.txt", "kept"}});
        const std::string database = writeDatabase({databaseLine("SLSJ", c.title, "GBA")});

        const test::ProgramResult result = runRename("GBA", database);

        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(treeOf(images()),
                  (Tree{{std::string(c.newName) + ".gba", image}, {"Foo/", ""}, {"Foo/keep.txt", "kept"}}));
        // The image folder lies directly below root(), so an unconverted "../Escape" would end up
        // here, outside the tree compared above.
        EXPECT_FALSE(std::filesystem::exists(root() / "Escape.gba"));
    }
}

TEST_F(BadInput, HugeDatabaseLinesAreReadWithoutHarm)
{
    // Nine columns are written out and the loop adds 991 more, for 1000 in all. The identifier,
    // title and machine stand in their usual places, so the surplus columns must not keep the line
    // from being used.
    std::string wide = "WDEJ,Wide Title,l,s,p,g,20040708,GBA,r";
    for (int column = 9; column < 1000; ++column) wide += ",x";
    // A title of nearly a megabyte, on the longest line a database may hold, cannot become a file
    // name: that image keeps its own.
    const std::string big = databaseLine("BIGJ", std::string(1024 * 1024 - 16, 'B'), "GBA");
    // The ordinary line comes last, so it is found only if reading carries on correctly after both
    // oversized lines. The other columns of the big line take 16 bytes, which with its title make
    // exactly 1 MiB before the line end.
    const std::string database = writeDatabase({wide, big, databaseLine("NRMJ", "Normal Title", "GBA")});
    const std::string bigImage = test::gbaImage("BIG", "BIGJ", "01");
    const std::string normalImage = test::gbaImage("NORMAL", "NRMJ", "01");
    const std::string wideImage = test::gbaImage("WIDE", "WDEJ", "01");
    writeTree(images(), {{"big.gba", bigImage}, {"normal.gba", normalImage}, {"wide.gba", wideImage}});

    const test::ProgramResult result = runRename("GBA", database);

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(treeOf(images()),
              (Tree{{"big.gba", bigImage}, {"Normal Title.gba", normalImage}, {"Wide Title.gba", wideImage}}));
    // The oversized title is read and matched, and only the move fails: big.gba counts under
    // "Could not move" rather than "Not in database", and the other two images are still renamed.
    EXPECT_NE(result.out.find(renameSummary({.renamed = 2, .notMoved = 1})), std::string::npos) << result.out;
}

}  // namespace
}  // namespace bq
