/*
 * Runs the line reader, the appender and the file replacer against real files in a fresh temporary
 * folder and compares the exact bytes, names and modes left behind. Lines go in and out as UTF-8
 * strings and lie on disk as CP932 with CR LF ends. The replace tests share one pattern: fill a
 * folder, call replaceIn for each entry of kBothWays, then compare the way taken with expectedWay
 * and the listing with namesIn. Failures are real ones, brought about by small guard objects and
 * forked children that change state of the whole process, so each guard must end before later
 * steps that need the normal state.
 */
#include "platform/line_reader.h"
#include "platform/text_file.h"
#include "platform/text_file_replace.h"
#include "support/file_bytes.h"
#include "support/read_only_folder.h"
#include "support/temp_folder.h"

#include "platform/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace bq {
namespace {

using test::readBytes;
using test::TempFolder;
using test::writeBytes;

TEST(TextFileRead, SplitsAtLfAndCrLfAndKeepsLastLineWithoutTerminator)
{
    TempFolder folder;
    // The last line is six bytes, two for each of three characters. Its second byte is 0x5C, the
    // ASCII backslash, so a reader that took single bytes for characters would spoil it.
    writeBytes(folder / "a.txt", "one\r\ntwo\n\nthree\r\n\x83\x5C\x83\x74\x83\x67");
    const auto lines = readCp932Lines(folder / "a.txt");
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, (std::vector<std::string>{"one", "two", "", "three", "ソフト"}));
}

TEST(TextFileRead, TerminatedLastLineGivesNoEmptyExtraLine)
{
    TempFolder folder;
    writeBytes(folder / "a.txt", "a\r\nb\r\n");
    // The LF after "b" ends that line and starts no new one. A file of no bytes, below, still
    // gives a result, but an empty list; no result at all is kept for files that cannot be read.
    EXPECT_EQ(*readCp932Lines(folder / "a.txt"), (std::vector<std::string>{"a", "b"}));
    writeBytes(folder / "empty.txt", "");
    EXPECT_TRUE(readCp932Lines(folder / "empty.txt")->empty());
}

TEST(TextFileRead, MissingFileIsNone)
{
    TempFolder folder;
    EXPECT_FALSE(readCp932Lines(folder / "missing.txt"));
    EXPECT_FALSE(forEachLine(folder / "missing.txt", [](std::string_view) {}));
    EXPECT_FALSE(readCp932Lines(folder.path()));  // a folder is no text file
}

TEST(TextFileRead, LinesLongerThanTheReadBlockArriveWhole)
{
    TempFolder folder;
    // 3145745 bytes, an odd size above 3 MiB, so that the line's end is not on a round block
    // boundary.
    const std::string longLine(3 * 1024 * 1024 + 17, 'x');
    // CR of a CR LF pair falls on different block sizes depending on the line; try several.
    std::string content;
    // The sizes are one byte, one less than 256 KiB, exactly 256 KiB, and several times that. With
    // its CR LF each line also shifts where the next one starts: the second begins at byte 3 and
    // has its CR at byte 262146.
    for (size_t n : {size_t{1}, size_t{262143}, size_t{262144}, longLine.size()}) {
        content += longLine.substr(0, n) + "\r\n";
    }
    // No terminator here, so the end of the file must deliver these four bytes as the fifth line.
    content += "tail";
    writeBytes(folder / "long.txt", content);
    std::vector<size_t> sizes;
    ASSERT_TRUE(forEachLine(folder / "long.txt", [&](std::string_view line) {
        // A CR left on the line would mean the pair was not recognised, for instance because its
        // two bytes were read apart.
        EXPECT_EQ(line.find('\r'), std::string_view::npos);
        sizes.push_back(line.size());
    }));
    EXPECT_EQ(sizes, (std::vector<size_t>{1, 262143, 262144, longLine.size(), 4}));
}

TEST(TextFileWrite, AppendAddsCp932LinesWithCrLfAfterEarlierContent)
{
    TempFolder folder;
    const auto file = folder / "log.txt";
    ASSERT_TRUE(appendCp932Lines(file, {"リネーム開始 : x"}));
    ASSERT_TRUE(appendCp932Lines(file, {"a", "b"}));
    // The escape \x20 ends before the x, which is no hex digit, so the first line closes with a
    // space and a plain x.
    EXPECT_EQ(readBytes(file), "\x83\x8a\x83\x6c\x81\x5b\x83\x80\x8a\x4a\x8e\x6e\x20\x3a\x20x\r\na\r\nb\r\n");
}

TEST(TextFileWrite, UnwritableCharacterIsQuestionMarkAndTheLineStays)
{
    TempFolder folder;
    // The two bytes C3 A9 are one character in UTF-8, which CP932 lacks. One question mark is
    // expected for it, not one for each byte, and the line after it must still be written.
    ASSERT_TRUE(appendCp932Lines(folder / "a.txt", {"caf\xC3\xA9", "next"}));
    EXPECT_EQ(readBytes(folder / "a.txt"), "caf?\r\nnext\r\n");
}

TEST(TextFileWrite, AppendToMissingFolderFails)
{
    TempFolder folder;
    EXPECT_FALSE(appendCp932Lines(folder / "no" / "log.txt", {"x"}));
}

TEST(TextFileWrite, ReplaceWritesWholeFileAndLeavesNoTemporary)
{
    TempFolder folder;
    const auto file = folder / "list.txt";
    // Longer than the new content on purpose: writing over it in place without cutting the file
    // would leave old bytes at the end.
    writeBytes(file, "old content that is longer than the new one\r\n");
    ::chmod(file.c_str(), 0640);
    ASSERT_TRUE(replaceCp932Lines(file, {"所持", "new"}));
    EXPECT_EQ(readBytes(file), "\x8f\x8a\x8e\x9d\r\nnew\r\n");
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0640u);
    int entries = 0;
    // The iterator lists dot files too, so a forgotten hidden temporary would raise the count to
    // 2.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(TextFileWrite, ReplaceThatCannotWriteKeepsTheOldFile)
{
    TempFolder folder;
    const auto file = folder / "list.txt";
    writeBytes(file, "old\r\n");
    std::filesystem::create_directory(folder / "taken");
    // The target is a non-empty folder: the final rename fails, nothing is half-written.
    writeBytes(folder / "taken" / "inside", "x");
    // Renaming a file onto a folder fails, so this gets as far as the last step, while the missing
    // parent folder further down fails before there is a place for a temporary.
    EXPECT_FALSE(replaceCp932Lines(folder / "taken", {"new"}));
    EXPECT_EQ(readBytes(folder / "taken" / "inside"), "x");
    EXPECT_EQ(readBytes(file), "old\r\n");
    EXPECT_FALSE(replaceCp932Lines(folder / "missing" / "list.txt", {"new"}));
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path())) ++entries;
    // list.txt and taken; a third entry would be a temporary left by the failed replace.
    EXPECT_EQ(entries, 2);
}

// While it lives, no file of this process may grow past the limit: a write crossing it is cut
// short, as on a full disk.
class FileSizeLimit {
public:
    // The limit is in bytes and counts for the whole process, so guards must be nested, not
    // overlapped, and other files written meanwhile are held to it as well.
    explicit FileSizeLimit(rlim_t limit)
    {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // By default SIGXFSZ kills the process. Ignored, it lets the write fail with EFBIG
        // instead, and this has to be in place before the limit drops.
        savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. The hard one stays, since a process without privileges
        // could not raise it again in the destructor.
        const rlimit lowered{limit, saved_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        // Restored after the limit, the reverse of the constructor, so that the default action is
        // not back while the low limit still holds.
        std::signal(SIGXFSZ, savedHandler_);
    }
    // A copy would put the saved limit and handler back a second time, perhaps in the middle of
    // another guard's life.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*savedHandler_)(int) = SIG_DFL;
};

TEST(TextFileWrite, AppendCutShortIsTakenBackWhole)
{
    TempFolder folder;
    const auto file = folder / "log.txt";
    writeBytes(file, "abc\r\n");
    // With O_APPEND each write goes to the current end of the file, so once the cut line is taken
    // back, the next append on this same descriptor starts at byte 5 again.
    UniqueFd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    ASSERT_TRUE(fd);
    {
        // The file holds 5 bytes and the line has 7. Up to the limit of 8 only "def" fits, so the
        // append must fail and shrink the file from 8 bytes back to 5.
        FileSizeLimit limit(8);  // room for three bytes of the next line
        EXPECT_FALSE(appendWhole(fd.get(), "defgh\r\n"));
    }
    EXPECT_EQ(readBytes(file), "abc\r\n");
    // Needs the old limit back, as the file grows to 12 bytes.
    EXPECT_TRUE(appendWhole(fd.get(), "defgh\r\n"));
    EXPECT_EQ(readBytes(file), "abc\r\ndefgh\r\n");
}

// Gives bare names, hidden ones included, without descending into subfolders. The set is sorted,
// which the test of the killed writer relies on to find the dot file first.
std::set<std::string> namesIn(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// A child process that sleeps until the test ends: another running copy of the program.
class SleepingChild {
public:
    SleepingChild() : pid_(::fork())
    {
        if (pid_ == 0) {
            // pause returns after a handled signal, hence the loop. The child never leaves it, so
            // it runs none of the test's code or destructors.
            for (;;) ::pause();
        }
    }
    ~SleepingChild()
    {
        // After a failed fork pid_ is -1, and kill with -1 would signal every process this one is
        // allowed to signal.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // Two owners of one pid would kill and wait twice, the second time for an id that may by then
    // belong to another process.
    SleepingChild(const SleepingChild&) = delete;
    SleepingChild& operator=(const SleepingChild&) = delete;

    pid_t pid() const { return pid_; }

private:
    pid_t pid_;
};

// The id of a process that has ended and been reaped.
pid_t deadPid()
{
    // The parent must wait: an ended child stays in the process table until it is reaped, and
    // until then kill still finds its pid.
    const pid_t pid = ::fork();
    // _exit leaves without running exit handlers or flushing stdio buffers copied from the parent,
    // which could print test output twice.
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// While it lives, the process's umask is the one given.
class Umask {
public:
    // umask sets the new mask and returns the old one in a single call, so saving and setting
    // cannot be split.
    explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
    ~Umask() { ::umask(saved_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t saved_;
};

// Whether the folder's file system makes files without a name (O_TMPFILE).
bool unnamedFilesIn(const std::filesystem::path& folder)
{
    // O_TMPFILE takes the folder's path, not a file's, and needs write access in the flags. The
    // probe leaves nothing to clean up, as a file without a name disappears once its descriptor is
    // closed.
    return UniqueFd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600)).operator bool();
}

// The way a replace in this folder is expected to take when tried first the given way.
ReplaceTemporary expectedWay(const std::filesystem::path& folder, ReplaceTemporary first)
{
    // Asking for unnamed falls back to named where the file system cannot do it; asking for named
    // is expected to stay named everywhere.
    return first == ReplaceTemporary::unnamed && unnamedFilesIn(folder) ? ReplaceTemporary::unnamed
                                                                        : ReplaceTemporary::named;
}

// Opens the folder for one replace and returns the way that was taken. A folder that cannot be
// opened gives nullopt, just as a failed replace is expected to, so callers check both with
// EXPECT_FALSE.
std::optional<ReplaceTemporary> replaceIn(const std::filesystem::path& folder, const std::string& name,
                                          std::string_view bytes, ReplaceTemporary first)
{
    const UniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd) return std::nullopt;
    return replaceFileBytesAt(folderFd.get(), name, bytes, first);
}

// On a file system without O_TMPFILE both entries end in the named way; the loops still hold there
// because they compare with expectedWay.
const ReplaceTemporary kBothWays[] = {ReplaceTemporary::unnamed, ReplaceTemporary::named};

std::string wayName(ReplaceTemporary way)
{
    return way == ReplaceTemporary::unnamed ? "unnamed" : "named";
}

// lstat describes a link itself rather than its target. The file type bits are kept, so comparing
// with S_IFREG also proves that a link became a regular file; 0 means the name could not be
// examined.
mode_t modeOf(const std::filesystem::path& file)
{
    struct stat status {};
    return ::lstat(file.c_str(), &status) == 0 ? status.st_mode : 0;
}

TEST(TextFileReplaceTemporaries, NameHoldsTheProgramAndTheWritersProcess)
{
    EXPECT_EQ(temporaryNameOf("Game.cue", 4242, "abc123"), ".Game.cue.barrowquint-4242-abc123.tmp");
    // A name too long for its temporary to fit NAME_MAX is cut, before a whole character.
    std::string kana;
    // Each あ is three bytes in UTF-8, so a cut at any other multiple would break a character.
    for (int i = 0; i < 80; ++i) kana += "あ";  // 240 bytes
    const std::string temporary = temporaryNameOf(kana, 2147483647, "abc123");
    EXPECT_LE(temporary.size(), size_t{NAME_MAX});
    // The leading dot and the part from ".barrowquint-" on take 1 + 34 bytes, which leaves 220 of
    // 255 for the name. That holds 73 whole characters, 219 bytes, and the result is 254 bytes
    // long.
    EXPECT_EQ(temporary, "." + kana.substr(0, 73 * 3) + ".barrowquint-2147483647-abc123.tmp");
}

TEST(TextFileReplaceTemporaries, UserFilesBesideTheTargetSurviveAndOnlyADeadWritersTemporariesGo)
{
    // Must live through both loops, because its temporaries count as another writer's only while
    // the process runs.
    const SleepingChild otherCopy;
    ASSERT_GT(otherCopy.pid(), 0);
    const std::string self = std::to_string(::getpid());
    const std::string live = std::to_string(otherCopy.pid());
    // Made while the sleeping child runs, so the dead id cannot be the same as the live one.
    const std::string dead = std::to_string(deadPid());
    for (const ReplaceTemporary way : kBothWays) {
        for (const std::string target : {"Game.cue", "titles.txt", "out.csv"}) {
            SCOPED_TRACE(target + " " + wayName(way));
            TempFolder folder;
            const std::string tag = "." + target + ".barrowquint-";
            writeBytes(folder / target, "old");
            // Past the user's own names and the two running writers, each entry spoils one part of
            // the pattern: a leading zero, a suffix of five or seven characters or with an
            // underscore, a wrong ending, a missing, malformed or oversized pid, a missing hyphen,
            // wrong case, no leading dot, or another target.
            const std::set<std::string> keptFiles{
                "." + target + ".backup",  // the user's own, of the old form ".NAME.XXXXXX"
                "." + target + ".edited",
                "." + target + ".AbC123",
                tag + self + "-abcdef.tmp",  // ours, still being written
                tag + live + "-abcdef.tmp",  // another running copy's
                tag + "0" + dead + "-abcdef.tmp",
                tag + dead + "-abcde.tmp",
                tag + dead + "-abcdefg.tmp",
                tag + dead + "-abc_ef.tmp",
                tag + dead + "-abcdef.TMP",
                tag + dead + "-abcdef",
                tag + dead + "-abcdef.tmp.backup",
                tag + "-abcdef.tmp",
                tag + "x" + dead + "-abcdef.tmp",
                tag + dead + "abcdef.tmp",
                tag + "99999999999-abcdef.tmp",
                "." + target + ".BARROWQUINT-" + dead + "-abcdef.tmp",
                target + ".barrowquint-" + dead + "-abcdef.tmp",
                ".other.txt.barrowquint-" + dead + "-abcdef.tmp",
            };
            for (const std::string& name : keptFiles) writeBytes(folder / name, "user");
            // "folder" and "linked" have six letters, so these two names fit the pattern fully.
            // They must stay for what they are, a folder and a link, not for how they are spelled.
            const std::string deadFolder = tag + dead + "-folder.tmp";
            const std::string deadLink = tag + dead + "-linked.tmp";
            std::filesystem::create_directory(folder / deadFolder);
            std::filesystem::create_symlink(target, folder / deadLink);
            for (const std::string& stray : {tag + dead + "-abcdef.tmp", tag + dead + "-ZZ0099.tmp"})
                writeBytes(folder / stray, "stray");

            EXPECT_EQ(replaceIn(folder.path(), target, "new", way), expectedWay(folder.path(), way));
            // The two strays are the only names left out; the replace's own temporary would also
            // show up here as an extra entry.
            std::set<std::string> expected = keptFiles;
            expected.insert({target, deadFolder, deadLink});
            EXPECT_EQ(namesIn(folder.path()), expected);
            EXPECT_EQ(readBytes(folder / target), "new");
            for (const std::string& name : keptFiles) EXPECT_EQ(readBytes(folder / name), "user") << name;
        }
    }
}

TEST(TextFileReplaceTemporaries, BothFormsOfTheCleanUpRemoveOnlyADeadWritersTemporaries)
{
    TempFolder folder;
    const std::string dead = std::to_string(deadPid());
    // Carries the pid of the running test, so the clean-up must take it for a file still being
    // written.
    const std::string ours = ".list.txt.barrowquint-" + std::to_string(::getpid()) + "-abcdef.tmp";
    const std::set<std::string> kept{"list.txt", ".list.txt.backup", ".list.txt.AbC123", ours};
    for (const std::string& name : kept) writeBytes(folder / name, "x");

    writeBytes(folder / (".list.txt.barrowquint-" + dead + "-abcdef.tmp"), "x");
    removeStrayTemporaries(folder / "list.txt");
    EXPECT_EQ(namesIn(folder.path()), kept);

    // A second stray is needed because the call by path has removed the first; this one is for the
    // form that takes an open folder and a name.
    writeBytes(folder / (".list.txt.barrowquint-" + dead + "-xyz789.tmp"), "x");
    const UniqueFd folderFd(::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folderFd);
    removeStrayTemporaries(folderFd.get(), "list.txt");
    EXPECT_EQ(namesIn(folder.path()), kept);
}

// A job that clears its folder's strays from its listing asks of each entry alone: a temporary
// of any file whose writer is gone goes; anything else stays, whatever it looks like.
TEST(TextFileReplaceTemporaries, AnEntryIsRemovedOnlyWhenItIsAStrayOfAnyFile)
{
    const SleepingChild otherCopy;
    ASSERT_GT(otherCopy.pid(), 0);
    const std::string self = std::to_string(::getpid());
    const std::string live = std::to_string(otherCopy.pid());
    const std::string dead = std::to_string(deadPid());
    std::string kana;
    for (int i = 0; i < 80; ++i) kana += "あ";
    // The fourth name belongs to a file whose own name contains the marker, so the pid has to be
    // read after the last marker, not the first. The fifth has its file name cut to fit NAME_MAX
    // and must be recognised all the same.
    const std::vector<std::string> strays = {
        ".Game.cue.barrowquint-" + dead + "-abcdef.tmp",
        ".other.txt.barrowquint-" + dead + "-ZZ0099.tmp",
        ".a.barrowquint-" + dead + "-000000.tmp",
        ".x.barrowquint-1.barrowquint-" + dead + "-abcdef.tmp",
        temporaryNameOf(kana, static_cast<pid_t>(std::stoi(dead)), "abcdef"),
    };
    // Unlike a replace, this check knows no target, so the name before the marker may be anything
    // but empty: the last entry has its leading dot and the marker's dot in one, with no file name
    // between them.
    const std::vector<std::string> kept = {
        "Game.cue",
        ".Game.cue.backup",
        ".Game.cue.barrowquint-" + self + "-abcdef.tmp",
        ".Game.cue.barrowquint-" + live + "-abcdef.tmp",
        ".Game.cue.barrowquint-0" + dead + "-abcdef.tmp",
        ".Game.cue.barrowquint-" + dead + "-abcde.tmp",
        ".Game.cue.barrowquint-" + dead + "-abc_ef.tmp",
        ".Game.cue.barrowquint-" + dead + "-abcdef.TMP",
        ".Game.cue.barrowquint-" + dead + "-abcdef.tmp.backup",
        ".Game.cue.barrowquint--abcdef.tmp",
        ".Game.cue.barrowquint-99999999999-abcdef.tmp",
        ".Game.cue.BARROWQUINT-" + dead + "-abcdef.tmp",
        "Game.cue.barrowquint-" + dead + "-abcdef.tmp",
        ".barrowquint-" + dead + "-abcdef.tmp",
    };
    TempFolder folder;
    for (const std::string& name : strays) writeBytes(folder / name, "stray");
    for (const std::string& name : kept) writeBytes(folder / name, "user");
    const std::string strayFolder = ".Game.cue.barrowquint-" + dead + "-folder.tmp";
    const std::string strayLink = ".Game.cue.barrowquint-" + dead + "-linked.tmp";
    std::filesystem::create_directory(folder / strayFolder);
    std::filesystem::create_symlink("Game.cue", folder / strayLink);
    const UniqueFd folderFd(::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folderFd);
    // The result says whether the entry was removed, so the listing at the end must agree with it
    // name by name.
    for (const std::string& name : strays) EXPECT_TRUE(removeIfStrayTemporary(folderFd.get(), name)) << name;
    for (const std::string& name : kept) EXPECT_FALSE(removeIfStrayTemporary(folderFd.get(), name)) << name;
    EXPECT_FALSE(removeIfStrayTemporary(folderFd.get(), strayFolder));
    EXPECT_FALSE(removeIfStrayTemporary(folderFd.get(), strayLink));
    std::set<std::string> expected(kept.begin(), kept.end());
    expected.insert({strayFolder, strayLink});
    EXPECT_EQ(namesIn(folder.path()), expected);
}

// A replace told that its folder's strays are cleared already leaves them to that clearing; one
// told not to wait for the disk writes the same bytes.
TEST(TextFileReplaceTemporaries, AReplaceToldTheStraysAreClearedLeavesThem)
{
    // One dead writer's name serves all four runs, two sync settings by two ways, each in a new
    // folder.
    const std::string stray = temporaryNameOf("Game.cue", deadPid(), "abcdef");
    for (const bool sync : {true, false}) {
        for (const ReplaceTemporary way : kBothWays) {
            SCOPED_TRACE(wayName(way) + (sync ? ", synced" : ", not synced"));
            TempFolder folder;
            writeBytes(folder / "Game.cue", "old");
            writeBytes(folder / stray, "stray");
            const UniqueFd folderFd(::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            ASSERT_TRUE(folderFd);
            // The first option turns off the clearing of strays, the second is whether to wait for
            // the disk.
            EXPECT_EQ(replaceFileBytesAt(folderFd.get(), "Game.cue", "new", way, ReplaceOptions{false, sync}),
                      expectedWay(folder.path(), way));
            EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"Game.cue", stray}));
            EXPECT_EQ(readBytes(folder / "Game.cue"), "new");
        }
    }
}

TEST(TextFileReplaceTemporaries, LongNameIsReplacedAndItsDeadTemporaryRemoved)
{
    std::string kana;
    for (int i = 0; i < 80; ++i) kana += "あ";
    // Already as long as a name may be, so even the leading dot would not fit without cutting.
    const std::string ascii(NAME_MAX, 'n');
    for (const ReplaceTemporary way : kBothWays) {
        for (const std::string& name : {kana, ascii}) {
            SCOPED_TRACE(wayName(way) + " " + std::to_string(name.size()));
            TempFolder folder;
            writeBytes(folder / name, "old");
            // Built by temporaryNameOf, so the stray is cut as a real writer's would be, and the
            // replace has to match the shortened name to its full target.
            writeBytes(folder / temporaryNameOf(name, deadPid(), "abcdef"), "stray");
            EXPECT_EQ(replaceIn(folder.path(), name, "new", way), expectedWay(folder.path(), way));
            EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{name});
            EXPECT_EQ(readBytes(folder / name), "new");
        }
    }
}

TEST(TextFileReplace, OldFileKeepsItsModeNewFileGetsTheUmasksAndALinkIsReplacedItself)
{
    // A new file made with 0666 gets 0666 & ~027 = 0640, which the tests below look for.
    const Umask mask(027);
    for (const ReplaceTemporary way : kBothWays) {
        SCOPED_TRACE(wayName(way));
        TempFolder folder;
        const ReplaceTemporary expected = expectedWay(folder.path(), way);

        writeBytes(folder / "old.txt", "old content, longer than the new");
        // Under this umask 0604 would shrink to 0600, so the mode survives only if it is set on
        // the new file explicitly.
        ASSERT_EQ(::chmod((folder / "old.txt").c_str(), 0604), 0);
        EXPECT_EQ(replaceIn(folder.path(), "old.txt", "new", way), expected);
        EXPECT_EQ(readBytes(folder / "old.txt"), "new");
        EXPECT_EQ(modeOf(folder / "old.txt") & 07777, 0604u);

        EXPECT_EQ(replaceIn(folder.path(), "new.txt", "made", way), expected);
        EXPECT_EQ(readBytes(folder / "new.txt"), "made");
        EXPECT_EQ(modeOf(folder / "new.txt"), S_IFREG | 0640u);

        // The link's own name gets a regular file; what it points at, and its mode, stay.
        writeBytes(folder / "real.txt", "real");
        // Differs from 0640 so that the check on link.txt shows whether the mode came from the
        // umask or from the file behind the link.
        ASSERT_EQ(::chmod((folder / "real.txt").c_str(), 0600), 0);
        std::filesystem::create_symlink("real.txt", folder / "link.txt");
        EXPECT_EQ(replaceIn(folder.path(), "link.txt", "replaced", way), expected);
        EXPECT_EQ(modeOf(folder / "link.txt"), S_IFREG | 0640u);
        EXPECT_EQ(readBytes(folder / "link.txt"), "replaced");
        EXPECT_EQ(readBytes(folder / "real.txt"), "real");
        // A link pointing nowhere is replaced the same way.
        std::filesystem::create_symlink("nowhere.txt", folder / "dangling.txt");
        EXPECT_EQ(replaceIn(folder.path(), "dangling.txt", "there", way), expected);
        EXPECT_EQ(readBytes(folder / "dangling.txt"), "there");
        // Writing through the link would have created this file.
        EXPECT_FALSE(std::filesystem::exists(folder / "nowhere.txt"));

        EXPECT_EQ(namesIn(folder.path()),
                  (std::set<std::string>{"old.txt", "new.txt", "real.txt", "link.txt", "dangling.txt"}));
    }
}

TEST(TextFileReplace, UnnamedFileIsTheWayWhereTheFileSystemHasIt)
{
    TempFolder folder;
    ASSERT_TRUE(replaceFileBytes(folder / "a.txt", "one"));
    const UniqueFd folderFd(::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(replaceFileBytesAt(folderFd.get(), "a.txt", "two"));
    EXPECT_EQ(readBytes(folder / "a.txt"), "two");
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"a.txt"});
    // The checks above hold on any file system; those below demand the unnamed way itself, so they
    // are skipped where it does not exist.
    if (!unnamedFilesIn(folder.path())) GTEST_SKIP() << "this file system makes no O_TMPFILE files";
    // An existing target and a new one are separate cases, since on Linux linkat can give a file
    // without a name only a name that is still free.
    EXPECT_EQ(replaceIn(folder.path(), "a.txt", "three", ReplaceTemporary::unnamed), ReplaceTemporary::unnamed);
    EXPECT_EQ(replaceIn(folder.path(), "b.txt", "new", ReplaceTemporary::unnamed), ReplaceTemporary::unnamed);
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"a.txt", "b.txt"}));
}

// As on vfat or exfat of older kernels, which refuse O_TMPFILE: an ordinary temporary, renamed.
TEST(TextFileReplace, FolderWithoutUnnamedFilesTakesANamedTemporary)
{
    TempFolder folder;
    writeBytes(folder / "list.txt", "old, longer than the new");
    ASSERT_EQ(::chmod((folder / "list.txt").c_str(), 0640), 0);
    EXPECT_EQ(replaceIn(folder.path(), "list.txt", "new", ReplaceTemporary::named), ReplaceTemporary::named);
    EXPECT_EQ(readBytes(folder / "list.txt"), "new");
    EXPECT_EQ(modeOf(folder / "list.txt"), S_IFREG | 0640u);
    EXPECT_EQ(replaceIn(folder.path(), "new.txt", "made", ReplaceTemporary::named), ReplaceTemporary::named);
    EXPECT_EQ(readBytes(folder / "new.txt"), "made");
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"list.txt", "new.txt"}));
}

TEST(TextFileReplace, FailedWriteLeavesTheOldFileAndNoTemporary)
{
    for (const ReplaceTemporary way : kBothWays) {
        SCOPED_TRACE(wayName(way));
        TempFolder folder;
        writeBytes(folder / "list.txt", "old");
        {
            FileSizeLimit limit(8);  // the disk is full after eight bytes
            // The text has 23 bytes, so the write is cut in the middle, once with an old file to
            // protect and once without.
            EXPECT_FALSE(replaceIn(folder.path(), "list.txt", "longer than eight bytes", way));
            EXPECT_FALSE(replaceIn(folder.path(), "new.txt", "longer than eight bytes", way));
        }
        // The final rename fails: the target is a folder that is not empty.
        std::filesystem::create_directory(folder / "taken");
        writeBytes(folder / "taken" / "inside", "x");
        EXPECT_FALSE(replaceIn(folder.path(), "taken", "new", way));
        // One listing covers all three failures: no temporary from any of them and no new.txt.
        EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"list.txt", "taken"}));
        EXPECT_EQ(readBytes(folder / "list.txt"), "old");
        EXPECT_EQ(readBytes(folder / "taken" / "inside"), "x");
    }
}

TEST(TextFileReplace, ReadOnlyFolderRefusesTheReplaceAndKeepsNoTemporary)
{
    for (const ReplaceTemporary way : kBothWays) {
        SCOPED_TRACE(wayName(way));
        TempFolder folder;
        writeBytes(folder / "list.txt", "old");
        {
            // The guard has its own block, so it is gone before the checks and before the
            // temporary folder is destroyed.
            test::ReadOnlyFolder readOnly(folder.path());
            if (!readOnly.active()) GTEST_SKIP() << "this file system cannot refuse writes";
            EXPECT_FALSE(replaceIn(folder.path(), "list.txt", "new", way));
            EXPECT_FALSE(replaceIn(folder.path(), "new.txt", "new", way));
        }
        EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"list.txt"});
        EXPECT_EQ(readBytes(folder / "list.txt"), "old");
    }
}

// A writer killed in the middle of its write (by SIGXFSZ, past its file size limit) leaves the
// old file, and at most a temporary that the next replace removes.
TEST(TextFileReplace, KilledWriterLeavesTheOldFileAndNoTemporaryPastTheNextReplace)
{
    for (const ReplaceTemporary way : kBothWays) {
        SCOPED_TRACE(wayName(way));
        TempFolder folder;
        writeBytes(folder / "list.txt", "old");
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            // The default action of SIGXFSZ also writes a core dump, which this limit prevents.
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            // An ignored signal stays ignored across fork, and then the write would merely fail
            // instead of killing the child.
            std::signal(SIGXFSZ, SIG_DFL);
            // The hard limit can drop too, because the child ends here and has nothing to restore.
            const rlimit small{8, 8};
            ::setrlimit(RLIMIT_FSIZE, &small);
            // Room for 8 of the 4096 bytes. The _exit below is reached only if the signal did not
            // come, and the parent's check of the status then fails.
            replaceIn(folder.path(), "list.txt", std::string(4096, 'n'), way);
            ::_exit(0);
        }
        int status = 0;
        // Besides giving the status, this reaps the writer. Without it the pid would still exist
        // and the next replace would have to spare the temporary as a live writer's.
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
        EXPECT_EQ(readBytes(folder / "list.txt"), "old");
        const std::set<std::string> left = namesIn(folder.path());
        if (expectedWay(folder.path(), way) == ReplaceTemporary::unnamed) {
            EXPECT_EQ(left, std::set<std::string>{"list.txt"});  // the file had no name yet
        } else {
            ASSERT_EQ(left.size(), 2u);
            const std::string temporary = *left.begin();  // a leading dot sorts first
            // rfind with position 0 looks only at the start, so this is a prefix test; the six
            // random characters after the pid are not known here.
            EXPECT_EQ(temporary.rfind(".list.txt.barrowquint-" + std::to_string(writer) + "-", 0), 0u) << temporary;
        }
        // The same call that writes the new content has to clear what the dead writer left, so no
        // separate clean-up comes before the final listing.
        EXPECT_EQ(replaceIn(folder.path(), "list.txt", "new", way), expectedWay(folder.path(), way));
        EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"list.txt"});
        EXPECT_EQ(readBytes(folder / "list.txt"), "new");
    }
}

}  // namespace
}  // namespace bq
