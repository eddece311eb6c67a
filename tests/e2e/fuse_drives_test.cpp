// Collections on the drives of handhelds: an SD card or stick formatted exFAT or NTFS, mounted
// through FUSE. Neither has a rename that refuses an existing name, exFAT has no hard links and
// is blind to case; sets and folders still move whole, never over another file, and undo puts
// them back. The run's folder lock holds there too.

#include "e2e/cli_fixture.h"
#include "e2e/fuse_drive.h"
#include "e2e/set_collection.h"
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <sys/file.h>

#include <set>

namespace bq::test {
namespace {

class FuseDrives : public CliTest, public ::testing::WithParamInterface<FuseFileSystem> {
protected:
    void SetUp() override
    {
        drive_ = std::make_unique<FuseDrive>(GetParam());
        if (!drive_->mounted()) GTEST_SKIP() << drive_->skipReason();
        std::filesystem::create_directories(startOnDrive());
        std::filesystem::create_directories(romsOnDrive());
    }

    // The program's own files lie on the drive too, as for a tool kept on the card.
    std::filesystem::path startOnDrive() const { return drive_->root() / "start"; }
    std::filesystem::path romsOnDrive() const { return drive_->root() / "roms"; }

    ProgramResult runOnDrive(const std::vector<std::string>& arguments)
    {
        return runProgram(BARROWQUINT_BINARY, startOnDrive(), arguments, environment());
    }

    // A rename of the folder (the whole image folder when none is named).
    ProgramResult renameOnDrive(const std::string& machine, const std::string& database,
                                std::vector<std::string> extra = {}, const std::string& folder = {})
    {
        const std::string images = (folder.empty() ? romsOnDrive() : romsOnDrive() / folder).string();
        std::vector<std::string> arguments{"rename", "-m", machine, "-f", images, "-d", database};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return runOnDrive(arguments);
    }

    std::set<std::filesystem::path> journals() const
    {
        std::set<std::filesystem::path> found;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(startOnDrive() / "log" / "journal", error))
            found.insert(entry.path());
        return found;
    }

    // The journal a run just made: the one not there before it.
    std::filesystem::path newJournal(const std::set<std::filesystem::path>& before) const
    {
        for (const std::filesystem::path& journal : journals()) {
            if (!before.contains(journal)) return journal;
        }
        return {};
    }

private:
    std::unique_ptr<FuseDrive> drive_;
};

TEST_P(FuseDrives, SetsAndFoldersMoveWholeNeverOverAnotherFileAndUndoPutsThemBack)
{
    const CollectionSet disc = SetCollection::cueDiscs(1).sets()[0];
    const std::string sky = gbaImage("SKY", "QSKJ", "01");
    const std::string racer = gbaImage("RACER", "QRRJ", "01");
    const std::string moon = gbaImage("MOON", "QMNJ", "01");
    Tree written{
        {"carts/cart/g1.gba", sky},
        {"carts/cart/g1.sav", "save of sky"},
        // Only the case changes, for the folder and the image: exFAT finds the new name taken
        // by the file itself.
        {"carts/road racer/ROAD RACER.gba", racer},
        // Its save's new name is another file's: the set stays as it is.
        {"carts/g2.gba", moon},
        {"carts/g2.sav", "save of moon"},
        {"carts/Moon Base.sav", "somebody else's save"},
    };
    for (const SetFile& file : disc.files) written["discs/cd/" + file.oldName] = file.oldBytes;
    writeTree(romsOnDrive(), written);
    const Tree before = treeOf(romsOnDrive());
    writeBytes(startOnDrive() / "discs.txt", crlfLines({databaseLine(disc.id, disc.newBase, "MEGACD")}));
    writeBytes(startOnDrive() / "carts.txt",
               crlfLines({databaseLine("QSKJ", "Sky Kingdom", "GBA"), databaseLine("QRRJ", "Road Racer", "GBA"),
                          databaseLine("QMNJ", "Moon Base", "GBA")}));
    const std::vector<std::string> folders{"--subfolders", "--rename-folders"};

    const ProgramResult discRun = renameOnDrive("MEGACD", "discs.txt", folders, "discs");
    const std::filesystem::path discJournal = newJournal({});
    const ProgramResult cartRun = renameOnDrive("GBA", "carts.txt", folders, "carts");
    const std::filesystem::path cartJournal = newJournal({discJournal});

    EXPECT_EQ(discRun.exitStatus, 0) << discRun.err;
    EXPECT_NE(discRun.out.find(renameSummary({.renamed = 1})), std::string::npos) << discRun.out << discRun.err;
    EXPECT_EQ(cartRun.exitStatus, 0) << cartRun.err;
    // The save in the way is a candidate of its own, with no image to read.
    EXPECT_NE(cartRun.out.find(renameSummary({.renamed = 2, .noId = 1, .notMoved = 1})), std::string::npos)
        << cartRun.out << cartRun.err;
    EXPECT_NE(cartRun.err.find("Not renamed, the name is taken : " + (romsOnDrive() / "carts" / "g2").string() +
                               " -> Moon Base"),
              std::string::npos)
        << cartRun.err;
    Tree after{
        {"carts/", ""},
        {"carts/Sky Kingdom/", ""},
        {"carts/Sky Kingdom/Sky Kingdom.gba", sky},
        {"carts/Sky Kingdom/Sky Kingdom.sav", "save of sky"},
        {"carts/Road Racer/", ""},
        {"carts/Road Racer/Road Racer.gba", racer},
        {"carts/g2.gba", moon},
        {"carts/g2.sav", "save of moon"},
        {"carts/Moon Base.sav", "somebody else's save"},
        {"discs/", ""},
        {"discs/" + disc.newBase + "/", ""},
    };
    // The cue sheet now names the new track files.
    for (const SetFile& file : disc.files) after["discs/" + disc.newBase + "/" + file.newName] = file.newBytes;
    EXPECT_EQ(treeOf(romsOnDrive()), after);

    ASSERT_FALSE(discJournal.empty());
    ASSERT_FALSE(cartJournal.empty());
    for (const std::filesystem::path& journal : {cartJournal, discJournal}) {
        SCOPED_TRACE(journal.string());
        const ProgramResult undone = runOnDrive({"undo", journal.string()});
        EXPECT_EQ(undone.exitStatus, 0) << undone.out << undone.err;
    }
    EXPECT_EQ(treeOf(romsOnDrive()), before);
}

// FUSE passes flock locks on to the kernel's own table: a run meeting the image folder locked
// by another holder stops, and runs once it is free.
TEST_P(FuseDrives, TheImageFolderLockHoldsOnTheDrive)
{
    writeTree(romsOnDrive(), {{"g1.gba", gbaImage("SKY", "QSKJ", "01")}});
    writeBytes(startOnDrive() / "carts.txt", crlfLines({databaseLine("QSKJ", "Sky Kingdom", "GBA")}));
    UniqueFd folder(::open(romsOnDrive().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder);
    ASSERT_EQ(::flock(folder.get(), LOCK_EX | LOCK_NB), 0);

    const ProgramResult locked = renameOnDrive("GBA", "carts.txt", {"--no-wait"});
    folder.reset();
    const ProgramResult free = renameOnDrive("GBA", "carts.txt", {"--no-wait"});

    EXPECT_EQ(locked.exitStatus, 2) << locked.err;
    EXPECT_NE(locked.err.find("In use by another run : " + romsOnDrive().string()), std::string::npos) << locked.err;
    EXPECT_EQ(free.exitStatus, 0) << free.err;
    EXPECT_EQ(treeOf(romsOnDrive()), (Tree{{"Sky Kingdom.gba", gbaImage("SKY", "QSKJ", "01")}}));
}

INSTANTIATE_TEST_SUITE_P(Drives, FuseDrives, ::testing::Values(FuseFileSystem::Exfat, FuseFileSystem::Ntfs),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

}  // namespace
}  // namespace bq::test
