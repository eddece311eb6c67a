// A rename run's journal puts the run back: names, bytes and times as they were; a name taken
// since keeps its set where it is; a second undo and a dry run change nothing; and a run killed
// at any moment leaves a journal from which every moved file comes back.

#include "e2e/cli_fixture.h"
#include "e2e/killed_runs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace bq {
namespace {

namespace fs = std::filesystem;
using test::CliTest;
using test::databaseLine;
using test::readBytes;
using test::renameSummary;
using test::TimedTree;
using test::timedTreeOf;
using test::Tree;
using test::treeOf;
using test::writeBytes;
using test::writeTree;

// Lists the journal files below a start folder, in no particular order. The folder is absent until
// a journal has been written, and directory_iterator throws on a missing path, so that case yields
// an empty list.
std::vector<fs::path> journals(const fs::path& start)
{
    std::vector<fs::path> files;
    if (!fs::exists(start / "log/journal")) return files;
    for (const auto& entry : fs::directory_iterator(start / "log/journal")) files.push_back(entry.path());
    return files;
}

class Undo : public CliTest {
protected:
    // Three cartridge sets of which two rename; one's new name is held by a file of no set, so
    // it stays (with --timestamps its times were set all the same). One old name is no UTF-8.
    void writeCollection()
    {
        // The old names sit beside a plain file called Taken.gba, the very name the database gives
        // c.gba. Alpha and Bravo are two files each, so one run moves four files, which the
        // journal list test counts.
        writeTree(images(), {{"Alpha.gba", test::gbaImage("ALPHA", "ALPJ", "01")},
                             {"Alpha.sav", "save of alpha"},
                             {"b\xff\xfe.gba", test::gbaImage("BRAVO", "BRVJ", "01")},
                             {"b\xff\xfe.sav", "save of bravo"},
                             {"c.gba", test::gbaImage("CHARLIE", "CHRJ", "01")},
                             {"Taken.gba", "a file of no set"}});
        test::stampFiles(images());
        database_ = writeDatabase({databaseLine("ALPJ", "Renamed Alpha", "GBA", "20040708"),
                                   databaseLine("BRVJ", "Renamed Bravo", "GBA", "19991231"),
                                   databaseLine("CHRJ", "Taken", "GBA", "20010101")});
    }

    // A fixed zone keeps the times made from the database dates the same on any machine. POSIX
    // counts the offset westward, so JST-9 means nine hours ahead of UTC.
    test::ProgramResult rename() { return runRename("GBA", database_, {"--timestamps"}, {"TZ=JST-9"}); }

    std::string database_;
};

TEST_F(Undo, PutsBackNamesBytesAndTimesOfEverySetTheRunTouched)
{
    writeCollection();
    const TimedTree before = timedTreeOf(images());

    const test::ProgramResult renamed = rename();
    ASSERT_EQ(renamed.exitStatus, 0) << renamed.err;
    // Alpha and Bravo are renamed, Taken.gba has no ID, and c.gba is identified but not moved
    // because its new name is held.
    ASSERT_NE(renamed.out.find(renameSummary({.renamed = 2, .noId = 1, .notMoved = 1})), std::string::npos)
        << renamed.out;
    ASSERT_TRUE(fs::exists(images() / "Renamed Bravo.sav"));
    // Without a visible change here, the final comparison with the first snapshot would pass even
    // if undo did nothing.
    ASSERT_NE(timedTreeOf(images()), before);

    const test::ProgramResult undone = run({"undo"});

    EXPECT_EQ(undone.exitStatus, 0) << undone.err;
    EXPECT_NE(undone.out.find("Sets put back:2"), std::string::npos) << undone.out;
    // The timed tree also covers c.gba, which never moved but had its times set, so undo has to
    // restore more than the moved files.
    EXPECT_EQ(timedTreeOf(images()), before);
}

TEST_F(Undo, ANameTakenSinceKeepsItsSetWhereItIsAndOverwritesNothing)
{
    writeCollection();
    const test::ProgramResult renamed = rename();
    ASSERT_EQ(renamed.exitStatus, 0) << renamed.err;
    // Only the save's old name is taken and Alpha.gba is still free, yet the whole set must stay,
    // or the image and its save would end up under different names.
    writeBytes(images() / "Alpha.sav", "a new file under an old name");
    const Tree afterRename = treeOf(images());

    const test::ProgramResult undone = run({"undo"});

    EXPECT_EQ(undone.exitStatus, 0) << undone.err;
    // The message names the set by its old path without an extension, hence /Alpha and not
    // /Alpha.sav.
    EXPECT_NE(undone.err.find("Not put back, a name is taken by another file : " + images().string() + "/Alpha"),
              std::string::npos)
        << undone.err;
    EXPECT_NE(undone.out.find("Sets put back:1"), std::string::npos) << undone.out;
    // The expected tree starts from the state after the rename, so it already holds the new
    // Alpha.sav and both Renamed Alpha files. Only Bravo's two files go back to their old names.
    Tree expected = afterRename;
    expected.erase("Renamed Bravo.gba");
    expected.erase("Renamed Bravo.sav");
    expected["b\xff\xfe.gba"] = afterRename.at("Renamed Bravo.gba");
    expected["b\xff\xfe.sav"] = afterRename.at("Renamed Bravo.sav");
    EXPECT_EQ(treeOf(images()), expected);
}

TEST_F(Undo, ASecondUndoAndADryRunChangeNothing)
{
    writeCollection();
    const TimedTree before = timedTreeOf(images());
    ASSERT_EQ(rename().exitStatus, 0);
    const TimedTree renamed = timedTreeOf(images());
    const std::vector<fs::path> written = journals(start());
    ASSERT_EQ(written.size(), 1u);
    const std::string journal = readBytes(written.front());

    const test::ProgramResult dryRun = run({"undo", "--dry-run"});
    EXPECT_EQ(dryRun.exitStatus, 0) << dryRun.err;
    EXPECT_NE(dryRun.out.find(images().string() + "/Renamed Alpha.gba -> Alpha.gba\n"), std::string::npos)
        << dryRun.out;
    EXPECT_EQ(timedTreeOf(images()), renamed);
    // A dry run must leave the journal byte for byte as it was. Any mark in it could make the real
    // undo below believe its work was done.
    EXPECT_EQ(readBytes(written.front()), journal);

    ASSERT_EQ(run({"undo"}).exitStatus, 0);
    ASSERT_EQ(timedTreeOf(images()), before);
    // Taken since by a new file: a second undo must not move anything again.
    writeBytes(images() / "Renamed Alpha.gba", "made after the undo");
    // Taken after the new file is planted. If the second undo replayed its moves, this file would
    // be carried off to Alpha.gba and the trees would differ.
    const TimedTree afterUndo = timedTreeOf(images());

    const test::ProgramResult again = run({"undo"});

    EXPECT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_NE(again.out.find("Undone already"), std::string::npos) << again.out;
    EXPECT_EQ(timedTreeOf(images()), afterUndo);
}

TEST_F(Undo, WithoutAJournalItStopsAsAUsageError)
{
    const test::ProgramResult result = run({"undo"});

    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_NE(result.out.find("No journal"), std::string::npos) << result.out;
}

TEST_F(Undo, TheJournalListShowsEachRunItsMovesAndWhetherUndone)
{
    writeCollection();
    // Rename, undo, rename gives two journals with the same folder and the same four moves, so
    // only the end of the line tells them apart.
    ASSERT_EQ(rename().exitStatus, 0);
    ASSERT_EQ(run({"undo"}).exitStatus, 0);
    ASSERT_EQ(rename().exitStatus, 0);

    const test::ProgramResult listed = run({"journal"});

    EXPECT_EQ(listed.exitStatus, 0) << listed.err;
    const std::string line = "  " + images().string() + "  Moves:4";
    const size_t first = listed.out.find(line + "  undone");
    // The search starts past the first hit, so the open run must be listed after the undone one.
    // If the first search fails, npos + 1 wraps to 0 and the whole text is searched.
    const size_t second = listed.out.find(line + "  (", first + 1);
    EXPECT_NE(first, std::string::npos) << listed.out;
    EXPECT_NE(second, std::string::npos) << listed.out;
}

// A few thousand sets, so that the kills land in every phase of a run.
constexpr size_t kSets = 2000;
constexpr int kKills = 6;

std::string gameCode(size_t i)
{
    // Counts in base 26 behind a fixed Q, so the codes stay distinct up to 26 * 676 = 17576 sets.
    // For i = 1999: 1999 / 676 = 2 gives C, 76 % 26 = 24 gives Y, 1999 % 26 = 23 gives X, so QCYX.
    return {'Q', static_cast<char>('A' + i / 676), static_cast<char>('A' + i / 26 % 26),
            static_cast<char>('A' + i % 26)};
}

class KilledRunUndo : public test::KilledRunTest {
protected:
    void prepare() override
    {
        resetFolders();
        // The collection and its database are built once per test object. Later calls only write
        // them out again, so each round starts from the same 4000 files.
        if (collection_.empty()) {
            for (size_t i = 0; i < kSets; ++i) {
                const std::string name = "g" + std::to_string(10000 + i);
                collection_[name + ".gba"] = test::gbaImage("GAME", gameCode(i), "01");
                collection_[name + ".sav"] = "save of " + gameCode(i);
                database_.push_back(databaseLine(gameCode(i), "Title " + std::to_string(i), "GBA"));
            }
        }
        writeTree(images(), collection_);
        writeDatabase(database_);
    }

    std::unique_ptr<test::RunningProgram> startRun() override { return startRename("GBA"); }

    Tree collection_;
    std::vector<std::string> database_;
};

TEST_P(KilledRunUndo, UndoAfterAKillBringsBackEveryFileOnceWithItsBytes)
{
    prepare();
    const auto began = std::chrono::steady_clock::now();
    // One undisturbed run is timed first, and its length is handed to killAtRandom as the span for
    // the kills.
    ASSERT_EQ(startRun()->finish().exitStatus, 0);
    const auto duration = std::chrono::steady_clock::now() - began;

    killAtRandom(kKills, duration, [&] {
        // Killed before its journal was made, or before the journal's first set, the run had
        // moved nothing, and there is nothing to undo.
        bool beganASet = false;
        for (const fs::path& journal : journals(start()))
            beganASet = beganASet || readBytes(journal).find("\"record\":\"set-begin\"") != std::string::npos;
        const test::ProgramResult undone = run({"undo"});
        // Status 2 is what undo returns when it finds nothing to work on, as in the test without a
        // journal. One begun set in any journal is enough to expect 0.
        EXPECT_EQ(undone.exitStatus, beganASet ? 0 : 2) << undone.out << undone.err;
        const Tree afterUndo = treeOf(images());
        EXPECT_EQ(afterUndo.size(), collection_.size());
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print both trees, thousands of files
        // with their bytes, on a failure.
        EXPECT_TRUE(afterUndo == collection_) << "the tree differs after the undo";
    });
}

// Runs the kill test once for each value of the fixture's bool parameter.
INSTANTIATE_TEST_SUITE_P(MoveKinds, KilledRunUndo, ::testing::Values(false, true), test::moveKindName);

}  // namespace
}  // namespace bq
