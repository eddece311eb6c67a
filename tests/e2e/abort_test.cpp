// Ctrl-C in the middle of a rename: the job stops, still writes its log and lists, and loses no
// file. The job is held on one image by a disc-emulation program that waits, when asked to mount
// that image, until the test lets go; the stop ends that wait at once, without the test's word.

#include "e2e/cli_fixture.h"
#include "e2e/holding_mount_program.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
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

constexpr int kImages = 8;
// The image the job is held on: its mount waits for the test.
constexpr int kHeldImage = 4;

std::string number(int index)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04d", index);
    return text;
}

std::string oldName(int index)
{
    return "g" + number(index) + ".iso";
}
std::string title(int index)
{
    return "Title " + number(index);
}
// SLPS_250.0N as SYSTEM.CNF names it, SLPS2500N as the database holds it.
std::string bootName(int index)
{
    return "SLPS_250." + number(index).substr(2);
}
std::string productCode(int index)
{
    return "SLPS250" + number(index).substr(2);
}
std::string imageBytes(int index)
{
    return "image bytes the program alone reads " + number(index);
}

class Abort : public CliTest {
protected:
    std::filesystem::path drive() const { return root() / "drive"; }
    std::filesystem::path discs() const { return root() / "discs"; }
    std::filesystem::path heldMarker() const { return root() / "held"; }
    std::filesystem::path release() const { return root() / "release"; }

    std::filesystem::path writeMountProgram()
    {
        const std::filesystem::path program = root() / "mounter";
        test::writeHoldingMountProgram(program, {drive(), discs(), oldName(kHeldImage), heldMarker(), release()});
        return program;
    }
};

TEST_F(Abort, CtrlCEndsTheCurrentMountStopsAndKeepsEverything)
{
    std::filesystem::create_directories(drive());
    std::vector<std::string> lines;
    for (int i = 0; i < kImages; ++i) {
        test::writeTree(discs() / oldName(i), {{"SYSTEM.CNF", {"BOOT2 = cdrom0:\\" + bootName(i) + ";1\r\n"}}});
        writeBytes(images() / oldName(i), imageBytes(i));
        lines.push_back(databaseLine(productCode(i), title(i), "PS2"));
    }
    const std::string database = writeDatabase(lines);

    test::RunningProgram program(BARROWQUINT_BINARY, start(),
                                 {"rename", "-m", "PS2", "-f", images().string(), "-d", database,
                                  "--virtual-drive-program", writeMountProgram().string(), "--virtual-drive",
                                  drive().string()},
                                 environment());
    // Every image before the held one is renamed, and the job waits on the held one's mount.
    ASSERT_TRUE(program.waitUntil([&] { return std::filesystem::exists(heldMarker()) || program.ended(); }))
        << program.err();
    ASSERT_FALSE(program.ended()) << program.err();
    program.sendSignal(SIGINT);
    ASSERT_TRUE(program.waitUntil([&] { return program.err().find("Stopping") != std::string::npos; }))
        << program.err();
    // Never released: the mount program would hold it a minute.
    const test::ProgramResult result = program.finish(std::chrono::seconds(30));

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // The mount cut short tells nothing of the held image: it and every candidate after it count
    // as not processed.
    EXPECT_NE(result.out.find(renameSummary({.renamed = kHeldImage, .notProcessed = kImages - kHeldImage})),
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
        const std::string name = i < kHeldImage ? title(i) + ".iso" : oldName(i);
        ASSERT_TRUE(std::filesystem::exists(images() / name)) << name;
        EXPECT_EQ(readBytes(images() / name), imageBytes(i)) << name;
    }

    // The log ends with the file the job was on, and that it stopped there.
    const std::string folder = imagesInCp932();
    std::vector<std::string> log;
    std::vector<std::string> owned;
    for (int i = 0; i < kHeldImage; ++i) {
        log.push_back(cp932::kRenameStart + folder + "/g" + number(i));
        log.push_back(cp932::kSuccessId + productCode(i) + cp932::kFileTitle + title(i));
        owned.push_back(productCode(i));
    }
    log.push_back(cp932::kRenameStart + folder + "/g" + number(kHeldImage));
    log.push_back(cp932::kStopped + folder + "/g" + number(kHeldImage));
    EXPECT_EQ(startFile("log.txt"), crlfLines(log));
    EXPECT_EQ(startFile("log/HaveIDPS2.dat"), crlfLines(owned));

    const std::string ownedList = startFile("所持リスト(PS2).txt");
    const std::string missingList = startFile("未所持リスト(PS2).txt");
    EXPECT_EQ(ownedList.substr(0, ownedList.find("\r\n")), cp932::listHeader(kImages, kHeldImage));
    EXPECT_EQ(missingList.substr(0, missingList.find("\r\n")), cp932::missingListHeader(kImages, kImages - kHeldImage));
    EXPECT_NE(ownedList.find("\r\n" + title(0) + " ()\r\n"), std::string::npos);
    EXPECT_NE(ownedList.find("\r\n" + title(kHeldImage - 1) + " ()\r\n"), std::string::npos);
    EXPECT_NE(missingList.find("\r\n" + title(kHeldImage) + " ()\r\n"), std::string::npos);
}

}  // namespace
}  // namespace bq
