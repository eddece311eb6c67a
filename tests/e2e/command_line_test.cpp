// End to end: the command line as a Unix user meets it.

#include "e2e/cli_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bq {
namespace {

using test::contains;

using test::CliTest;
using test::databaseLine;
using test::renameSummary;
using test::Tree;
using test::treeOf;
using test::writeBytes;

// Runs the built program through the fixture's run and runRename, then compares its exit status,
// its two output streams and the files left on disk with what the test expects. The fixture
// supplies a start folder and an image folder, and a test fills them with small images and a
// database before it starts the program. Tests that loop over a table of cases empty the folders
// first, so that one run's files can't count in the next. Status 2 goes with refused arguments or
// paths and 0 with a finished run or help.
size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    // The search resumes one character after a match began, so overlapping matches count: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

using CommandLine = CliTest;

TEST_F(CommandLine, UsageErrorsExitTwoAndNameTheProgramNotItsPath)
{
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string said;  // on standard error
    };
    const std::string folder = images().string();
    // The texts are searched for as fragments, so their order and spacing count: a machine
    // appended after WS would still pass, while one inserted earlier in the list would not.
    const std::vector<Case> cases = {
        {"no arguments", {}, "Usage: barrowquint [OPTIONS] SUBCOMMAND"},
        {"an unknown option", {"rename", "--colour"}, "--colour"},
        {"an unknown machine lists the machines",
         {"rename", "-m", "GAMEBOY", "-f", folder, "-d", "t.txt"},
         "NGC GBA PS PS2 DC N64 SFC (SNES) FC (NES) FDS SS MEGACD NEOGEOCD NEOGEO PCECD WS"},
        {"a language that is not there lists those that are",
         {"rename", "-m", "GBA", "-f", folder, "-d", "t.txt", "--language", "Klingon"},
         "available: English Japanese"},
        {"a mount program without the folder it shows the disc in",
         {"rename", "-m", "PS2", "-f", folder, "-d", "t.txt", "--virtual-drive-program", "mounter"},
         "--virtual-drive-program requires --virtual-drive"},
        {"quiet and verbose at once",
         {"rename", "-m", "GBA", "-f", folder, "-d", "t.txt", "-q", "-v"},
         "--quiet excludes --verbose"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetFolders();
        // Written before each run, so that a case naming t.txt is refused for the argument it
        // tests and not for a missing database.
        writeBytes(start() / "t.txt", databaseLine("GAMJ", "Game", "GBA") + "\r\n");
        const test::ProgramResult result = run(c.arguments);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_TRUE(contains(result.err, c.said)) << result.err;
        // Joining both streams checks in one step that neither shows the path the program was
        // started by.
        EXPECT_FALSE(contains(result.err + result.out, BARROWQUINT_BINARY));
        // The whole tree is compared, so a log or history file created before the arguments were
        // refused would fail the case.
        EXPECT_EQ(treeOf(start()), (Tree{{"t.txt", databaseLine("GAMJ", "Game", "GBA") + "\r\n"}}));
    }
}

TEST_F(CommandLine, HelpShowsTheProgramsNameAndTheFilesARenameWrites)
{
    const test::ProgramResult result = run({"rename", "--help"});
    // Help that was asked for is a success and goes to standard output, unlike the usage text for
    // missing arguments, which goes to standard error with status 2.
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(contains(result.out, "Usage: barrowquint rename [OPTIONS]")) << result.out;
    EXPECT_TRUE(contains(result.out, "log.txt")) << result.out;
    EXPECT_TRUE(contains(result.out, "RenameBatch.bat")) << result.out;
    EXPECT_FALSE(contains(result.out, BARROWQUINT_BINARY));
}

TEST_F(CommandLine, AMissingFolderOrDatabaseNamesThePathLookedFor)
{
    // This test writes no t.txt either, so the missing folder has to be reported even when the
    // database is absent too.
    const test::ProgramResult folder = run({"rename", "-m", "GBA", "-f", "nowhere", "-d", "t.txt"});
    EXPECT_EQ(folder.exitStatus, 2);
    // The argument was relative; the message must show it joined to the start folder.
    EXPECT_TRUE(contains(folder.err, (start() / "nowhere").string())) << folder.err;
    const test::ProgramResult database = run({"rename", "-m", "GBA", "-f", images().string(), "-d", "absent.txt"});
    EXPECT_EQ(database.exitStatus, 2);
    EXPECT_TRUE(contains(database.err, (start() / "absent.txt").string())) << database.err;
}

TEST_F(CommandLine, QuietVerboseAndPipedRunsPrintEachThingOnce)
{
    struct Case {
        const char* what;
        std::vector<std::string> options;
        // True when standard error must hold a line for each image; otherwise it must stay empty.
        bool fileLines;
    };
    const std::vector<Case> cases = {
        {"piped, without options", {}, false},
        {"quiet", {"-q"}, false},
        {"verbose", {"--verbose"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case left a.gba renamed to Game.gba, which would change the counts of this
        // one.
        resetFolders();
        writeBytes(images() / "a.gba", test::gbaImage("GAME", "GAMJ", "01"));
        writeBytes(images() / "b.gba", test::gbaImage("OTHER", "OTHJ", "01"));
        // Only GAMJ gets a line, so a.gba is renamed and b.gba, with OTHJ, is counted as not in
        // the database.
        const std::string database = writeDatabase({databaseLine("GAMJ", "Game", "GBA")});

        const test::ProgramResult result = runRename("GBA", database, c.options);

        EXPECT_EQ(result.exitStatus, 0) << result.err;
        const std::string summary = renameSummary({.renamed = 1, .notInDatabase = 1});
        EXPECT_EQ(occurrences(result.out + result.err, summary), 1u) << result.out << result.err;
        // Together with the single occurrence above, this exact match proves that the summary is
        // not repeated on standard error.
        EXPECT_EQ(result.out, summary + "\n");
        if (c.fileLines) {
            // Paths appear without their extension, and the unknown image is followed by its code,
            // its code with the version 01 appended, and its internal title.
            EXPECT_EQ(result.err, "Renamed : " + (images() / "a").string() + " -> Game\n" + "Not in the database : " +
                                      (images() / "b").string() + " (OTHJ / OTHJ01 / OTHER)\n");
        } else {
            EXPECT_EQ(result.err, "");
        }
    }
}

TEST_F(CommandLine, TheStartFolderOptionTakesTheProgramsFilesAndPathsStayTheShells)
{
    writeBytes(images() / "a.gba", test::gbaImage("GAME", "GAMJ", "01"));
    const std::string database = writeDatabase({databaseLine("GAMJ", "Game", "GBA")});
    const std::filesystem::path history = root() / "history";
    std::filesystem::create_directory(history);

    // The folder and the database are named relative to the working directory.
    const test::ProgramResult result =
        run({"rename", "-m", "GBA", "-f", "../ゲーム images", "-d", database, "--start-folder", history.string()});

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    // Shows that the relative folder was resolved from the working directory although
    // --start-folder pointed elsewhere.
    EXPECT_TRUE(std::filesystem::exists(images() / "Game.gba"));
    EXPECT_TRUE(std::filesystem::is_regular_file(history / "log.txt"));
    EXPECT_TRUE(std::filesystem::is_regular_file(history / "log" / "HaveIDGBA.dat"));
    // The log must move to the given folder, not be written in both places.
    EXPECT_FALSE(std::filesystem::exists(start() / "log.txt"));
}

TEST_F(CommandLine, AMergeSaysOnlyThatItMerged)
{
    const std::string database = writeDatabase({databaseLine("B", "Old", "GBA")});
    const std::string add = writeDatabase({databaseLine("A", "New", "GBA")}, "add.txt");
    const test::ProgramResult result = run({"merge", "-d", database, "-a", add});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    // An exact match, so an added count or summary line would fail here.
    EXPECT_EQ(result.out, "The data has been added to the database.\n");
    EXPECT_EQ(result.err, "");
}

TEST_F(CommandLine, ALanguageFileLackingTextsFallsBackToTheBuiltInEnglish)
{
    std::filesystem::create_directory(start() / "language");
    // DONE_1 is the one text supplied. It replaces the first label of the summary, giving
    // "Total:1" for the single image, while the labels after it must come from the built-in
    // English.
    writeBytes(start() / "language" / "Sparse.ini",
               "[Barrowquint language file Ver1]\r\n[MessageBox]\r\nDONE_1=Total\r\n");
    writeBytes(images() / "a.gba", test::gbaImage("GAME", "GAMJ", "01"));
    const std::string database = writeDatabase({databaseLine("GAMJ", "Game", "GBA")});

    const test::ProgramResult result = runRename("GBA", database, {"--language", "Sparse"});

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(result.out,
              "Total:1 Renamed:1 Unchanged:0 Failed:0 (Not in database:0 No identifier:0 Could not move:0)\n");
}

}  // namespace
}  // namespace bq
