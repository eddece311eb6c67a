/*
 * Runs the file system helpers against real temporary folders and checks their effect on disk, not
 * just what they return. The moves report through std::error_code, which is true on failure, so
 * EXPECT_FALSE around a move means it succeeded. The refusal tests are written once and run for
 * three move functions through a parameterized fixture, while successful moves have plain tests of
 * their own. The last tests split, join and resolve paths as text.
 */
#include "platform/file_system.h"
#include "platform/start_directory.h"
#include "platform/unique_fd.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace bq {
namespace {

using test::readBytes;
using test::TempFolder;
using test::writeBytes;

TEST(FileSystem, ExistsTellsFilesFromFoldersAndNeverFindsPatterns)
{
    TempFolder folder;
    writeBytes(folder / "file.bin", "x");
    writeBytes(folder / "star*name", "x");  // a legal name here, yet a pattern to the program
    writeBytes(folder / "ask?name", "x");
    std::filesystem::create_directory(folder / "sub");
    struct Case {
        std::string path;
        bool file;
        bool folder;
    };
    // The "star*name" and "ask?name" files exist, so their false results can only come from the
    // helpers turning the characters down. "*" would find something if it were expanded, since the
    // folder is not empty.
    const Case cases[] = {
        {(folder / "file.bin").string(), true, false},
        {(folder / "sub").string(), false, true},
        {(folder / "missing").string(), false, false},
        {(folder / "star*name").string(), false, false},
        {(folder / "ask?name").string(), false, false},
        {(folder / "*").string(), false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        // Both helpers are asked about every path, so a folder must also be refused as a file and
        // a file as a folder.
        EXPECT_EQ(fileExists(c.path), c.file) << c.path;
        EXPECT_EQ(folderExists(c.path), c.folder) << c.path;
    }
}

TEST(FileSystem, MoveRenamesFileAndFolder)
{
    TempFolder folder;
    writeBytes(folder / "a.bin", "data");
    EXPECT_FALSE(moveNoReplace(folder / "a.bin", folder / "b.bin"));
    EXPECT_FALSE(std::filesystem::exists(folder / "a.bin"));
    EXPECT_EQ(readBytes(folder / "b.bin"), "data");
    std::filesystem::create_directory(folder / "d1");
    writeBytes(folder / "d1" / "x", "1");
    EXPECT_FALSE(moveNoReplace(folder / "d1", folder / "d2"));
    EXPECT_EQ(readBytes(folder / "d2" / "x"), "1");
}

using MoveFunction = std::error_code (*)(const std::filesystem::path&, const std::filesystem::path&);

// The parameter is a plain function pointer, so a further move function of the same signature gets
// all these tests by being added to the Values list below.
class MoveOntoExisting : public ::testing::TestWithParam<MoveFunction> {};

TEST_P(MoveOntoExisting, FileFailsAndBothStayByteForByte)
{
    TempFolder folder;
    writeBytes(folder / "old.bin", "old bytes");
    // The two contents differ in length, 9 bytes against 23, so a replaced, truncated or partly
    // overwritten file shows in the comparisons.
    writeBytes(folder / "new.bin", "new bytes, other length");
    EXPECT_EQ(GetParam()(folder / "old.bin", folder / "new.bin"), std::errc::file_exists);
    EXPECT_EQ(readBytes(folder / "old.bin"), "old bytes");
    EXPECT_EQ(readBytes(folder / "new.bin"), "new bytes, other length");
}

TEST_P(MoveOntoExisting, FolderFailsAndBothStayWhole)
{
    TempFolder folder;
    for (const char* name : {"a", "b", "empty"}) std::filesystem::create_directory(folder / name);
    writeBytes(folder / "a" / "f", "in a");
    writeBytes(folder / "b" / "f", "in b");
    EXPECT_EQ(GetParam()(folder / "a", folder / "b"), std::errc::file_exists);
    // The empty target is the telling one: POSIX rename refuses a folder with entries but silently
    // replaces an empty one, so a plain rename would pass the line above and fail here.
    EXPECT_EQ(GetParam()(folder / "a", folder / "empty"), std::errc::file_exists);
    EXPECT_EQ(readBytes(folder / "a" / "f"), "in a");
    EXPECT_EQ(readBytes(folder / "b" / "f"), "in b");
    EXPECT_TRUE(std::filesystem::is_empty(folder / "empty"));
}

TEST_P(MoveOntoExisting, FileOntoFolderFails)
{
    TempFolder folder;
    writeBytes(folder / "a", "x");
    std::filesystem::create_directory(folder / "b");
    // Any error passes here; unlike the tests above, this one does not pin the code to
    // file_exists.
    EXPECT_TRUE(GetParam()(folder / "a", folder / "b"));
    EXPECT_EQ(readBytes(folder / "a"), "x");
    EXPECT_TRUE(std::filesystem::is_directory(folder / "b"));
}

INSTANTIATE_TEST_SUITE_P(EachWay, MoveOntoExisting,
                         ::testing::Values(&moveNoReplace, &moveNoReplaceByLink, &moveNoReplaceByCheck),
                         [](const auto& info) {
                             // Gives each run a readable suffix, such as FileOntoFolderFails/Link.
                             // "Check" is the fallback, so a fourth function needs its own branch:
                             // GoogleTest rejects duplicate names.
                             if (info.param == &moveNoReplace) return "Rename";
                             return info.param == &moveNoReplaceByLink ? "Link" : "Check";
                         });

TEST(FileSystem, MoveByCheckMovesAFileAndAFolder)
{
    TempFolder folder;
    writeBytes(folder / "a", "x");
    std::filesystem::create_directory(folder / "d1");
    writeBytes(folder / "d1" / "f", "in d1");
    EXPECT_FALSE(moveNoReplaceByCheck(folder / "a", folder / "b"));
    EXPECT_FALSE(moveNoReplaceByCheck(folder / "d1", folder / "d2"));
    EXPECT_FALSE(std::filesystem::exists(folder / "a"));
    EXPECT_FALSE(std::filesystem::exists(folder / "d1"));
    EXPECT_EQ(readBytes(folder / "b"), "x");
    EXPECT_EQ(readBytes(folder / "d2" / "f"), "in d1");
}

// Here names keep their case, so a name that differs from the old one only in case is either
// free or another file's, which no move may replace. (On a file system blind to case the other
// side shows: the end-to-end tests on exFAT.)
TEST(FileSystem, ANameDifferingOnlyInCaseIsTakenOnlyByAnotherEntry)
{
    struct Case {
        std::vector<std::string> entries;
        std::string from;
        std::string to;
        bool taken;
    };
    const Case cases[] = {
        {{"a.gba"}, "a.gba", "b.gba", false},          {{"a.gba", "b.gba"}, "a.gba", "b.gba", true},
        {{"a.gba"}, "a.gba", "A.GBA", false},          {{"a.gba", "A.GBA"}, "a.gba", "A.GBA", true},
        {{"a.gba", "B.gba"}, "a.gba", "b.gba", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from + " -> " + c.to);
        TempFolder folder;
        // Each file holds its own name as content, so reading a name after the move tells which
        // file ended up there.
        for (const std::string& name : c.entries) writeBytes(folder / name, name);
        const UniqueFd folderFd(::open(folder.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(folderFd);
        // Both questions must come before the move, which changes the entries they ask about. The
        // answer has to be the same for names relative to a descriptor and for whole paths.
        EXPECT_EQ(nameTakenFrom(folderFd.get(), c.from, c.to), c.taken);
        EXPECT_EQ(nameTakenFrom(AT_FDCWD, (folder / c.from).string(), (folder / c.to).string()), c.taken);

        const std::error_code moved = moveNoReplaceByCheck(folder / c.from, folder / c.to);

        // This line alone would let a different error pass in a free case; the next two catch it.
        // For a.gba to A.GBA, a free target must then read "a.gba" with the old name gone, a taken
        // one still "A.GBA" with the old name kept.
        EXPECT_EQ(moved == std::errc::file_exists, c.taken) << moved.message();
        EXPECT_EQ(readBytes(folder / c.to), c.taken ? c.to : c.from);
        EXPECT_EQ(std::filesystem::exists(folder / c.from), c.taken);
    }
}

TEST(FileSystem, MoveByLinkMovesAFile)
{
    TempFolder folder;
    writeBytes(folder / "a", "x");
    EXPECT_FALSE(moveNoReplaceByLink(folder / "a", folder / "b"));
    // A second link to the file would satisfy the content check alone; it is a move only once the
    // old name is gone.
    EXPECT_FALSE(std::filesystem::exists(folder / "a"));
    EXPECT_EQ(readBytes(folder / "b"), "x");
}

TEST(FileSystem, MoveOfMissingSourceFails)
{
    TempFolder folder;
    // The target is free, so the missing source is the only thing left to fail on.
    EXPECT_EQ(moveNoReplace(folder / "none", folder / "b"), std::errc::no_such_file_or_directory);
}

TEST(FileSystem, SetFileTimesSetsAccessAndModification)
{
    TempFolder folder;
    writeBytes(folder / "a", "x");
    ASSERT_TRUE(setFileTimes(folder / "a", 946652400));
    struct stat status {};
    ASSERT_EQ(::stat((folder / "a").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtime, 946652400);
    EXPECT_EQ(status.st_atime, 946652400);
    // Here true means success, the reverse of the moves' error codes.
    EXPECT_FALSE(setFileTimes(folder / "missing", 0));
}

// A link in the folder gets the times itself; the file it points to, which may lie anywhere,
// keeps its own, by path and by folder descriptor alike.
TEST(FileSystem, SetFileTimesOnALinkLeavesTheFileItPointsTo)
{
    TempFolder folder;
    TempFolder elsewhere;
    writeBytes(elsewhere / "target", "x");
    // The target first gets a time unlike the one given to the links, so a call that followed a
    // link would show up as a changed target.
    ASSERT_TRUE(setFileTimes(elsewhere / "target", 1234567890));
    std::filesystem::create_symlink(elsewhere / "target", folder / "byPath");
    std::filesystem::create_symlink(elsewhere / "target", folder / "byName");
    const UniqueFd folderFd(::open(folder.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folderFd);
    EXPECT_TRUE(setFileTimes(folder / "byPath", 946652400));
    EXPECT_TRUE(setFileTimesAt(folderFd.get(), "byName", 946652400));
    struct stat status {};
    for (const char* link : {"byPath", "byName"}) {
        // lstat reads the link's own times; stat would follow it and report the target's.
        ASSERT_EQ(::lstat((folder / link).c_str(), &status), 0);
        EXPECT_EQ(status.st_mtime, 946652400) << link;
    }
    ASSERT_EQ(::stat((elsewhere / "target").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtime, 1234567890);
    EXPECT_EQ(status.st_atime, 1234567890);
}

TEST(FileSystem, ParentFolderAndLastComponent)
{
    struct Case {
        const char* path;
        const char* parent;
        const char* last;
    };
    // The split falls at the last slash. "/Game" is the exception to a plain cut: its parent stays
    // "/", since dropping that slash would lose the root.
    const Case cases[] = {
        {"/games/ps/Game", "/games/ps", "Game"},
        {"/games/ソフト/ソ", "/games/ソフト", "ソ"},  // CP932 trail byte 0x5C never splits
        {"/Game", "/", "Game"},
        {"Game", "", "Game"},
        {"/games/", "/games", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parentFolder(c.path), c.parent) << c.path;
        EXPECT_EQ(lastComponent(c.path), c.last) << c.path;
    }
}

TEST(FileSystem, ChildPathJoinsWithOneSeparator)
{
    EXPECT_EQ(childPath("/games", "X.bin"), "/games/X.bin");
    EXPECT_EQ(childPath("/games/", "X.bin"), "/games/X.bin");
    EXPECT_EQ(childPath("/", "X.bin"), "/X.bin");
    // Splitting and joining must give the path back: "/" and "X" make "/X", not "//X".
    EXPECT_EQ(childPath(parentFolder("/X"), lastComponent("/X")), "/X");
}

TEST(StartDirectoryTest, ResolvesRelativeNamesAgainstTheStartFolder)
{
    // The test never creates this folder, so resolving has to work on the text alone, without
    // asking the disk.
    const StartDirectory start("/start/here");
    EXPECT_EQ(start.resolve("log.txt"), "/start/here/log.txt");
    EXPECT_EQ(start.resolve("log/HaveIDPS.dat"), "/start/here/log/HaveIDPS.dat");
    EXPECT_EQ(start.resolve("/abs/db.txt"), "/abs/db.txt");
    EXPECT_EQ(StartDirectory().path(), std::filesystem::current_path());
}

}  // namespace
}  // namespace bq
