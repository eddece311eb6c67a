// Runs that meet: one run at a time works on a start folder's history, an image folder or a
// database; the other waits, or with --no-wait stops. SIGTERM stops a run as Ctrl-C does.

#include "e2e/cli_fixture.h"
#include "e2e/holding_mount_program.h"
#include "platform/folder_lock.h"
#include "platform/folder_lock_set.h"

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

using test::contains;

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
// The image a run is held on: a PS2 disc whose mount, by a stand-in for the disc-emulation
// program, waits until the test lets go.
constexpr int kHeldImage = 5;

std::string number(int index)
{
    char text[8];
    std::snprintf(text, sizeof text, "%03d", index);
    return text;
}

// One letter per folder keeps the codes of two folders apart: a GBA game code, or for the held
// folder of PS2 discs ('H') the product code SYSTEM.CNF names as bootName.
std::string gameCode(char folder, int index)
{
    return folder == 'H' ? "SLPS25" + number(index) : folder + number(index);
}
std::string bootName(char folder, int index)
{
    const std::string code = gameCode(folder, index);
    return code.substr(0, 4) + "_" + code.substr(4, 3) + "." + code.substr(7);
}
std::string title(char folder, int index)
{
    return std::string("Title ") + folder + number(index);
}

class Concurrency : public CliTest {
protected:
    // A folder of images named g000.gba ... (GBA), or with held set g000.iso ... (PS2 discs read
    // through the mount program, the run held on image kHeldImage). Gives the database lines
    // that name them.
    std::vector<std::string> fillFolder(const std::filesystem::path& folder, char letter, bool held)
    {
        std::filesystem::create_directories(folder);
        if (held) {
            heldFolder_ = folder;
            std::filesystem::remove(heldMarker());
            std::filesystem::remove(releaseFile());
        }
        std::vector<std::string> lines;
        for (int i = 0; i < kImages; ++i) {
            if (held) {
                const std::string name = "g" + number(i) + ".iso";
                test::writeTree(discs() / name,
                                {{"SYSTEM.CNF", {"BOOT2 = cdrom0:\\" + bootName(letter, i) + ";1\r\n"}}});
                writeBytes(folder / name, "image bytes the program alone reads " + number(i));
                lines.push_back(databaseLine(gameCode(letter, i), title(letter, i), "PS2"));
                continue;
            }
            writeBytes(folder / ("g" + number(i) + ".gba"), test::gbaImage("LOCK", gameCode(letter, i), "01"));
            lines.push_back(databaseLine(gameCode(letter, i), title(letter, i), "GBA"));
        }
        return lines;
    }

    std::filesystem::path drive() const { return root() / "drive"; }
    std::filesystem::path discs() const { return root() / "discs"; }
    std::filesystem::path heldMarker() const { return root() / "held"; }
    std::filesystem::path releaseFile() const { return root() / "release"; }

    std::filesystem::path writeMountProgram()
    {
        std::filesystem::create_directories(drive());
        const std::filesystem::path program = root() / "mounter";
        test::writeHoldingMountProgram(
            program, {drive(), discs(), "g" + number(kHeldImage) + ".iso", heldMarker(), releaseFile()});
        return program;
    }

    std::filesystem::path otherImages() const { return root() / "other images"; }
    std::filesystem::path otherStart() const { return root() / "other start"; }

    // A rename of the folder; the held folder is read as PS2 discs through the mount program.
    std::unique_ptr<test::RunningProgram> startRename(const std::filesystem::path& startFolder,
                                                      const std::filesystem::path& folder,
                                                      std::vector<std::string> extra = {})
    {
        std::vector<std::string> arguments{"rename", "-f", folder.string(), "-d", (start() / "titles.txt").string()};
        if (folder == heldFolder_) {
            const std::vector<std::string> ps2{"-m",
                                               "PS2",
                                               "--virtual-drive-program",
                                               writeMountProgram().string(),
                                               "--virtual-drive",
                                               drive().string()};
            arguments.insert(arguments.end(), ps2.begin(), ps2.end());
        } else {
            arguments.insert(arguments.end(), {"-m", "GBA"});
        }
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return std::make_unique<test::RunningProgram>(BARROWQUINT_BINARY, startFolder, arguments, environment());
    }

    // Waits until the run renamed every image before the held one and waits on its mount.
    void waitUntilHeld(test::RunningProgram& program)
    {
        ASSERT_TRUE(program.waitUntil([&] { return std::filesystem::exists(heldMarker()) || program.ended(); }))
            << program.err();
        ASSERT_FALSE(program.ended()) << program.err();
    }

    // Lets the held mount go on.
    void release() { writeBytes(releaseFile(), ""); }

    std::filesystem::path heldFolder_;  // the folder of PS2 discs, when there is one

    // The log lines of a whole run over a folder.
    static std::vector<std::string> logOf(const std::string& folderInLog, char letter)
    {
        std::vector<std::string> lines;
        for (int i = 0; i < kImages; ++i) {
            lines.push_back(cp932::kRenameStart + folderInLog + "/g" + number(i));
            lines.push_back(cp932::kSuccessId + gameCode(letter, i) + cp932::kFileTitle + title(letter, i));
        }
        return lines;
    }
};

TEST_F(Concurrency, ASecondRenameOnTheSameStartFolderWaitsAndEachRunsLogLinesStayTogether)
{
    std::vector<std::string> lines = fillFolder(images(), 'H', true);
    const std::vector<std::string> other = fillFolder(otherImages(), 'B', false);
    lines.insert(lines.end(), other.begin(), other.end());
    writeDatabase(lines);

    const auto first = startRename(start(), images());
    waitUntilHeld(*first);
    const auto second = startRename(start(), otherImages());
    const std::string waiting = "Waiting for another run to finish with : " + (start() / "log/.lock").string() +
                                " (pid " + std::to_string(first->pid()) + ")";
    ASSERT_TRUE(second->waitUntil([&] { return contains(second->err(), waiting); }, kMessageBound)) << second->err();
    // While it waits the second run renames nothing.
    EXPECT_TRUE(std::filesystem::exists(otherImages() / "g000.gba"));

    release();
    const test::ProgramResult firstResult = first->finish();
    const test::ProgramResult secondResult = second->finish();

    EXPECT_EQ(firstResult.exitStatus, 0) << firstResult.err;
    EXPECT_EQ(secondResult.exitStatus, 0) << secondResult.err;
    EXPECT_TRUE(contains(firstResult.out, renameSummary({.renamed = kImages}))) << firstResult.out;
    EXPECT_TRUE(contains(secondResult.out, renameSummary({.renamed = kImages}))) << secondResult.out;
    std::vector<std::string> log = logOf(imagesInCp932(), 'H');
    const std::vector<std::string> secondLog = logOf(otherImages().string(), 'B');
    log.insert(log.end(), secondLog.begin(), secondLog.end());
    EXPECT_EQ(startFile("log.txt"), crlfLines(log));
    // The owned identifiers of both runs, each under its machine.
    EXPECT_TRUE(contains(startFile("log/HaveIDPS2.dat"), gameCode('H', 0) + "\r\n"));
    EXPECT_TRUE(contains(startFile("log/HaveIDGBA.dat"), gameCode('B', 0) + "\r\n"));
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
        std::vector<std::string> lines = fillFolder(images(), 'H', true);
        const std::vector<std::string> other = fillFolder(otherImages(), 'B', false);
        lines.insert(lines.end(), other.begin(), other.end());
        writeDatabase(lines);
        const test::Tree otherBefore = test::treeOf(otherImages());

        const auto first = startRename(start(), images());
        waitUntilHeld(*first);
        const auto second = c.sameStart ? startRename(start(), otherImages(), {"--no-wait"})
                                        : startRename(otherStart(), images(), {"--no-wait"});
        const test::ProgramResult result = second->finish();
        const std::string locked = c.sameStart ? (start() / "log/.lock").string() : images().string();

        EXPECT_EQ(result.exitStatus, 2) << result.err;
        EXPECT_TRUE(
            contains(result.err, "In use by another run : " + locked + " (pid " + std::to_string(first->pid()) + ")"))
            << result.err;
        EXPECT_TRUE(contains(result.out, "Another run is working on the same folder or database; nothing was done."))
            << result.out;
        EXPECT_EQ(test::treeOf(otherImages()), otherBefore);
        // A run takes its history's lock before its image folder's, so that it never holds the
        // folder while it waits for the history an undo holds: the lock file alone is left.
        const test::Tree otherStartAfter = c.sameStart ? test::Tree{} : test::Tree{{"log/", ""}, {"log/.lock", ""}};
        EXPECT_EQ(test::treeOf(otherStart()), otherStartAfter);

        release();
        const test::ProgramResult firstResult = first->finish();
        EXPECT_EQ(firstResult.exitStatus, 0) << firstResult.err;
        EXPECT_EQ(startFile("log.txt"), crlfLines(logOf(imagesInCp932(), 'H')));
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
                BARROWQUINT_BINARY, start(),
                std::vector<std::string>{"merge", "-d", database, "-a", i == 0 ? addA : addB}, environment());
        }
        for (auto& merge : merges) {
            ASSERT_TRUE(merge->waitUntil([&] { return contains(merge->err(), waiting); }, kMessageBound))
                << merge->err();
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

// A service manager stops a run with SIGTERM: the first is taken as Ctrl-C, the run ends (the
// mount it waits on cut short) with its records written; a second ends the program at once.
TEST_F(Concurrency, SigtermStopsARunAfterTheCurrentFileAndASecondQuitsAtOnce)
{
    for (const int signals : {1, 2}) {
        SCOPED_TRACE(signals);
        resetFolders();
        writeDatabase(fillFolder(images(), 'H', true));
        const auto program = startRename(start(), images());
        waitUntilHeld(*program);
        program->sendSignal(SIGTERM);
        ASSERT_TRUE(program->waitUntil([&] { return contains(program->err(), "Stopping"); })) << program->err();
        if (signals == 2) {
            program->sendSignal(SIGTERM);
            const test::ProgramResult result = program->finish(std::chrono::minutes(1));
            EXPECT_EQ(result.exitStatus, 130) << result.err;
            // Quit at once: the log holds the whole lines written as the files moved, and the
            // history, written at the end, is not there.
            std::vector<std::string> log = logOf(imagesInCp932(), 'H');
            log.resize(2 * kHeldImage + 1);  // up to the start of the file the run was on
            EXPECT_EQ(startFile("log.txt"), crlfLines(log));
            EXPECT_FALSE(std::filesystem::exists(start() / "log/HaveIDPS2.dat"));
            continue;
        }
        // Not released: the stop ends the mount the run waits on by itself.
        const test::ProgramResult result = program->finish(std::chrono::seconds(30));

        EXPECT_EQ(result.exitStatus, 0) << result.err;
        // The file whose mount was cut short is not processed, nor is any after it.
        EXPECT_TRUE(contains(result.out, renameSummary({.renamed = kHeldImage, .notProcessed = kImages - kHeldImage})))
            << result.out;
        std::vector<std::string> log = logOf(imagesInCp932(), 'H');
        log.resize(2 * kHeldImage + 1);  // up to the start of the file the run was on
        log.push_back(cp932::kStopped + imagesInCp932() + "/g" + number(kHeldImage));
        EXPECT_EQ(startFile("log.txt"), crlfLines(log));
        std::vector<std::string> owned;
        for (int i = 0; i < kHeldImage; ++i) owned.push_back(gameCode('H', i));
        EXPECT_EQ(startFile("log/HaveIDPS2.dat"), crlfLines(owned));
        EXPECT_TRUE(std::filesystem::exists(images() / ("g" + number(kHeldImage) + ".iso")));
    }
}

// An undo holds the history and then wants its journal's image folder: a rename of that folder
// waiting for the history must not hold the folder meanwhile, or each would wait for the other.
TEST_F(Concurrency, ARenameWaitingForTheHistoryHoldsNoImageFolderYet)
{
    writeDatabase(fillFolder(images(), 'A', false));
    std::filesystem::create_directories(start() / "log");
    FolderLock history = FolderLock::onFile(start() / "log/.lock", true);
    ASSERT_EQ(history.tryLock(), LockResult::Taken);

    const auto program = startRename(start(), images());
    ASSERT_TRUE(program->waitUntil([&] { return contains(program->err(), "Waiting for another run"); }, kMessageBound))
        << program->err();
    {
        FolderLockSet undo;
        EXPECT_EQ(undo.tryLock(images()), LockResult::Taken);
    }
    history = FolderLock::onFile(start() / "log/.lock", true);  // lets the history go
    const test::ProgramResult result = program->finish();
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(contains(result.out, renameSummary({.renamed = kImages}))) << result.out;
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
