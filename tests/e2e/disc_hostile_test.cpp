// A rename over a folder of damaged disc images beside good ones: the run ends, each damaged
// image is logged as failed and left as it was, and the good ones are renamed, the disc beyond
// 4 GiB without ever being copied.

#include "e2e/cli_fixture.h"
#include "support/archive_builder.h"
#include "support/hostile_disc_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace bq {
namespace {

using test::BootMachine;
using test::crlfLines;
using test::Damage;
using test::databaseLine;
using test::SectorLayout;
using test::Tree;
using test::treeOf;
namespace cp932 = test::cp932;

// A boot name in product code form gives the identifier directly: the database key is SLUS01234,
// without the underscore, the dot and the ";1".
const std::string kProductCode = "SLUS_012.34;1";
// A boot name that is a path gives no product code, so the reader has to follow the directories to
// the file itself. The damage to directories and to the boot file is met on this way.
const std::string kBootFile = "GAME\\MAIN.EXE;1";

// A damaged disc on which neither reader finds an identifier, stored in the layout its
// extension stands for.
struct DamagedImage {
    // File name without extension. It also finds the image's entry in the log, so it must differ
    // from row to row.
    std::string base;
    Damage damage;
    // What the disc's SYSTEM.CNF names as its boot file; it decides how far a reader gets before
    // it meets the damage.
    std::string bootName;
    SectorLayout layout;
};

const std::vector<DamagedImage>& damagedImages()
{
    // Built on the first call and shared by writing, log checks and the expected count of
    // failures, so a new row is covered by all three. "boots a directory" has no damage to its
    // image: its fault is a boot line naming the folder GAME instead of a file.
    static const std::vector<DamagedImage> images = {
        {"cut directory", Damage::CutInRootDirectory, kProductCode, SectorLayout::Plain2048},
        {"cut system cnf", Damage::CutBeforeSystemCnf, kProductCode, SectorLayout::RawMode2},
        {"cut boot file", Damage::CutBeforeBootFile, kBootFile, SectorLayout::RawMode1},
        {"cnf claims 100 MB", Damage::SystemCnfClaims100MB, kProductCode, SectorLayout::Plain2048},
        {"boot file claims 100 MB", Damage::BootFileClaims100MB, kBootFile, SectorLayout::RawMode2},
        {"boots a directory", Damage::None, "GAME;1", SectorLayout::RawMode2},
        {"game is the root", Damage::GameIsTheRoot, kBootFile, SectorLayout::Plain2048},
        {"parents loop", Damage::ParentsLoop, kBootFile, SectorLayout::RawMode2},
        {"own parent", Damage::GameIsItsOwnParent, kBootFile, SectorLayout::Plain2048},
        {"empty", Damage::ZeroLength, kProductCode, SectorLayout::Plain2048},
        {"zeros", Damage::Zeros, kProductCode, SectorLayout::RawMode2},
        {"huge path table", Damage::HugePathTable, kProductCode, SectorLayout::Plain2048},
    };
    return images;
}

std::string extensionOf(SectorLayout layout)
{
    switch (layout) {
        case SectorLayout::Plain2048:
            return ".iso";
        case SectorLayout::RawMode1:
            return ".img";
        default:
            return ".bin";
    }
}

// Names only, directly in the folder; no file is opened, which keeps it cheap for images of
// several GiB.
std::set<std::string> namesIn(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

class HostileFolder : public test::CliTest {
protected:
    void writeDamagedImages(BootMachine machine)
    {
        for (const DamagedImage& d : damagedImages()) {
            // The boot line is written for the machine under test, so the PS and PS2 runs meet the
            // same damage through their own form of SYSTEM.CNF.
            const auto image = test::damagedPsDisc(d.damage, test::systemCnf(machine, d.bootName), mainBytes_);
            test::writeSparseImage(images() / (d.base + extensionOf(d.layout)), image, d.layout);
        }
    }

    // Each damaged image's log lines: its entry, then the failure to read an identifier.
    void expectDamagedImagesFailed(const std::string& log) const
    {
        for (const DamagedImage& d : damagedImages()) {
            // Both lines are searched for as one piece, so the failure must directly follow this
            // image's own entry; looking for the failure text alone would be satisfied by any
            // other image. The position in the log is left open.
            const std::string lines =
                crlfLines({cp932::kRenameStart + imagesInCp932() + "/" + d.base, cp932::kIdFailed});
            EXPECT_NE(log.find(lines), std::string::npos) << d.base << " in\n" << log;
        }
    }

    const std::string mainBytes_ = test::noiseBytes(5000, 41);
};

TEST_F(HostileFolder, PsRenamesTheGoodDiscAndItsCueSheetAndFailsEachDamagedOne)
{
    writeDamagedImages(BootMachine::Ps);
    const std::string cnf = test::systemCnf(BootMachine::Ps, kProductCode);
    test::writeSparseImage(images() / "X.bin", test::layOut(test::smallPsVolume(cnf, mainBytes_)).image,
                           SectorLayout::RawMode2);
    test::writeBytes(images() / "X.cue", "FILE \"X.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n");
    // Taken after all images are written and before the run. It holds the damaged ones with their
    // bytes, so the comparison afterwards also proves that none of them was altered, renamed or
    // removed.
    Tree expected = treeOf(images());
    expected["Good Disc.bin"] = expected.at("X.bin");
    // The sheet changes in its FILE line only, which must name the bin as it is called after the
    // run.
    expected["Good Disc.cue"] = "FILE \"Good Disc.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n";
    expected.erase("X.bin");
    expected.erase("X.cue");

    const test::ProgramResult result = runRename("PS", writeDatabase({databaseLine("SLUS01234", "Good Disc", "PS")}));

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    // The bin and its sheet count as one renamed set; each damaged image counts once as having no
    // identifier, twelve with the present table.
    EXPECT_NE(result.out.find(test::renameSummary({.renamed = 1, .noId = damagedImages().size()})), std::string::npos)
        << result.out;
    EXPECT_EQ(treeOf(images()), expected);
    const std::string log = startFile("log.txt");
    expectDamagedImagesFailed(log);
    EXPECT_NE(log.find(crlfLines({cp932::kRenameStart + imagesInCp932() + "/X",
                                  cp932::kSuccessId + "SLUS01234" + cp932::kFileTitle + "Good Disc"})),
              std::string::npos)
        << log;
}

TEST_F(HostileFolder, Ps2RenamesTheDiscBeyondFourGibInPlaceAndFailsEachDamagedOne)
{
    writeDamagedImages(BootMachine::Ps2);
    // 307,205 bytes are 150 sectors of 2048 and 5 bytes more, so the checksum comes out right only
    // if reading stops at the file's size and not at the end of its last sector.
    const std::string mainElf = test::noiseBytes(300 * 1024 + 5, 43);
    // A path again, so the disc is known by the checksum of MAIN.ELF, which is the key given to
    // the database below.
    const std::string cnf = test::systemCnf(BootMachine::Ps2, "GAME\\MAIN.ELF;1");
    test::writeSparseImage(images() / "far.iso", test::farPs2Disc(cnf, mainElf).image, SectorLayout::Plain2048);
    // Noted before the run, as the file no longer has this name afterwards.
    const std::uint64_t farSize = std::filesystem::file_size(images() / "far.iso");
    std::set<std::string> expectedNames = namesIn(images());
    expectedNames.erase("far.iso");
    expectedNames.insert("Far Away.iso");
    const std::string crc = test::zlibCrcText(mainElf);

    const test::ProgramResult result = runRename("PS2", writeDatabase({databaseLine(crc, "Far Away", "PS2")}));

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.out.find(test::renameSummary({.renamed = 1, .noId = damagedImages().size()})), std::string::npos)
        << result.out;
    // The folder is compared by name: reading the far image whole would take 4.5 GiB.
    EXPECT_EQ(namesIn(images()), expectedNames);
    EXPECT_EQ(std::filesystem::file_size(images() / "Far Away.iso"), farSize);
    // The image is sparse: its size exceeds 4 GiB, but few blocks are really stored. A copy that
    // wrote out the gaps would take up far more than this limit of 16 MiB, while a move keeps the
    // blocks as they are.
    EXPECT_LT(test::allocatedBytes(images() / "Far Away.iso"), 16u << 20) << "the image was copied, not moved";
    const std::string log = startFile("log.txt");
    expectDamagedImagesFailed(log);
    EXPECT_NE(log.find(crlfLines({cp932::kRenameStart + imagesInCp932() + "/far",
                                  cp932::kSuccessId + crc + cp932::kFileTitle + "Far Away"})),
              std::string::npos)
        << log;
}

}  // namespace
}  // namespace bq
