#include "platform/folder_index.h"
#include "platform/text_file_replace.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace bq {
namespace {

using test::TempFolder;
using test::writeBytes;

TEST(FolderIndexTest, FilesWithBaseNameIgnoreCaseAndTakeTheBaseLiterally)
{
    TempFolder folder;
    for (const char* name : {"Game.cue", "game.bin", "GAME.old.iso", "gamex.bin", "game", "game*.x", "gam.bin",
                             "ゲーム.iso", "ＡＢ.bin"}) {
        writeBytes(folder / name, "");
    }
    std::filesystem::create_directory(folder / "game.dir");
    FolderIndex index;
    const std::string dir = folder.path().string();
    // GAME.old.iso belongs to the set "GAME.old".
    EXPECT_EQ(index.filesWithBaseName(dir, "game"), (std::vector<std::string>{"Game.cue", "game.bin"}));
    EXPECT_EQ(index.filesWithBaseName(dir, "game.OLD"), std::vector<std::string>{"GAME.old.iso"});
    EXPECT_TRUE(index.filesWithBaseName(dir, "").empty());
    EXPECT_EQ(index.filesWithBaseName(dir, "game*"), std::vector<std::string>{"game*.x"});
    EXPECT_EQ(index.filesWithBaseName(dir, "ゲーム"), std::vector<std::string>{"ゲーム.iso"});
    EXPECT_EQ(index.filesWithBaseName(dir, "ａｂ"), std::vector<std::string>{"ＡＢ.bin"});
    EXPECT_TRUE(index.filesWithBaseName(dir, "none").empty());
    EXPECT_TRUE(index.filesWithBaseName(dir + "/missing", "game").empty());
}

// Names that differ only in case cannot come from a system blind to case: they are sets of
// their own exact base names. Without such a pair, case does not split a set.
TEST(FolderIndexTest, NamesDifferingOnlyInCaseSplitTheSetByExactBaseName)
{
    TempFolder folder;
    for (const char* name : {"GAME.gba", "game.gba", "game.sav", "X.BIN", "x.cue", "Solo.GBA", "solo.sav"}) {
        writeBytes(folder / name, "");
    }
    std::filesystem::create_directory(folder / "Solo.gba");  // a folder is no file of a set
    FolderIndex index;
    const std::string dir = folder.path().string();
    struct Case {
        const char* base;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"GAME", {"GAME.gba"}},
        {"game", {"game.gba", "game.sav"}},
        // No file of this exact base name: every match, as before.
        {"Game", {"GAME.gba", "game.gba", "game.sav"}},
        {"X", {"X.BIN", "x.cue"}},
        {"x", {"X.BIN", "x.cue"}},
        {"solo", {"Solo.GBA", "solo.sav"}},
    };
    for (const Case& c : cases) EXPECT_EQ(index.filesWithBaseName(dir, c.base), c.files) << c.base;
}

TEST(FolderIndexTest, ListsOnceAndFollowsRecordedMoves)
{
    TempFolder folder;
    writeBytes(folder / "a.bin", "");
    writeBytes(folder / "a.cue", "");
    FolderIndex index;
    const std::string dir = folder.path().string();
    ASSERT_EQ(index.filesWithBaseName(dir, "a").size(), 2u);
    // A file made behind the index's back is not seen until the folder is listed anew.
    writeBytes(folder / "a.iso", "");
    EXPECT_EQ(index.filesWithBaseName(dir, "a").size(), 2u);
    index.recordMove(dir, "a.bin", "B.bin");
    EXPECT_EQ(index.filesWithBaseName(dir, "a"), std::vector<std::string>{"a.cue"});
    EXPECT_EQ(index.filesWithBaseName(dir, "b"), std::vector<std::string>{"B.bin"});
    EXPECT_EQ(index.entries(dir).front().name, "B.bin");
    index.forget(dir);
    EXPECT_EQ(index.filesWithBaseName(dir, "a"), (std::vector<std::string>{"a.bin", "a.cue", "a.iso"}));
}

// The stamp of the file the job read last stands for it only while nothing happened to it that
// the index knows of: a move, a change by the job, a new listing.
TEST(FolderIndexTest, KeepsTheStampOfTheFileItReadLastUntilTheFileMovesOrChanges)
{
    TempFolder folder;
    writeBytes(folder / "game.gba", "image");
    writeBytes(folder / "other.gba", "another image");
    std::filesystem::create_symlink("other.gba", folder / "link.gba");
    const std::string dir = folder.path().string();
    const std::string game = (folder / "game.gba").string();
    const std::string other = (folder / "other.gba").string();
    FolderIndex index;
    EXPECT_FALSE(index.openedStamp(dir, "game.gba"));

    ASSERT_TRUE(index.openFile(game, O_RDONLY));
    const auto standing = fileStampAt(AT_FDCWD, game);
    ASSERT_TRUE(standing);
    EXPECT_EQ(index.openedStamp(dir, "game.gba"), standing);
    EXPECT_FALSE(index.openedStamp(dir, "GAME.gba"));  // of exactly that name
    EXPECT_FALSE(index.openedStamp(dir + "/", "game.gba"));

    ASSERT_TRUE(index.openFile(other, O_RDONLY));
    EXPECT_FALSE(index.openedStamp(dir, "game.gba"));
    EXPECT_EQ(index.openedStamp(dir, "other.gba"), fileStampAt(AT_FDCWD, other));

    index.recordChanged(dir, "other.gba");
    EXPECT_FALSE(index.openedStamp(dir, "other.gba"));

    ASSERT_TRUE(index.openFile(game, O_RDONLY));
    index.recordMove(dir, "game.gba", "Title.gba");
    EXPECT_FALSE(index.openedStamp(dir, "game.gba"));
    EXPECT_FALSE(index.openedStamp(dir, "Title.gba"));

    ASSERT_TRUE(index.openFile(other, O_RDONLY));
    index.forget(dir);
    EXPECT_FALSE(index.openedStamp(dir, "other.gba"));

    // Opened through a link, the stamp would be the target's: the link keeps none.
    ASSERT_TRUE(index.openFile((folder / "link.gba").string(), O_RDONLY));
    EXPECT_FALSE(index.openedStamp(dir, "link.gba"));
    EXPECT_FALSE(index.openedStamp(dir, "other.gba"));

    // Opened to be written, it is no longer what was read.
    ASSERT_TRUE(index.openFile(other, O_RDONLY));
    ASSERT_TRUE(index.openFile(other, O_WRONLY));
    EXPECT_FALSE(index.openedStamp(dir, "other.gba"));
}

pid_t deadPid()
{
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// The strays of a folder are those its listing holds, of any file, removed once for a job; the
// listing then holds them no more.
TEST(FolderIndexTest, ClearsTheStraysItsListingHoldsOnce)
{
    TempFolder folder;
    const std::string dir = folder.path().string();
    const pid_t dead = deadPid();
    const std::vector<std::string> strays = {temporaryNameOf("A.cue", dead, "abcdef"),
                                             temporaryNameOf("settings.ini", dead, "ZZ0099")};
    const std::vector<std::string> kept = {"A.cue", temporaryNameOf("A.cue", ::getpid(), "abcdef"), ".A.cue.backup"};
    for (const std::string& name : strays) writeBytes(folder / name, "stray");
    for (const std::string& name : kept) writeBytes(folder / name, "kept");
    const std::string strayFolder = temporaryNameOf("B.cue", dead, "folder");
    std::filesystem::create_directory(folder / strayFolder);

    FolderIndex index;
    ASSERT_EQ(index.entries(dir).size(), 6u);
    index.clearStrayTemporaries(dir);
    for (const std::string& name : strays) {
        EXPECT_FALSE(std::filesystem::exists(folder / name)) << name;
        EXPECT_FALSE(index.holds(dir, name)) << name;
    }
    for (const std::string& name : kept) EXPECT_TRUE(index.holds(dir, name)) << name;
    EXPECT_TRUE(std::filesystem::is_directory(folder / strayFolder));
    EXPECT_EQ(index.entries(dir).size(), 4u);

    const std::string later = temporaryNameOf("A.cue", dead, "later1");
    writeBytes(folder / later, "stray");
    index.clearStrayTemporaries(dir);
    EXPECT_TRUE(std::filesystem::exists(folder / later));
}

}  // namespace
}  // namespace bq
