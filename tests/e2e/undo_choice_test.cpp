// Which run an undo puts back, and what it refuses: a file that is no journal of ours is left
// as it is, a run that moved nothing never hides the one before it, and a dry run lists every
// move it would make, also of a set inside a folder the run renamed.

#include "e2e/cli_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace bq {
namespace {

namespace fs = std::filesystem;
using test::CliTest;
using test::databaseLine;
using test::readBytes;
using test::Tree;
using test::treeOf;
using test::writeBytes;
using test::writeTree;

// Each test renames a small collection through the program, then runs undo and compares the folder
// tree, the output and sometimes the journal's bytes with what they were before.
class UndoChoice : public CliTest {
protected:
    // Two games in three files, one of them in a subfolder, so that a run moves files at both
    // levels and renames a folder as well. It also sets database_, which rename() needs.
    void writeCollection()
    {
        writeTree(images(), {{"Alpha.gba", test::gbaImage("ALPHA", "ALPJ", "01")},
                             {"Alpha.sav", "save of alpha"},
                             {"inner/b.gba", test::gbaImage("BRAVO", "BRVJ", "01")}});
        database_ = writeDatabase({databaseLine("ALPJ", "Renamed Alpha", "GBA", "20040708"),
                                   databaseLine("BRVJ", "Renamed Bravo", "GBA", "19991231")});
    }

    // Can be called again on the same folder: the second run finds every name in place and still
    // writes a journal of its own.
    test::ProgramResult rename() { return runRename("GBA", database_, {"--subfolders", "--rename-folders"}); }

    // Gives an empty path unless there is exactly one journal, so a test has to call it after its
    // first run and before a second.
    fs::path onlyJournal() const
    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(start() / "log/journal")) files.push_back(entry.path());
        return files.size() == 1 ? files.front() : fs::path();
    }

    std::string database_;
};

TEST_F(UndoChoice, AFileThatIsNoJournalOfOursIsRefusedAndLeftAsItIs)
{
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The garbage case passes its length because its first byte is zero: built from the bare
    // literal, the string would come out empty and repeat the empty-file case. The 14 bytes are 13
    // characters and the literal's closing zero.
    const std::vector<Case> cases{
        {"a title database", "ALPJ,Renamed Alpha,,,,,20040708,GBA,,\r\n"},
        {"garbage", std::string("\x00\xff\x01 not json\n", 14)},
        {"an empty file", ""},
        {"JSON that opens with no run record", "{\"record\":\"run-end\"}\n"},
        {"a journal without its first line",
         "{\"record\":\"folder\",\"folder\":1,\"from\":\"/a\",\"to\":\"/b\",\"dev\":1,\"ino\":2}\n"
         "{\"record\":\"run-end\"}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case from clean folders, so that onlyJournal() finds the one journal of this
        // case's rename.
        resetFolders();
        writeCollection();
        ASSERT_EQ(rename().exitStatus, 0);
        // Taken after the rename: a real run stands ready to be undone, and the refusal must not
        // fall back on it.
        const Tree renamed = treeOf(images());
        const fs::path journal = onlyJournal();
        const std::string journalBytes = readBytes(journal);
        const fs::path named = root() / "named.txt";
        writeBytes(named, c.bytes);

        const test::ProgramResult result = run({"undo", named.string()});

        EXPECT_EQ(result.exitStatus, 2) << result.out << result.err;
        EXPECT_NE(result.err.find("no journal of this program"), std::string::npos) << result.err;
        EXPECT_EQ(readBytes(named), c.bytes);
        EXPECT_EQ(treeOf(images()), renamed);
        EXPECT_EQ(readBytes(journal), journalBytes);
    }
}

TEST_F(UndoChoice, WithNoJournalNamedItTakesTheLatestRunThatMovedSomethingAndSaysWhich)
{
    writeCollection();
    const Tree before = treeOf(images());
    ASSERT_EQ(rename().exitStatus, 0);
    // Kept now, since the next run adds a second journal and onlyJournal() would then return an
    // empty path.
    const fs::path moving = onlyJournal();
    // A second run finds everything named already: its journal moves nothing.
    ASSERT_EQ(rename().exitStatus, 0);

    const test::ProgramResult undone = run({"undo"});

    EXPECT_EQ(undone.exitStatus, 0) << undone.err;
    EXPECT_EQ(treeOf(images()), before);
    EXPECT_NE(undone.out.find("Undoing the run of "), std::string::npos) << undone.out;
    // The line has to name the first run's journal, not the newer one that moved nothing.
    EXPECT_NE(undone.out.find(" : " + images().string() + " (" + moving.string() + ")"), std::string::npos)
        << undone.out;
    EXPECT_NE(undone.out.find("Sets put back:2 Folders put back:1"), std::string::npos) << undone.out;

    // A second undo finds that run put back and changes nothing, not even the run before it.
    const test::ProgramResult again = run({"undo"});
    // Finding the run already put back is no failure, so the status is 0, unlike the 2 for having
    // no run to choose.
    EXPECT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_NE(again.out.find("Undone already, nothing to do : " + moving.string()), std::string::npos) << again.out;
    EXPECT_EQ(treeOf(images()), before);
}

TEST_F(UndoChoice, RunsThatMovedNothingLeaveNothingToUndo)
{
    // The image already bears its title, so the run succeeds and writes a journal without moving
    // anything.
    writeTree(images(), {{"Renamed Alpha.gba", test::gbaImage("ALPHA", "ALPJ", "01")}});
    database_ = writeDatabase({databaseLine("ALPJ", "Renamed Alpha", "GBA", "20040708")});
    ASSERT_EQ(rename().exitStatus, 0);
    const fs::path journal = onlyJournal();
    const std::string journalBytes = readBytes(journal);

    // With no journal named, undo has to pick a run that moved something; none exists, so it ends
    // with status 2.
    const test::ProgramResult bare = run({"undo"});
    EXPECT_EQ(bare.exitStatus, 2) << bare.out;
    EXPECT_NE(bare.out.find("No rename run of this start folder moved anything"), std::string::npos) << bare.out;

    // The same journal given by name is a valid choice with nothing in it to put back, which ends
    // with 0 and leaves the journal's bytes alone.
    const test::ProgramResult named = run({"undo", journal.string()});
    EXPECT_EQ(named.exitStatus, 0) << named.err;
    EXPECT_NE(named.out.find("That run moved nothing"), std::string::npos) << named.out;
    EXPECT_EQ(readBytes(journal), journalBytes);
}

// A set of one file is journalled before its move finds the new name taken; put back by its own
// run at once, it changed nothing, and the run hides no run before it.
TEST_F(UndoChoice, ARunWhoseOnlySetFoundItsNameTakenHidesNoEarlierRun)
{
    writeTree(images(), {{"Alpha.gba", test::gbaImage("ALPHA", "ALPJ", "01")}});
    // Both titles are in the database from the start, but the second game's image arrives only
    // after the first run, so that run's journal holds Alpha alone.
    database_ = writeDatabase({databaseLine("ALPJ", "Renamed Alpha", "GBA", "20040708"),
                               databaseLine("BRVJ", "Renamed Alpha (Bravo)", "GBA", "19991231")});
    ASSERT_EQ(runRename("GBA", database_).exitStatus, 0);
    const fs::path moving = onlyJournal();
    writeBytes(images() / "b.gba", test::gbaImage("BRAVO", "BRVJ", "01"));
    // Takes the very name the database gives b.gba, so the second run's only move cannot be made.
    writeBytes(images() / "Renamed Alpha (Bravo).gba", "someone else's file");
    const Tree beforeSecondRun = treeOf(images());
    ASSERT_EQ(runRename("GBA", database_).exitStatus, 0);
    // The second run still ends with 0 and leaves the tree as it found it, b.gba and the file in
    // its way included.
    EXPECT_EQ(treeOf(images()), beforeSecondRun);

    const test::ProgramResult undone = run({"undo"});

    EXPECT_EQ(undone.exitStatus, 0) << undone.err;
    EXPECT_NE(undone.out.find(" (" + moving.string() + ")"), std::string::npos) << undone.out;
    // Only the first run's move is reversed: Alpha gets its old name back, while b.gba and the
    // file holding its title stay. The contents are copied before the entry is erased.
    Tree expected = beforeSecondRun;
    expected["Alpha.gba"] = expected.at("Renamed Alpha.gba");
    expected.erase("Renamed Alpha.gba");
    EXPECT_EQ(treeOf(images()), expected);
}

TEST_F(UndoChoice, ADryRunListsEveryMoveAlsoInsideAFolderTheRunRenamed)
{
    writeCollection();
    ASSERT_EQ(rename().exitStatus, 0);
    const Tree renamed = treeOf(images());
    const fs::path journal = onlyJournal();
    const std::string journalBytes = readBytes(journal);
    const std::string folder = images().string();

    // The moves are expected even with -q, since the list is what a dry run is for.
    const test::ProgramResult dryRun = run({"undo", "--dry-run", "-q"});

    EXPECT_EQ(dryRun.exitStatus, 0) << dryRun.err;
    // The left side is the full path as it stands now, the right side only the old name. Bravo's
    // file is therefore listed under "Renamed Bravo/", although its folder would go back to
    // "inner" too.
    for (const std::string& line :
         {folder + "/Renamed Bravo/ -> inner/\n", folder + "/Renamed Bravo/Renamed Bravo.gba -> b.gba\n",
          folder + "/Renamed Alpha.gba -> Alpha.gba\n", folder + "/Renamed Alpha.sav -> Alpha.sav\n"}) {
        EXPECT_NE(dryRun.out.find(line), std::string::npos) << line << dryRun.out;
    }
    // The totals match those of a real undo of this collection: two sets and one folder.
    EXPECT_NE(dryRun.out.find("Sets put back:2 Folders put back:1 Skipped:0 Failed:0"), std::string::npos)
        << dryRun.out;
    EXPECT_EQ(dryRun.err, "");
    // The journal is compared as well as the tree, as a record added by the dry run could make a
    // later undo take the run for one already put back.
    EXPECT_EQ(treeOf(images()), renamed);
    EXPECT_EQ(readBytes(journal), journalBytes);
}

}  // namespace
}  // namespace bq
