#include "platform/optical_drives.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace bq {
namespace {

using namespace std::string_literals;
using test::readBytes;
using test::TempFolder;
using test::writeBytes;

// The info file as the kernel writes it for the named drives: one column a drive, newest first.
std::string cdromInfo(std::string_view driveNames)
{
    std::string info = "CD-ROM information, Id: cdrom.c 3.20 2003/12/17\n\n";
    info += "drive name:\t\t" + std::string(driveNames) + "\n";
    info += "drive speed:\t\t48\t24\nCan close tray:\t\t1\t1\n\n";
    return info;
}

// Devices and mount folders, one "device=folder" each, so a failure prints short.
std::vector<std::string> described(const std::vector<OpticalDrive>& drives)
{
    std::vector<std::string> lines;
    for (const OpticalDrive& drive : drives) lines.push_back(drive.device + "=" + drive.mountFolder);
    return lines;
}

// A path as the mount table writes it.
std::string escapedForMountTable(const std::string& path)
{
    std::string escaped;
    for (const char c : path) escaped += c == ' ' ? std::string("\\040") : std::string(1, c);
    return escaped;
}

TEST(OpticalDrives, TheInfoFilesNamesComeInNameOrderWithTheirMountFolders)
{
    const std::string mounts =
        "proc /proc proc rw,relatime 0 0\n"
        "/dev/sr1 /media/disc iso9660 ro,relatime 0 0\n"
        "/dev/sr10 /media/ten udf ro 0 0\n";
    // The info file wins over /sys/block, which may list a drive the cdrom driver gave up on.
    EXPECT_EQ(described(opticalDrivesFrom(cdromInfo("sr10\tsr9\tsr2\tsr1\tsr0"), {"sr5"}, mounts)),
              (std::vector<std::string>{"/dev/sr0=", "/dev/sr1=/media/disc",
                                        "/dev/sr2=", "/dev/sr9=", "/dev/sr10=/media/ten"}));
    // The last line of a file need not end in a line feed; a name listed twice is one drive.
    EXPECT_EQ(described(opticalDrivesFrom("drive name:\tsr1 sr1\tsr0", {}, mounts)),
              (std::vector<std::string>{"/dev/sr0=", "/dev/sr1=/media/disc"}));
}

TEST(OpticalDrives, WithoutNamesInTheInfoFileTheSrEntriesOfSysBlockCount)
{
    const std::vector<std::string> sysBlock = {"sr10", "loop0", "sr2", "vda", "sr", "srx", "sr0", "zram0"};
    const std::string mounts = "/dev/sr2 /run/media/disc iso9660 ro 0 0\n";
    for (const std::string& info : {std::string(), cdromInfo(""), std::string("CD-ROM information\n\n")}) {
        SCOPED_TRACE(info);
        EXPECT_EQ(described(opticalDrivesFrom(info, sysBlock, mounts)),
                  (std::vector<std::string>{"/dev/sr0=", "/dev/sr2=/run/media/disc", "/dev/sr10="}));
    }
}

TEST(OpticalDrives, NoDrivesAtAll)
{
    EXPECT_TRUE(opticalDrivesFrom("", {}, "").empty());
    EXPECT_TRUE(opticalDrivesFrom(cdromInfo(""), {"loop0", "vda"}, "/dev/vda1 / ext4 rw 0 0\n").empty());
}

// A name that could make "/dev/" + name any other path spoils the whole line; /sys/block still counts.
TEST(OpticalDrives, AMalformedInfoFileNamesNoDrive)
{
    const std::vector<std::string> infos = {
        "\0\xff\x01"
        "drive name:\tsr0\n\x80\x81"s,
        "drive name\tsr0\n",
        "drive name:\t\tsr1\t../../etc/passwd\n",
        "drive name:\t\tsr0/..\n",
        "drive name:\t\tsr\x01\n",
        "drive name:\t\t" + std::string(100000, 's') + "\n",
    };
    for (const std::string& info : infos) {
        SCOPED_TRACE(info.substr(0, 40));
        EXPECT_TRUE(opticalDrivesFrom(info, {}, "").empty());
        EXPECT_EQ(described(opticalDrivesFrom(info, {"sr3"}, "")), (std::vector<std::string>{"/dev/sr3="}));
    }
}

TEST(MountFolder, EscapesDecodedFirstMountWinsAndNoPrefixMatches)
{
    const std::string mounts =
        "proc /proc proc rw 0 0\n"
        "\n"
        "/dev/sr6\n"
        "/dev/sr0 /media/My\\040Disc iso9660 ro 0 0\n"
        "/dev/sr1 /mnt/first udf ro 0 0\n"
        "/dev/sr1 /mnt/second udf ro 0 0\n"
        "/dev/sr2 /mnt/tab\\011line\\012back\\134slash iso9660 ro 0 0\n"
        "/dev/sr3\\040b /mnt/spaced\\040source iso9660 ro 0 0\n"
        "/dev/sr10 /mnt/ten iso9660 ro 0 0\n"
        "/dev/sr6 /mnt/six iso9660 ro 0 0\n"
        "/dev/sr7 /mnt/not\\escape\\9 iso9660 ro 0 0";
    struct Case {
        const char* device;
        std::string folder;
    };
    const std::vector<Case> cases = {
        {"/dev/sr0", "/media/My Disc"},
        {"/dev/sr1", "/mnt/first"},
        {"/dev/sr2", "/mnt/tab\tline\nback\\slash"},
        {"/dev/sr3 b", "/mnt/spaced source"},
        {"/dev/sr3", ""},
        {"/dev/sr10", "/mnt/ten"},
        {"/dev/sr6", "/mnt/six"},  // a line without a folder is passed over
        {"/dev/sr7", "/mnt/not\\escape\\9"},
        {"/dev/sr4", ""},  // not mounted
        {"/dev/sr", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(mountFolderIn(mounts, c.device), c.folder) << c.device;
}

// /dev/cdrom, a link to /dev/sr0, stands for it in the mount table; so does a name of the device
// for its link. Files in a temporary folder play the devices.
TEST(MountFolder, ASourceLinkedToTheDeviceIsTheDevice)
{
    TempFolder folder;
    writeBytes(folder / "sr0", "");
    writeBytes(folder / "sr1", "");
    std::filesystem::create_symlink(folder / "sr1", folder / "other link");
    std::filesystem::create_symlink(folder / "sr0", folder / "cd rom");
    const std::string device = (folder / "sr0").string();
    const std::string link = (folder / "cd rom").string();
    const std::string mounts = escapedForMountTable((folder / "other link").string()) + " /mnt/other iso9660 ro 0 0\n" +
                               escapedForMountTable(link) + " /mnt/cd\\040rom iso9660 ro 0 0\n";

    EXPECT_EQ(mountFolderIn(mounts, device), "/mnt/cd rom");
    EXPECT_EQ(mountFolderIn(escapedForMountTable(device) + " /mnt/by\\040device udf ro 0 0\n", link), "/mnt/by device");
    EXPECT_EQ(mountFolderIn(mounts, (folder / "missing").string()), "");
}

// /proc files say their size is 0; the table must still be read to its end.
TEST(MountFolder, TheRunningSystemsTableIsRead)
{
    const std::string table = readBytes("/proc/self/mounts");
    const std::string firstLine = table.substr(0, table.find('\n'));
    const size_t sourceEnd = firstLine.find(' ');
    const size_t folderEnd = firstLine.find(' ', sourceEnd + 1);
    ASSERT_NE(folderEnd, std::string::npos) << firstLine;
    if (firstLine.find('\\') != std::string::npos) GTEST_SKIP() << "escapes in " << firstLine;
    EXPECT_EQ(currentMountFolder(firstLine.substr(0, sourceEnd)),
              firstLine.substr(sourceEnd + 1, folderEnd - sourceEnd - 1));
}

TEST(OpticalDrives, ThisMachinesDrivesAreDevices)
{
    for (const OpticalDrive& drive : opticalDrives()) {
        EXPECT_TRUE(drive.device.starts_with("/dev/")) << drive.device;
        EXPECT_TRUE(drive.mountFolder.empty() || drive.mountFolder.front() == '/') << drive.mountFolder;
    }
}

}  // namespace
}  // namespace bq
