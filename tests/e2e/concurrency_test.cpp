// Runs that meet: one run at a time works on a start folder's history, an image folder or a
// database; the other waits, or with --no-wait stops. SIGTERM stops a run as Ctrl-C does.

#include "e2e/cli_fixture.h"
#include "platform/folder_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace bq {
namespace {

using test::CliTest;
using test::crlfLines;
using test::databaseLine;
using test::readBytes;
using test::renameSummary;
using test::writeBytes;
namespace cp932 = test::cp932;

constexpr int kImages = 10;
// A generous bound for a message a run prints as soon as it meets another.
constexpr std::chrono::milliseconds kMessageBound = std::chrono::minutes(1);
// The image a run is held on: a named pipe, which the run opens and waits on until the test
// opens its other end.
constexpr int kHeldImage = 5;

std::string number(int index)
{
    char text[8];
    std::snprintf(text, sizeof text, "%03d", index);
    return text;
}

// One letter per folder keeps the codes of two folders apart.
std::string gameCode(char folder, int index)
{
    return folder + number(index);
}
std::string title(char folder, int index)
{
    return std::string("Title ") + folder + number(index);
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class Concurrency : public CliTest {
protected:
    // A folder of images named g000.gba ...; with held set, image kHeldImage is a named pipe.
    // Gives the database lines that name them.
    std::vector<std::string> fillFolder(const std::filesystem::path& folder, char letter, bool held)
    {
        std::filesystem::create_directories(folder);
        std::vector<std::string> lines;
        for (int i = 0; i < kImages; ++i) {
            const std::filesystem::path file = folder / ("g" + number(i) + ".gba");
            if (held && i == kHeldImage) {
                EXPECT_EQ(::mkfifo(file.c_str(), 0600), 0);
                continue;
            }
            writeBytes(file, test::gbaImage("LOCK", gameCode(letter, i), "01"));
            lines.push_back(databaseLine(gameCode(letter, i), title(letter, i), "GBA"));
        }
        return lines;
    }

    std::filesystem::path otherImages() const { return root() / "other images"; }
    std::filesystem::path otherStart() const { return root() / "other start"; }

    std::unique_ptr<test::RunningProgram> startRename(const std::filesystem::path& startFolder,
                                                      const std::filesystem::path& folder,
                                                      std::vector<std::string> extra = {})
    {
        std::vector<std::string> arguments{"rename", "-m", "GBA", "-f", folder.string(), "-d",
                                           (start() / "titles.txt").string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return std::make_unique<test::RunningProgram>(BARROWQUINT_BINARY, startFolder, arguments, environment());
    }

    // Waits until the run renamed every image before the pipe and so is held on it.
    static void waitUntilHeld(test::RunningProgram& program, const std::filesystem::path& folder, char letter)
    {
        const std::filesystem::path lastBefore = folder / (title(letter, kHeldImage - 1) + ".gba");
        ASSERT_TRUE(program.waitUntil([&] { return std::filesystem::exists(lastBefore); })) << program.err();
    }

    // Opens the pipe's other end once the run has it open, and so lets the run go on.
    static void release(test::RunningProgram& program, const std::filesystem::path& folder)
    {
        const std::filesystem::path held = folder / ("g" + number(kHeldImage) + ".gba");
        ASSERT_TRUE(program.waitUntil([&] {
            const int fd = ::open(held.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
            return fd >= 0 || program.ended();
        }));
    }

    // The log lines of a whole run over a folder; the pipe, when there is one, yields no identifier.
    static std::vector<std::string> logOf(const std::string& folderInLog, char letter, bool held)
    {
        std::vector<std::string> lines;
        for (int i = 0; i < kImages; ++i) {
            lines.push_back(cp932::kRenameStart + folderInLog + "/g" + number(i));
            lines.push_back(held && i == kHeldImage ? cp932::kIdFailed
                                                    : cp932::kSuccessId + gameCode(letter, i) + cp932::kFileTitle +
                                                          title(letter, i));
        }
        return lines;
    }
};

TEST_F(Concurrency, ASecondRenameOnTheSameStartFolderWaitsAndEachRunsLogLinesStayTogether)
{
    std::vector<std::string> lines = fillFolder(images(), 'A', true);
    const std::vector<std::string> other = fillFolder(otherImages(), 'B', false);
    lines.insert(lines.end(), other.begin(), other.end());
    writeDatabase(lines);

    const auto first = startRename(start(), images());
    waitUntilHeld(*first, images(), 'A');
    const auto second = startRename(start(), otherImages());
    const std::string waiting = "Waiting for another run to finish with : " + (start() / "log/.lock").string() +
                                " (pid " + std::to_string(first->pid()) + ")";
    ASSERT_TRUE(second->waitUntil([&] { return contains(second->err(), waiting); }, kMessageBound)) << second->err();
    // While it waits the second run renames nothing.
    EXPECT_TRUE(std::filesystem::exists(otherImages() / "g000.gba"));

    release(*first, images());
    const test::ProgramResult firstResult = first->finish();
    const test::ProgramResult secondResult = second->finish();

    EXPECT_EQ(firstResult.exitStatus, 0) << firstResult.err;
    EXPECT_EQ(secondResult.exitStatus, 0) << secondResult.err;
    EXPECT_TRUE(contains(firstResult.out, renameSummary({.renamed = kImages - 1, .noId = 1}))) << firstResult.out;
    EXPECT_TRUE(contains(secondResult.out, renameSummary({.renamed = kImages}))) << secondResult.out;
    std::vector<std::string> log = logOf(imagesInCp932(), 'A', true);
    const std::vector<std::string> secondLog = logOf(otherImages().string(), 'B', false);
    log.insert(log.end(), secondLog.begin(), secondLog.end());
    EXPECT_EQ(startFile("log.txt"), crlfLines(log));
    // The owned identifiers of both runs: the second read the first's before adding its own.
    const std::string owned = startFile("log/HaveIDGBA.dat");
    EXPECT_TRUE(contains(owned, gameCode('A', 0) + "\r\n")) << owned;
    EXPECT_TRUE(contains(owned, gameCode('B', 0) + "\r\n")) << owned;
}

TEST_F(Concurrency, WithNoWaitARunMeetingAnotherStopsAtOnceAndNamesIt)
{
    struct Case {
        const char* what;
        bool sameStart;  // else the same image folder from another start folder
    };
    const Case cases[] = {
        {"the same start folder, another image folder", true},
        {"the same image folder, another start folder", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetFolders();
        std::filesystem::remove_all(otherImages());
        std::filesystem::remove_all(otherStart());
        std::filesystem::create_directories(otherStart());
        std::vector<std::string> lines = fillFolder(images(), 'A', true);
        const std::vector<std::string> other = fillFolder(otherImages(), 'B', false);
        lines.insert(lines.end(), other.begin(), other.end());
        writeDatabase(lines);
        const test::Tree otherBefore = test::treeOf(otherImages());

        const auto first = startRename(start(), images());
        waitUntilHeld(*first, images(), 'A');
        const auto second = c.sameStart ? startRename(start(), otherImages(), {"--no-wait"})
                                        : startRename(otherStart(), images(), {"--no-wait"});
        const test::ProgramResult result = second->finish();
        const std::string locked = c.sameStart ? (start() / "log/.lock").string() : images().string();

        EXPECT_EQ(result.exitStatus, 2) << result.err;
        EXPECT_TRUE(contains(result.err, "In use by another run : " + locked + " (pid " +
                                             std::to_string(first->pid()) + ")"))
            << result.err;
        EXPECT_TRUE(contains(result.out, "Another run is working on the same folder or database; nothing was done."))
            << result.out;
        EXPECT_EQ(test::treeOf(otherImages()), otherBefore);
        EXPECT_EQ(test::treeOf(otherStart()), test::Tree{});

        release(*first, images());
        const test::ProgramResult firstResult = first->finish();
        EXPECT_EQ(firstResult.exitStatus, 0) << firstResult.err;
        EXPECT_EQ(startFile("log.txt"), crlfLines(logOf(imagesInCp932(), 'A', true)));
    }
}

// Both merges read the database and write it back whole: without the lock the later writer
// drops the earlier one's lines.
TEST_F(Concurrency, TwoMergesIntoOneDatabaseKeepTheLinesOfBoth)
{
    constexpr int kLines = 3000;
    std::set<std::string> expected;
    const auto addFile = [&](char letter) {
        std::vector<std::string> lines;
        for (int i = 0; i < kLines; ++i) {
            char code[8];
            std::snprintf(code, sizeof code, "%c%04d", letter, i);
            lines.push_back(databaseLine(code, std::string("Title ") + code, "GBA"));
            expected.insert(lines.back());
        }
        return writeDatabase(lines, std::string("add") + letter + ".txt");
    };
    const std::string database = writeDatabase({databaseLine("C0000", "Title C0000", "GBA")});
    expected.insert(databaseLine("C0000", "Title C0000", "GBA"));
    const std::string addA = addFile('A');
    const std::string addB = addFile('B');

    std::unique_ptr<test::RunningProgram> merges[2];
    {
        // The test holds the database, so that both merges start waiting and then race for it.
        FolderLock hold = FolderLock::onFile(start() / database, false);
        ASSERT_EQ(hold.tryLock(), LockResult::Taken);
        const std::string waiting = "Waiting for another run to finish with : " + (start() / database).string() +
                                    " (pid " + std::to_string(::getpid()) + ")";
        for (int i = 0; i < 2; ++i) {
            merges[i] = std::make_unique<test::RunningProgram>(
                BARROWQUINT_BINARY, start(), std::vector<std::string>{"merge", "-d", database, "-a", i == 0 ? addA : addB},
                environment());
        }
        for (auto& merge : merges) {
            ASSERT_TRUE(merge->waitUntil([&] { return contains(merge->err(), waiting); }, kMessageBound)) << merge->err();
        }
    }
    for (auto& merge : merges) {
        const test::ProgramResult result = merge->finish();
        EXPECT_EQ(result.exitStatus, 0) << result.err;
    }

    std::set<std::string> merged;
    const std::string text = startFile(database);
    for (size_t begin = 0, end; (end = text.find("\r\n", begin)) != std::string::npos; begin = end + 2)
        merged.insert(text.substr(begin, end - begin));
    EXPECT_EQ(merged.size(), expected.size());
    EXPECT_TRUE(merged == expected);
}

// A service manager stops a run with SIGTERM: the first is taken as Ctrl-C, the run ends after
// the current file with its records written; a second ends the program at once.
TEST_F(Concurrency, SigtermStopsARunAfterTheCurrentFileAndASecondQuitsAtOnce)
{
    for (const int signals : {1, 2}) {
        SCOPED_TRACE(signals);
        resetFolders();
        writeDatabase(fillFolder(images(), 'A', true));
        const auto program = startRename(start(), images());
        waitUntilHeld(*program, images(), 'A');
        program->sendSignal(SIGTERM);
        ASSERT_TRUE(program->waitUntil([&] { return contains(program->err(), "Stopping"); })) << program->err();
        if (signals == 2) {
            program->sendSignal(SIGTERM);
            const test::ProgramResult result = program->finish(std::chrono::minutes(1));
            EXPECT_EQ(result.exitStatus, 130) << result.err;
            EXPECT_FALSE(std::filesystem::exists(start() / "log.txt"));  // quit without writing
            continue;
        }
        release(*program, images());
        const test::ProgramResult result = program->finish();

        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_TRUE(contains(result.out, renameSummary({.renamed = kHeldImage, .noId = 1,
                                                         .notProcessed = kImages - kHeldImage - 1})))
            << result.out;
        std::vector<std::string> log = logOf(imagesInCp932(), 'A', true);
        log.resize(2 * (kHeldImage + 1));  // up to the file the run was on
        EXPECT_EQ(startFile("log.txt"), crlfLines(log));
        std::vector<std::string> owned;
        for (int i = 0; i < kHeldImage; ++i) owned.push_back(gameCode('A', i));
        EXPECT_EQ(startFile("log/HaveIDGBA.dat"), crlfLines(owned));
        EXPECT_TRUE(std::filesystem::exists(images() / ("g" + number(kHeldImage + 1) + ".gba")));
    }
}

// Ctrl-C or SIGTERM reaches a run that waits for another: it stops having done nothing.
TEST_F(Concurrency, ARunStoppedWhileWaitingDoesNothing)
{
    writeDatabase(fillFolder(images(), 'A', false));
    const test::Tree before = test::treeOf(images());
    std::filesystem::create_directories(start() / "log");
    FolderLock hold = FolderLock::onFile(start() / "log/.lock", true);
    ASSERT_EQ(hold.tryLock(), LockResult::Taken);

    const auto program = startRename(start(), images());
    ASSERT_TRUE(program->waitUntil([&] { return contains(program->err(), "Waiting for another run"); }, kMessageBound))
        << program->err();
    program->sendSignal(SIGTERM);
    const test::ProgramResult result = program->finish(std::chrono::minutes(1));

    EXPECT_EQ(result.exitStatus, 2) << result.err;
    EXPECT_TRUE(contains(result.err, "In use by another run : " + (start() / "log/.lock").string())) << result.err;
    EXPECT_EQ(test::treeOf(images()), before);
    EXPECT_FALSE(std::filesystem::exists(start() / "log.txt"));
}

}  // namespace
}  // namespace bq
