// End to end: what a run reports is what happened. Failures name their reason, the summary
// counts by outcome, program files that cannot be written fail the run, and the program's own
// files are never taken for images.

#include "e2e/cli_fixture.h"
#include "support/read_only_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace bq {
namespace {

using test::contains;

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

using MoveFailures = CliTest;

TEST_F(MoveFailures, EachSetThatCannotMoveGetsAFailureLineWithItsReasonAndNoBatchLine)
{
    const std::string image = test::gbaImage("FAIL", "FALJ", "01");
    const std::string longTitle(260, 'L');  // more than a file name may hold
    struct Case {
        const char* what;
        Tree before;
        std::string title;
        bool readOnlyFolder;
        std::string logLine;      // CP932
        std::string reportWords;  // on standard error, English
    };
    const std::vector<Case> cases = {
        {"the name is taken",
         {{"a.gba", image}, {"Taken.gba", "someone else's"}},
         "Taken",
         false,
         cp932::kNameTaken + "Taken",
         "Not renamed, the name is taken"},
        {"the folder is read-only",
         {{"a.gba", image}},
         "Locked",
         true,
         cp932::kAccessDenied + "Locked",
         "Not renamed, permission denied"},
        {"the name is too long",
         {{"a.gba", image}},
         longTitle,
         false,
         cp932::kNameTooLong + longTitle,
         "Not renamed, the name is too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetFolders();
        writeTree(images(), c.before);
        const std::string database = writeDatabase({databaseLine("FALJ", c.title, "GBA")});
        test::ProgramResult result;
        {
            std::optional<test::ReadOnlyFolder> readOnly;
            if (c.readOnlyFolder) {
                readOnly.emplace(images());
                if (!readOnly->active()) GTEST_SKIP() << "this file system cannot refuse writes";
            }
            result = runRename("GBA", database, {"--batch"});
        }
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(treeOf(images()), c.before);
        const std::string log = startFile("log.txt");
        EXPECT_TRUE(contains(log, c.logLine + "\r\n")) << log;
        EXPECT_FALSE(contains(log, cp932::kSuccessId)) << log;
        EXPECT_EQ(startFile("RenameBatch.bat"), "");
        EXPECT_TRUE(contains(result.err, c.reportWords)) << result.err;
        // Another file holding the name is no image of the machine.
        EXPECT_TRUE(contains(result.out, renameSummary({.noId = c.before.size() - 1, .notMoved = 1}))) << result.out;
        EXPECT_EQ(startFile("log/HaveIDGBA.dat"), "");  // not renamed: not counted as owned
    }
}

TEST_F(MoveFailures, TheSummaryCountsEveryOutcomeByItsReason)
{
    writeTree(images(), {
                            {"a.gba", test::gbaImage("MOVE", "MOVJ", "01")},     // renamed
                            {"Kept.gba", test::gbaImage("KEEP", "KEPJ", "01")},  // already so named
                            {"b.gba", test::gbaImage("UNKNOWN", "UNKJ", "01")},  // not in the database
                            {"c.gba", test::gbaImage("BLOCKED", "BLKJ", "01")},  // its name is taken
                            {"Blocked.gba", "someone else's"},                   // ... by this (no id)
                            {"notes.txt", "no image"},                           // no identifier
                        });
    const std::string database =
        writeDatabase({databaseLine("MOVJ", "Moved", "GBA"), databaseLine("KEPJ", "Kept", "GBA"),
                       databaseLine("BLKJ", "Blocked", "GBA")});

    const test::ProgramResult result = runRename("GBA", database, {"--batch"});

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(contains(result.out,
                         renameSummary({.renamed = 1, .unchanged = 1, .notInDatabase = 1, .noId = 2, .notMoved = 1})))
        << result.out;
    // The identifiers the database lacks are logged, so that they can be added.
    const std::string log = startFile("log.txt");
    EXPECT_TRUE(contains(log, cp932::kNotInDatabase + "UNKJ / UNKJ01 / UNKNOWN\r\n")) << log;
    EXPECT_EQ(startFile("RenameBatch.bat"), "\"a.*\" \"Moved.*\"\r\n");
    // Identified and known: owned, whether it moved or was already so named.
    EXPECT_EQ(startFile("log/HaveIDGBA.dat"), "KEPJ\r\nMOVJ\r\n");
}

// --- Program files ---------------------------------------------------------------------------

using ProgramFiles = CliTest;

TEST_F(ProgramFiles, AProgramFileThatCannotBeWrittenIsNamedAndStopsTheRunBeforeAnyMove)
{
    const std::string image = test::gbaImage("GAME", "GAMJ", "01");
    struct Case {
        const char* what;
        std::string blocker;  // made in the start folder before the run: a folder or a file
        bool isFolder;
        std::string named;  // the program file the error must name
    };
    const std::vector<Case> cases = {
        {"log.txt is a folder", "log.txt", true, "log.txt"},
        {"the batch file is a folder", "RenameBatch.bat", true, "RenameBatch.bat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetFolders();
        writeBytes(images() / "a.gba", image);
        const std::string database = writeDatabase({databaseLine("GAMJ", "Game", "GBA")});
        if (c.isFolder) {
            std::filesystem::create_directory(start() / c.blocker);
        } else {
            writeBytes(start() / c.blocker, "in the way");
        }

        const test::ProgramResult result = runRename("GBA", database, {"--batch"});

        EXPECT_EQ(result.exitStatus, 2) << result.err;
        EXPECT_TRUE(contains(result.err, "Cannot write, not a regular file : " + (start() / c.named).string()))
            << result.err;
        EXPECT_FALSE(std::filesystem::exists(images() / "Game.gba"));
        EXPECT_TRUE(std::filesystem::exists(images() / "a.gba"));
    }
}

// The history's lock file is there from an earlier run, so that the run gets past its lock (see
// lock_files_test.cpp for one without); the log it could not write stops it before any move.
TEST_F(ProgramFiles, AReadOnlyStartFolderStopsTheRunAndNamesTheLog)
{
    writeBytes(images() / "a.gba", test::gbaImage("GAME", "GAMJ", "01"));
    const std::string database = writeDatabase({databaseLine("GAMJ", "Game", "GBA")});
    std::filesystem::create_directories(start() / "log");
    writeBytes(start() / "log/.lock", "");
    test::ProgramResult result;
    {
        test::ReadOnlyFolder readOnly(start());
        if (!readOnly.active()) GTEST_SKIP() << "this file system cannot refuse writes";
        result = runRename("GBA", database);
    }
    EXPECT_EQ(result.exitStatus, 2) << result.err;
    EXPECT_TRUE(contains(result.err, "Cannot write, its folder may not be written : " + (start() / "log.txt").string()))
        << result.err;
    EXPECT_TRUE(std::filesystem::exists(images() / "a.gba"));
}

TEST_F(ProgramFiles, RunningInTheImageFolderNeverTakesTheProgramsFilesForImages)
{
    // The image folder is the start folder: log.nes and RenameBatch.nes are images beside the
    // log and the batch file of an earlier run, which must neither move with them nor count.
    const test::CrcImage first = test::fcNesImage(21);
    const test::CrcImage second = test::fcNesImage(22);
    writeBytes(start() / "log.nes", first.bytes);
    writeBytes(start() / "RenameBatch.nes", second.bytes);
    writeBytes(start() / "log.txt", "earlier\r\n");
    writeBytes(start() / "RenameBatch.bat", "earlier\r\n");
    writeBytes(start() / "Setting.ini", "settings");
    const std::string database = writeDatabase(
        {databaseLine(first.id, "First Game", "NES"), databaseLine(second.id, "Second Game", "NES")}, "titles.db");

    const test::ProgramResult result =
        run({"rename", "-m", "FC", "-f", ".", "-d", database, "--batch", "--language", "English"});

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(contains(result.out, renameSummary({.renamed = 2, .noId = 1}))) << result.out;  // titles.db
    EXPECT_EQ(readBytes(start() / "First Game.nes"), first.bytes);
    EXPECT_EQ(readBytes(start() / "Second Game.nes"), second.bytes);
    EXPECT_EQ(startFile("log.txt").substr(0, 9), "earlier\r\n");
    EXPECT_EQ(startFile("RenameBatch.bat").substr(0, 9), "earlier\r\n");
    EXPECT_EQ(startFile("Setting.ini"), "settings");
    for (const char* stray : {"First Game.txt", "Second Game.bat", "First Game.ini", "Second Game.ini"})
        EXPECT_FALSE(std::filesystem::exists(start() / stray)) << stray;
}

// --- Time stamps -----------------------------------------------------------------------------

using StampDates = CliTest;

TEST_F(StampDates, ATitleWithoutARealDateKeepsItsFilesTimes)
{
    for (const char* date : {"", "2004-07-08", "20041399", "20040230", "040700", "2004070"}) {
        SCOPED_TRACE(std::string("date \"") + date + "\"");
        resetFolders();
        writeBytes(images() / "X.gba", test::gbaImage("CLOCK", "CLKJ", "01"));
        writeBytes(images() / "X.sav", "save");
        setModificationTime(images() / "X.gba", 1234567890);
        setModificationTime(images() / "X.sav", 1234567890);
        const std::string database = writeDatabase({databaseLine("CLKJ", "Clock Tower", "GBA", date)});

        const test::ProgramResult result = runRename("GBA", database, {"--timestamps"}, {"TZ=JST-9"});

        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(modificationTime(images() / "Clock Tower.gba"), 1234567890);
        EXPECT_EQ(modificationTime(images() / "Clock Tower.sav"), 1234567890);
    }
}

// --- Names and images as users have them -----------------------------------------------------

using UserImages = CliTest;

TEST_F(UserImages, NamesDifferingOnlyInBytesThatAreNotUtf8StayInSeparateSets)
{
    // A CP932 name and a Latin-1 name copied from old disks, each with a twin one byte apart.
    const std::vector<std::string> bases = {"\x83\x51\x81\x5B\x83\x80", "\x83\x53\x81\x5B\x83\x80", "caf\xE9",
                                            "caf\xE8"};
    Tree before;
    std::vector<std::string> lines;
    for (size_t i = 0; i < bases.size(); ++i) {
        const std::string code = "BY" + std::to_string(i) + "J";
        before[bases[i] + ".gba"] = test::gbaImage("BYTES", code, "01");
        before[bases[i] + ".sav"] = "save " + std::to_string(i);
        lines.push_back(databaseLine(code, "Title " + std::to_string(i), "GBA"));
    }
    writeTree(images(), before);
    const std::string database = writeDatabase(lines);

    const test::ProgramResult result = runRename("GBA", database);

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    Tree after;
    for (size_t i = 0; i < bases.size(); ++i) {
        const std::string title = "Title " + std::to_string(i);
        after[title + ".gba"] = before[bases[i] + ".gba"];
        after[title + ".sav"] = before[bases[i] + ".sav"];
    }
    EXPECT_EQ(treeOf(images()), after);
}

TEST_F(UserImages, Z64N64SfcAndHeaderlessSmcImagesAreRenamed)
{
    const test::CrcImage bare = test::sfcBareImage(31, 8192);
    const test::CrcImage headered = test::sfcSmcImage(32, 8192);
    const test::CrcImage bareSfc = test::sfcBareImage(33, 8192);
    struct Case {
        const char* machine;
        std::string file;
        std::string bytes;
        std::string id;
        std::string code;
    };
    const std::vector<Case> cases = {
        {"N64", "a.z64", test::n64Z64Image("NZ6J"), "NZ6J", "N64"},
        {"N64", "a.n64", test::n64Z64Image("NN6J"), "NN6J", "N64"},
        {"N64", "a.v64", test::n64V64Image("NV6J"), "NV6J", "N64"},
        {"SFC", "a.smc", bare.bytes, bare.id, "SNES"},
        {"SFC", "a.smc", headered.bytes, headered.id, "SNES"},
        {"SFC", "a.sfc", bareSfc.bytes, bareSfc.id, "SNES"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + " " + c.id);
        resetFolders();
        writeBytes(images() / c.file, c.bytes);
        const std::string database = writeDatabase({databaseLine(c.id, "Found", c.code)});

        const test::ProgramResult result = runRename(c.machine, database);

        EXPECT_EQ(result.exitStatus, 0) << result.err;
        const std::string extension = std::filesystem::path(c.file).extension().string();
        EXPECT_EQ(treeOf(images()), (Tree{{"Found" + extension, c.bytes}}));
    }
}

TEST_F(UserImages, AUtf8DatabaseAndQuotedFieldsGiveTheRightNames)
{
    writeBytes(images() / "a.gba", test::gbaImage("SNOW", "SNWJ", "01"));
    writeBytes(images() / "b.gba", test::gbaImage("QUEST", "QSTJ", "01"));
    // UTF-8 as a spreadsheet saves it: quoted fields, one holding a comma, Japanese text.
    const std::string database = "titles.csv";
    writeBytes(start() / database,
               "\"SNWJ\",\"Snow, The Game\",\"\",\"\",\"\",\"\",\"\",\"GBA\",\"\"\r\n"
               "QSTJ,\xE4\xBC\x9D\xE8\xAA\xAC Quest,,,,,,GBA,,\r\n");

    const test::ProgramResult result = runRename("GBA", database);

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(treeOf(images()), (Tree{{"Snow, The Game.gba", test::gbaImage("SNOW", "SNWJ", "01")},
                                      {"伝説 Quest.gba", test::gbaImage("QUEST", "QSTJ", "01")}}));
    EXPECT_EQ(result.err, "Database read as UTF-8 : " + (start() / database).string() + "\n");
    // The lists are the program's own files: CP932 as ever.
    EXPECT_TRUE(contains(startFile("所持リスト(GBA).txt"), "\r\nSnow, The Game ()\r\n"));
}

TEST_F(UserImages, GenerateAppendsToAUtf8DatabaseInUtf8)
{
    writeBytes(images() / "a.gba", test::gbaImage("NEW", "NEWJ", "01"));
    const std::string existing = "OLDJ,\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0,,,,,,GBA,,\r\n";
    writeBytes(start() / "titles.txt", existing);

    const test::ProgramResult result = run({"generate", "-m", "GBA", "-f", images().string(), "-d", "titles.txt"});

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(startFile("titles.txt"), existing + "NEWJ," + (images() / "a").string() + ",,,,,,GBA,,\r\n");
}

}  // namespace
}  // namespace bq

namespace bq {
namespace {

// A disc image that does not open says why, whatever its format: on the verbose line and in the
// report's reason, so that the user can mend the collection.
using UnopenedDiscs = CliTest;

TEST_F(UnopenedDiscs, EachFormatSaysWhyOnTheVerboseLineAndInTheReport)
{
    struct Case {
        std::string machine;
        Tree files;
        std::string why;  // words the reason holds
    };
    const std::vector<Case> cases = {
        {"PS",
         {{"X.cue", "FILE \"gone.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n"}},
         "\"gone.bin\" not found"},
        {"DC", {{"X.gdi", "1\r\n1 0 4 2352 \"gone.bin\" 0\r\n"}}, "\"gone.bin\" not found"},
        {"MEGACD",
         {{"X.ccd", "[CloneCD]\r\nVersion=3\r\n[Disc]\r\nTocEntries=1\r\n"}, {"X.img", ""}},
         "\"X.img\" is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        resetFolders();
        writeTree(images(), c.files);
        const std::string database = writeDatabase({databaseLine("SLPS01234", "Title", c.machine)});
        const std::filesystem::path report = root() / "report.json";
        const test::ProgramResult result = runRename(c.machine, database, {"-v", "--report", report.string()});
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        const std::string line = (images() / "X").string() + " (";
        const size_t at = result.err.find(line);
        ASSERT_NE(at, std::string::npos) << result.err;
        EXPECT_NE(result.err.substr(at, result.err.find('\n', at) - at).find(c.why), std::string::npos) << result.err;
        std::string quoted = c.why;
        for (size_t q = quoted.find('"'); q != std::string::npos; q = quoted.find('"', q + 2)) quoted.insert(q, "\\");
        EXPECT_NE(readBytes(report).find(quoted), std::string::npos) << readBytes(report);
    }
}

}  // namespace
}  // namespace bq
