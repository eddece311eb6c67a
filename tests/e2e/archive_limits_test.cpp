// Archives that would fill the disk or hold the job: the run unpacks only what the machine reads,
// stops short of the temporary folder's last free space, goes on to the next entry, and clears
// the folders a killed run left behind.

#include "e2e/cli_fixture.h"
#include "support/archive_builder.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace bq {
namespace {

namespace fs = std::filesystem;
using test::CliTest;
using test::databaseLine;
using test::readBytes;
using test::writeBytes;

constexpr std::uint64_t kMiB = 1024 * 1024;

std::vector<std::string> archiveFoldersIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("Barrowquint-")) names.push_back(name);
    }
    return names;
}

bool contains(const test::ProgramResult& result, const std::string& text)
{
    return result.out.find(text) != std::string::npos || result.err.find(text) != std::string::npos;
}

// The program's temporary folder is a small disk of its own, so that a bomb meets its end there
// rather than on the machine's disk.
class ArchiveLimits : public CliTest {
protected:
    void SetUp() override
    {
        if (::mount("tmpfs", tmp().c_str(), "tmpfs", 0, "size=32m") != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs on " << tmp() << " (" << std::strerror(errno)
                         << "); these tests need root";
        mounted_ = true;
    }
    void TearDown() override
    {
        if (mounted_) ::umount2(tmp().c_str(), MNT_DETACH);
    }

    fs::path tmp() const { return root() / "tmp"; }

    std::uint64_t freeBytes() const
    {
        struct statvfs disk {};
        ::statvfs(tmp().c_str(), &disk);
        return static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
    }

private:
    bool mounted_ = false;
};

TEST_F(ArchiveLimits, ABombStopsShortOfTheDiskAndTheRunGoesOn)
{
    const std::uint64_t freeBefore = freeBytes();
    // A few megabytes that unpack to 4 GiB, beside a loose image of the same name.
    test::writeZeroFilledZip(images() / "A.zip", {{"A.gba", std::uint64_t{4} << 30}});
    writeBytes(images() / "A.gba", test::gbaImage("LOOSE", "AAAJ", "01"));
    // Each file fits alone, both together do not: the first lands, the second is refused.
    const std::string large = test::gbaImage("LARGE", "BBBJ", "01", 20 * kMiB);
    test::writeArchive(images() / "B.zip", test::ArchiveFormat::Zip,
                       {test::fileItem("B.gba", large), test::fileItem("B.sav", std::string(20 * kMiB, '\0'))});
    // Only the image and its save are unpacked: the readme alone would not fit.
    const std::string small = test::gbaImage("SMALL", "CCCJ", "01");
    test::writeArchive(images() / "C.zip", test::ArchiveFormat::Zip,
                       {test::fileItem("C.gba", small), test::fileItem("C.sav", "save"),
                        test::fileItem("readme.txt", std::string(50 * kMiB, 'r'))});
    const std::string database =
        writeDatabase({databaseLine("AAAJ", "Alpha", "GBA"), databaseLine("BBBJ", "Beta", "GBA"),
                       databaseLine("CCCJ", "Gamma", "GBA")});

    const test::ProgramResult result = runRename("GBA", database, {"--archives"});

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    const std::string lowSpace = "Not unpacked: the temporary folder would run out of free space : ";
    EXPECT_TRUE(contains(result, lowSpace + (images() / "A.zip").string())) << result.out << result.err;
    EXPECT_TRUE(contains(result, lowSpace + (images() / "B.zip").string())) << result.out << result.err;
    EXPECT_FALSE(contains(result, (images() / "C.zip").string())) << result.out << result.err;
    // A is named from its loose image, C from its archive; B has no image left to read.
    EXPECT_NE(result.out.find(test::renameSummary({.renamed = 2, .noId = 1})), std::string::npos) << result.out;
    EXPECT_TRUE(fs::exists(images() / "Alpha.gba"));
    EXPECT_TRUE(fs::exists(images() / "Gamma.zip"));
    EXPECT_TRUE(fs::exists(images() / "B.zip"));
    EXPECT_TRUE(archiveFoldersIn(tmp()).empty());
    EXPECT_EQ(freeBytes(), freeBefore);
}

// The id of a process that has ended and been reaped.
pid_t deadProcess()
{
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

using LeftoverArchiveFolders = CliTest;

TEST_F(LeftoverArchiveFolders, ARunRemovesThoseOfKilledRunsOnly)
{
    const fs::path tmp = root() / "tmp";
    const auto leave = [&](const std::string& name, const std::string& owner) {
        fs::create_directories(tmp / name);
        writeBytes(tmp / name / "X.gba", "left behind");
        if (!owner.empty()) writeBytes(tmp / name / "pid", owner + "\n");
    };
    leave("Barrowquint-dead01", std::to_string(deadProcess()));
    leave("Barrowquint-live01", std::to_string(::getpid()));
    leave("Barrowquint-nopid1", "");
    test::writeArchive(images() / "X.zip", test::ArchiveFormat::Zip,
                       {test::fileItem("X.gba", test::gbaImage("PACKED", "PPPJ", "01"))});
    const std::string database = writeDatabase({databaseLine("PPPJ", "Packed", "GBA")});

    const test::ProgramResult result = runRename("GBA", database, {"--archives"});

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(fs::exists(images() / "Packed.zip"));
    std::vector<std::string> left = archiveFoldersIn(tmp);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Barrowquint-live01", "Barrowquint-nopid1"}));
    EXPECT_EQ(readBytes(tmp / "Barrowquint-live01" / "X.gba"), "left behind");
}

}  // namespace
}  // namespace bq
