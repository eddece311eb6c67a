// Ctrl-C in the middle of a rename: the job stops after the current file, still writes its log
// and lists, and loses no file.

#include "e2e/cli_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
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

constexpr int kImages = 3000;
// The image the job waits on: a named pipe, so the job is held on it until the test lets go.
constexpr int kHeldImage = 1500;

std::string number(int index)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04d", index);
    return text;
}

// Distinct game codes: "Z" and three base-36 digits.
std::string gameCode(int index)
{
    static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    return std::string{'Z', kDigits[index / 1296 % 36], kDigits[index / 36 % 36], kDigits[index % 36]};
}

std::string oldName(int index)
{
    return "g" + number(index) + ".gba";
}
std::string title(int index)
{
    return "Title " + number(index);
}

using Abort = CliTest;

TEST_F(Abort, CtrlCStopsAfterTheCurrentFileAndKeepsEverything)
{
    std::vector<std::string> lines;
    for (int i = 0; i < kImages; ++i) {
        if (i == kHeldImage) continue;
        writeBytes(images() / oldName(i), test::gbaImage("ABORT", gameCode(i), "01"));
        lines.push_back(databaseLine(gameCode(i), title(i), "GBA"));
    }
    const std::filesystem::path held = images() / oldName(kHeldImage);
    ASSERT_EQ(::mkfifo(held.c_str(), 0600), 0);
    const std::string database = writeDatabase(lines);

    test::RunningProgram program(BARROWQUINT_BINARY, start(),
                                 {"rename", "-m", "GBA", "-f", images().string(), "-d", database}, environment());
    // Every image before the pipe is renamed, and the job is held opening the pipe.
    const std::filesystem::path lastBefore = images() / (title(kHeldImage - 1) + ".gba");
    ASSERT_TRUE(program.waitUntil([&] { return std::filesystem::exists(lastBefore); })) << program.err();
    program.sendSignal(SIGINT);
    ASSERT_TRUE(program.waitUntil([&] { return program.err().find("Stopping") != std::string::npos; }))
        << program.err();
    // Let go of the job: open the pipe's other end once the job has it open.
    ASSERT_TRUE(program.waitUntil([&] {
        const int fd = ::open(held.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
        return fd >= 0 || program.ended();
    }));
    const test::ProgramResult result = program.finish();

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // Every candidate counts: the ones never reached count as failed.
    EXPECT_NE(result.out.find(renameSummary({.renamed = kHeldImage, .noId = 1, .notProcessed = kImages - kHeldImage - 1})),
              std::string::npos)
        << result.out;

    // No file lost: each is renamed or under its old name, with its own bytes.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(images())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, static_cast<size_t>(kImages));
    for (int i = 0; i < kImages; ++i) {
        if (i == kHeldImage) continue;
        const std::string name = i < kHeldImage ? title(i) + ".gba" : oldName(i);
        ASSERT_TRUE(std::filesystem::exists(images() / name)) << name;
        EXPECT_EQ(readBytes(images() / name), test::gbaImage("ABORT", gameCode(i), "01")) << name;
    }
    struct stat status {};
    ASSERT_EQ(::lstat(held.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));

    // The log ends with the file the job was on.
    const std::string folder = imagesInCp932();
    std::vector<std::string> log;
    std::vector<std::string> owned;
    for (int i = 0; i < kHeldImage; ++i) {
        log.push_back(cp932::kRenameStart + folder + "/g" + number(i));
        log.push_back(cp932::kSuccessId + gameCode(i) + cp932::kFileTitle + title(i));
        owned.push_back(gameCode(i));
    }
    log.push_back(cp932::kRenameStart + folder + "/g" + number(kHeldImage));
    log.push_back(cp932::kIdFailed);
    EXPECT_EQ(startFile("log.txt"), crlfLines(log));
    EXPECT_EQ(startFile("log/HaveIDGBA.dat"), crlfLines(owned));

    const std::string registered = std::to_string(kImages - 1);
    const std::string ownedList = startFile("所持リスト(GBA).txt");
    const std::string missingList = startFile("未所持リスト(GBA).txt");
    EXPECT_EQ(ownedList.substr(0, ownedList.find("\r\n")), cp932::listHeader(kImages - 1, kHeldImage));
    EXPECT_EQ(missingList.substr(0, missingList.find("\r\n")),
              cp932::missingListHeader(kImages - 1, kImages - 1 - kHeldImage));
    EXPECT_NE(ownedList.find("\r\n" + title(0) + " ()\r\n"), std::string::npos);
    EXPECT_NE(missingList.find("\r\n" + title(kHeldImage + 1) + " ()\r\n"), std::string::npos);
}

}  // namespace
}  // namespace bq
