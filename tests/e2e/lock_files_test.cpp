// The start folder's history lock (log/.lock) guards the owned-identifier log and the journals
// of every run from it. One that cannot be had at all, because something else stands in its
// place or it cannot be made, stops the run before it changes anything: a run left unguarded
// would write the history beside another run and lose that run's part.

#include "e2e/cli_fixture.h"
#include "support/read_only_folder.h"
#include "support/special_files.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bq {
namespace {

using test::contains;

using test::CliTest;
using test::databaseLine;
using test::readBytes;
using test::treeOf;
using test::writeBytes;

namespace fs = std::filesystem;

constexpr const char* kStopped = "A lock the run needs cannot be had; nothing was done.";

class LockFiles : public CliTest {
protected:
    fs::path lockFile() const { return start() / "log/.lock"; }

    // One set renamed by a first run, so that there is a journal to undo, and a second image
    // still to be renamed.
    void renameFirstSet()
    {
        writeBytes(images() / "a.gba", test::gbaImage("GAME", "GAMJ", "01"));
        writeBytes(images() / "a.sav", "save a");
        writeDatabase({databaseLine("GAMJ", "Game", "GBA"), databaseLine("OTHJ", "Other", "GBA")});
        const test::ProgramResult first = runRename("GBA", "titles.txt");
        ASSERT_EQ(first.exitStatus, 0) << first.err;
        ASSERT_TRUE(fs::exists(images() / "Game.gba"));
        writeBytes(images() / "b.gba", test::gbaImage("OTHER", "OTHJ", "01"));
    }
};

TEST_F(LockFiles, ALockFileThatIsNoRegularFileStopsRenameAndUndoBeforeAnyChange)
{
    struct Case {
        std::string what;
        std::function<bool(const fs::path&)> make;  // puts it where the lock file goes
        std::string error;                          // the report's words before the path
    };
    const std::string notAFile = "Cannot lock, not a regular file : ";
    std::vector<Case> cases = {
        {"a folder", [](const fs::path& at) { return fs::create_directory(at); }, notAFile},
        {"a link to a folder", [](const fs::path& at) { return ::symlink("/", at.c_str()) == 0; }, notAFile},
        {"a dangling link",
         [](const fs::path& at) { return ::symlink((at.parent_path() / "gone").c_str(), at.c_str()) == 0; }, notAFile},
    };
    for (const test::SpecialKind kind : test::specialKinds()) {
        cases.push_back(
            {test::describe(kind), [kind](const fs::path& at) { return test::makeSpecialFile(at, kind); }, notAFile});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetFolders();
        renameFirstSet();
        fs::remove(lockFile());
        ASSERT_TRUE(c.make(lockFile()));
        const test::Tree imagesBefore = treeOf(images());
        const std::string logBefore = startFile("log.txt");
        const std::string ownedBefore = startFile("log/HaveIDGBA.dat");

        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"rename", "-m", "GBA", "-f", images().string(), "-d", "titles.txt"},
              std::vector<std::string>{"undo"}}) {
            SCOPED_TRACE(command.front());
            const test::ProgramResult result = run(command);
            EXPECT_EQ(result.exitStatus, 1) << result.err;
            EXPECT_TRUE(contains(result.err, c.error + lockFile().string())) << result.err;
            EXPECT_TRUE(contains(result.out, kStopped)) << result.out;
            EXPECT_EQ(treeOf(images()), imagesBefore);
            EXPECT_EQ(startFile("log.txt"), logBefore);
            EXPECT_EQ(startFile("log/HaveIDGBA.dat"), ownedBefore);
        }
        EXPECT_FALSE(fs::exists(start() / "log/gone"));
    }
}

// Without a lock file of its own the history cannot be guarded: the run stops before any move
// and names the file it could not make, with the cause.
TEST_F(LockFiles, ALockFileThatCannotBeMadeStopsTheRunBeforeAnyMove)
{
    struct Case {
        const char* what;
        bool readOnlyStart;  // else a file named log stands where the folder should be
    };
    for (const Case& c : {Case{"a file named log", false}, Case{"a read-only start folder", true}}) {
        SCOPED_TRACE(c.what);
        resetFolders();
        writeBytes(images() / "a.gba", test::gbaImage("GAME", "GAMJ", "01"));
        writeBytes(images() / "a.sav", "save a");
        writeDatabase({databaseLine("GAMJ", "Game", "GBA")});
        if (!c.readOnlyStart) writeBytes(start() / "log", "in the way");
        const test::Tree before = treeOf(images());
        test::ProgramResult result;
        {
            std::optional<test::ReadOnlyFolder> readOnly;
            if (c.readOnlyStart) {
                readOnly.emplace(start());
                if (!readOnly->active()) {
                    GTEST_SKIP() << "this file system cannot refuse writes to a folder (no immutable flag for root)";
                }
            }
            result = runRename("GBA", "titles.txt");
        }
        EXPECT_EQ(result.exitStatus, 1) << result.err;
        EXPECT_TRUE(contains(result.err, "Could not lock : " + lockFile().string() + " (")) << result.err;
        EXPECT_TRUE(contains(result.out, kStopped)) << result.out;
        EXPECT_EQ(treeOf(images()), before);
        EXPECT_FALSE(fs::exists(start() / "log.txt"));
    }
}

// A preview writes nothing into the start folder and takes no history lock: one that cannot
// be had does not keep it from running.
TEST_F(LockFiles, APreviewNeedsNoHistoryLock)
{
    writeBytes(images() / "a.gba", test::gbaImage("GAME", "GAMJ", "01"));
    writeDatabase({databaseLine("GAMJ", "Game", "GBA")});
    fs::create_directories(lockFile());

    const test::ProgramResult result = runRename("GBA", "titles.txt", {"--dry-run"});

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(contains(result.out, images().string() + "/a -> Game")) << result.out;
    EXPECT_TRUE(fs::exists(images() / "a.gba"));
}

}  // namespace
}  // namespace bq
