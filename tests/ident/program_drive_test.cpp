#include "ident/disc_readers.h"
#include "ident/identify_set.h"
#include "ident/machine_table.h"
#include "ident/program_drive.h"
#include "ident/virtual_drive.h"
#include "platform/folder_index.h"
#include "support/file_bytes.h"
#include "support/orphan_reaper.h"
#include "support/script_file.h"
#include "support/temp_folder.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <thread>

namespace bq {
namespace {

using namespace std::chrono_literals;
using test::OrphanReaper;
using test::readBytes;
using test::readLines;
using test::shellQuoted;
using test::TempFolder;
using test::writeBytes;
using test::writeScript;

constexpr const char* kSystemCnf = "BOOT2 = cdrom0:\\SLUS_201.23;1\n";

// The whole content of the source; none when there is none.
std::optional<std::string> contentOf(const std::unique_ptr<ByteSource>& source)
{
    if (!source) return std::nullopt;
    std::string bytes(source->size(), '\0');
    if (!source->readExactly(0, {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()})) return std::nullopt;
    return bytes;
}

// A stand-in for the disc-emulation program: it logs its name and arguments, one a line; on
// -mount it puts a SYSTEM.CNF in mixed case and a copy of the image in the drive folder, on
// -unmount it empties the folder; then it runs the extra lines.
class ProgramDriveTest : public ::testing::Test {
protected:
    ProgramDriveTest()
    {
        std::filesystem::create_directory(drive);
        writeBytes(image, "image bytes");
    }

    void writeProgram(const std::filesystem::path& program, std::string_view extra = "")
    {
        const std::string d = shellQuoted(drive.string());
        const std::string l = shellQuoted(log.string());
        writeScript(program, "printf '%s\\n' \"$0\" \"$@\" >> " + l + "\n" +
                                 "case \"$1\" in\n"
                                 "-mount) printf '%s' '" +
                                 kSystemCnf + "' > " + d +
                                 "/System.Cnf\n"
                                 "        cp -- \"${2#0,}\" " +
                                 d +
                                 "/Image.Bin ;;\n"
                                 "-unmount) rm -f -- " +
                                 d +
                                 "/* ;;\n"
                                 "esac\n" +
                                 std::string(extra));
    }

    TempFolder folder;
    std::filesystem::path drive = folder / "drive";
    std::filesystem::path log = folder / "log";
    std::filesystem::path image = folder / "game.iso";
};

TEST_F(ProgramDriveTest, OnlyAProgramWithAFolderToReadFromMakesAProgramDrive)
{
    const auto isProgramDrive = [](const std::string& program, const std::string& folder) {
        return dynamic_cast<ProgramDrive*>(createVirtualDrive(program, folder).get()) != nullptr;
    };
    EXPECT_TRUE(isProgramDrive("/usr/bin/mounter", "/media/disc"));
    EXPECT_FALSE(isProgramDrive("", "/media/disc"));
    EXPECT_FALSE(isProgramDrive("/usr/bin/mounter", ""));
    EXPECT_FALSE(isProgramDrive("", ""));
}

TEST_F(ProgramDriveTest, MountAndUnmountCommandLinesKeepEachPathWhole)
{
    std::filesystem::create_directory(folder / "disc tools");
    const std::filesystem::path program = folder / "disc tools" / "mount tool";
    writeProgram(program);
    const std::filesystem::path oddImage = folder / "my \"best\" 'game'; $(touch pwned) `touch pwned`.iso";
    writeBytes(oddImage, "odd image bytes");
    ProgramDrive programDrive(program.string(), drive.string());

    ASSERT_TRUE(programDrive.mount(oddImage.string()));
    EXPECT_EQ(contentOf(programDrive.openFile("SYSTEM.CNF")), kSystemCnf);
    EXPECT_EQ(contentOf(programDrive.openFile("IMAGE.BIN")), "odd image bytes");
    EXPECT_TRUE(programDrive.unmount());
    EXPECT_FALSE(programDrive.openFile("SYSTEM.CNF"));

    EXPECT_EQ(readLines(log), (std::vector<std::string>{program.string(), "-mount", "0," + oddImage.string(),
                                                        program.string(), "-unmount", "0"}));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    EXPECT_FALSE(std::filesystem::exists(folder / "pwned"));
}

TEST_F(ProgramDriveTest, AFailingProgramHasStillDoneItsRun)
{
    writeProgram(folder / "tool", "exit 3");
    ProgramDrive programDrive((folder / "tool").string(), drive.string());
    EXPECT_TRUE(programDrive.mount(image.string()));
    EXPECT_EQ(contentOf(programDrive.openFile("IMAGE.BIN")), "image bytes");
    EXPECT_TRUE(programDrive.unmount());
    EXPECT_FALSE(programDrive.openFile("IMAGE.BIN"));
}

TEST_F(ProgramDriveTest, AProgramThatCannotStartFailsAtOnce)
{
    writeBytes(folder / "not-executable", "#!/bin/sh\ntouch " + shellQuoted(log.string()) + "\n");
    std::filesystem::create_directory(folder / "a folder");
    for (const std::string& program :
         {(folder / "missing").string(), (folder / "not-executable").string(), (folder / "a folder").string()}) {
        ProgramDrive programDrive(program, drive.string());  // the default time limit of a minute
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(programDrive.mount(image.string())) << program;
        EXPECT_FALSE(programDrive.unmount()) << program;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << program;
    }
    EXPECT_FALSE(std::filesystem::exists(log));
}

TEST_F(ProgramDriveTest, AHangingMountIsEndedWithWhatItStarted)
{
    const std::string pid = shellQuoted((folder / "pid").string());
    const std::string sleeper = shellQuoted((folder / "sleeper").string());
    writeProgram(folder / "tool",
                 "[ \"$1\" = -mount ] || exit 0\necho $$ > " + pid + "\nsleep 600 &\necho $! > " + sleeper + "\nwait");
    ProgramDrive programDrive((folder / "tool").string(), drive.string(), 1s);
    OrphanReaper reaper;
    const auto start = std::chrono::steady_clock::now();

    EXPECT_FALSE(programDrive.mount(image.string()));

    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
    const std::optional<int> sleeperEnd = reaper.awaitEnd(std::stoi(readBytes(folder / "sleeper")), 10s);
    EXPECT_TRUE(sleeperEnd) << "the sleep outlived the time limit";
    EXPECT_EQ(::kill(-std::stoi(readBytes(folder / "pid")), 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_TRUE(programDrive.unmount());  // the next run is not held up
}

// A hung program never hangs the reader: the entry ends without identifiers, or with its
// identifier not counted when the drive could not be emptied.
TEST_F(ProgramDriveTest, APs2EntryWhoseProgramHangsEndsUnidentified)
{
    struct Case {
        const char* hangsOn;
        std::vector<std::string> ids;
    };
    const std::vector<Case> cases = {
        {"-mount", {}},
        {"-unmount", {"SLUS20123"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hangsOn);
        writeProgram(folder / "tool", std::string("[ \"$1\" = ") + c.hangsOn + " ] && exec sleep 600\nexit 0");
        ProgramDrive programDrive((folder / "tool").string(), drive.string(), 500ms);
        OrphanReaper reaper;
        FolderIndex folders;
        ImageContext context;
        context.folders = &folders;
        const Identification found = identifySet(Ps2Reader(context, *machineInfo(MachineKind::Ps2), programDrive),
                                                 (folder / "game").string(), *context.folders);
        EXPECT_TRUE(found.imageFound());
        EXPECT_FALSE(found.identified);
        EXPECT_EQ(found.ids, c.ids);
    }
}

// A stop while the program mounts ends the mount at once and says the image was not read; the
// unmount that follows is still waited for, so that the drive is left empty.
TEST_F(ProgramDriveTest, AStopEndsAMountButNotTheUnmount)
{
    const std::filesystem::path mounting = folder / "mounting";
    writeProgram(folder / "tool", "[ \"$1\" = -mount ] && : > " + shellQuoted(mounting.string()) +
                                      " && exec sleep 600\nsleep 0.3\n: > " +
                                      shellQuoted((folder / "emptied").string()));
    std::atomic<bool> abort{false};
    // Far beyond any test's bound: only the stop can end the mount in time.
    ProgramDrive programDrive((folder / "tool").string(), drive.string(), 10min, currentMountFolder, &abort);
    std::thread stopper([&] {
        while (!std::filesystem::exists(mounting)) std::this_thread::sleep_for(10ms);
        abort = true;
    });
    OrphanReaper reaper;
    FolderIndex folders;
    ImageContext context;
    context.folders = &folders;
    context.abortRequested = &abort;

    const Identification found = identifySet(Ps2Reader(context, *machineInfo(MachineKind::Ps2), programDrive),
                                             (folder / "game").string(), *context.folders);
    stopper.join();
    EXPECT_TRUE(found.aborted);
    EXPECT_FALSE(found.identified);

    EXPECT_TRUE(programDrive.unmount());
    EXPECT_TRUE(std::filesystem::exists(folder / "emptied"));
}

TEST_F(ProgramDriveTest, FilesAreFoundWithoutRegardToCaseAndNeverOutsideTheDrive)
{
    writeBytes(drive / "System.Cnf", "cnf");
    std::filesystem::create_directories(drive / "Dir");
    writeBytes(drive / "Dir" / "Main.Exe", "exe");
    writeBytes(drive / "SAME.BIN", "upper");
    writeBytes(drive / "same.bin", "lower");
    std::filesystem::create_directories(drive / "Data");
    writeBytes(drive / "Data" / "X", "inner");
    writeBytes(drive / "DATA", "file");
    std::filesystem::create_directories(drive / "FOLDER.BIN");
    ASSERT_EQ(::mkfifo((drive / "PIPE.BIN").c_str(), 0600), 0);
    writeBytes(folder / "outside", "outside");
    ProgramDrive programDrive((folder / "unused").string(), drive.string());
    struct Case {
        const char* path;
        std::optional<std::string> content;
    };
    const std::vector<Case> cases = {
        {"SYSTEM.CNF", "cnf"},
        {"system.cnf", "cnf"},
        {"DIR\\MAIN.EXE", "exe"},
        {"dir\\main.exe", "exe"},
        {"same.bin", "lower"},  // the exact name first
        {"SAME.BIN", "upper"},
        {"Same.Bin", "upper"},  // else the first in byte order
        {"data", "file"},       // a folder does not hide a file
        {"DATA\\X", "inner"},   // nor a file a folder
        {"MISSING.BIN", std::nullopt},
        {"DIR\\MISSING.BIN", std::nullopt},
        {"DIR", std::nullopt},
        {"FOLDER.BIN", std::nullopt},
        {"PIPE.BIN", std::nullopt},  // refused without blocking
        {"SYSTEM.CNF\\X", std::nullopt},
        {"..\\outside", std::nullopt},
        {"DIR\\..\\..\\outside", std::nullopt},
        {"../outside", std::nullopt},
        {".\\SYSTEM.CNF", std::nullopt},
        {"\\SYSTEM.CNF", std::nullopt},
        {"DIR\\\\MAIN.EXE", std::nullopt},
        {"SYSTEM.CNF\\", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(contentOf(programDrive.openFile(c.path)), c.content) << c.path;
}

// Makes the folder the working folder for as long as it lives.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::filesystem::path& folder) : saved_(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~WorkingFolder() { std::filesystem::current_path(saved_); }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path saved_;
};

TEST_F(ProgramDriveTest, NoDriveFolderOpensNothing)
{
    writeBytes(folder / "SYSTEM.CNF", "cnf");
    const WorkingFolder working(folder.path());
    ProgramDrive programDrive((folder / "unused").string(), "");
    EXPECT_FALSE(programDrive.openFile("SYSTEM.CNF"));
}

// A drive folder that names a device is read where the system mounted that device, looked up
// once the mount command has run, and again on each mount, as the folder may change between them.
TEST_F(ProgramDriveTest, ADeviceIsReadWhereItIsMountedAfterEachMount)
{
    writeProgram(folder / "tool");
    writeBytes(drive / "STALE.BIN", "from before");
    const std::filesystem::path other = folder / "other";
    std::filesystem::create_directory(other);
    writeBytes(other / "SYSTEM.CNF", "other disc");
    std::filesystem::path mountedAt = drive;
    std::vector<std::string> asked;
    ProgramDrive programDrive((folder / "tool").string(), "/dev/sr9", 1min, [&](const std::string& device) {
        asked.push_back(device + (std::filesystem::exists(drive / "System.Cnf") ? " mounted" : " empty"));
        return device == "/dev/sr9" ? mountedAt.string() : std::string();
    });

    EXPECT_FALSE(programDrive.openFile("STALE.BIN"));  // no disc of ours before a mount
    ASSERT_TRUE(programDrive.mount(image.string()));
    EXPECT_EQ(contentOf(programDrive.openFile("SYSTEM.CNF")), kSystemCnf);
    EXPECT_EQ(contentOf(programDrive.openFile("IMAGE.BIN")), "image bytes");
    EXPECT_TRUE(programDrive.unmount());
    writeBytes(drive / "LEFT.BIN", "left behind");
    EXPECT_FALSE(programDrive.openFile("LEFT.BIN"));  // nor after an unmount

    mountedAt = other;
    ASSERT_TRUE(programDrive.mount(image.string()));
    EXPECT_EQ(contentOf(programDrive.openFile("SYSTEM.CNF")), "other disc");
    EXPECT_EQ(asked, (std::vector<std::string>{"/dev/sr9 mounted", "/dev/sr9 mounted"}));
}

// Neither the device node, the working folder nor the folder of an earlier mount stands in for a
// mount folder that is not there.
TEST_F(ProgramDriveTest, ADeviceThatIsNotMountedOpensNothing)
{
    writeProgram(folder / "tool");
    writeBytes(folder / "SYSTEM.CNF", "working folder");
    const WorkingFolder working(folder.path());
    std::string mountedAt = drive.string();
    ProgramDrive programDrive((folder / "tool").string(), "/dev/sr9", 1min,
                              [&](const std::string&) { return mountedAt; });
    ASSERT_TRUE(programDrive.mount(image.string()));
    ASSERT_EQ(contentOf(programDrive.openFile("SYSTEM.CNF")), kSystemCnf);
    ASSERT_TRUE(programDrive.unmount());

    mountedAt.clear();  // the program ran, but the system mounted nothing
    ASSERT_TRUE(programDrive.mount(image.string()));
    ASSERT_TRUE(std::filesystem::exists(drive / "System.Cnf"));
    EXPECT_FALSE(programDrive.openFile("SYSTEM.CNF"));
    EXPECT_FALSE(programDrive.openFile("IMAGE.BIN"));
}

// The disc still shown from the mount before is not the one a failed mount was asked for.
TEST_F(ProgramDriveTest, AfterAFailedMountADeviceOpensNothing)
{
    writeProgram(folder / "tool");
    ProgramDrive programDrive((folder / "tool").string(), "/dev/sr9", 1min,
                              [&](const std::string&) { return drive.string(); });
    ASSERT_TRUE(programDrive.mount(image.string()));
    ASSERT_EQ(contentOf(programDrive.openFile("SYSTEM.CNF")), kSystemCnf);

    std::filesystem::remove(folder / "tool");
    EXPECT_FALSE(programDrive.mount(image.string()));
    EXPECT_FALSE(programDrive.openFile("SYSTEM.CNF"));
}

}  // namespace
}  // namespace bq
