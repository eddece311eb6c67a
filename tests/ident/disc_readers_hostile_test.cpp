// The PlayStation readers on damaged and huge discs: each image ends in the identifier it still
// carries or in none, never in a crash, a hang or a wrong identifier; offsets past 4 GiB are
// read where they point.

#include "ident/disc_readers.h"
#include "ident/identify_set.h"
#include "ident/machine_table.h"
#include "platform/folder_index.h"
#include "support/archive_builder.h"
#include "support/crc_oracle.h"
#include "support/file_bytes.h"
#include "support/hostile_disc_builder.h"
#include "support/rom_builder.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace bq {
namespace {

namespace fs = std::filesystem;
using test::BootMachine;
using test::Damage;
using test::SectorLayout;
using test::TempFolder;

// The identifiers a fresh reader of the machine found for the image X.<extension> in the folder,
// none when it found none. PS2 reads through the built-in drive (no program named).
std::optional<std::vector<std::string>> readIds(BootMachine machine, const fs::path& folder)
{
    FolderIndex folders;
    ImageContext context;
    context.folders = &folders;
    std::unique_ptr<IdReader> reader;
    if (machine == BootMachine::Ps) {
        reader = std::make_unique<PsReader>(context, *machineInfo(MachineKind::Ps));
    } else {
        reader = std::make_unique<Ps2Reader>(context, *machineInfo(MachineKind::Ps2));
    }
    const Identification found = identifySet(*reader, (folder / "X").string(), *context.folders);
    if (!found.identified) return std::nullopt;
    return found.ids;
}

std::string extensionOf(SectorLayout layout)
{
    return layout == SectorLayout::Plain2048 ? "iso" : "bin";
}

std::string layoutName(SectorLayout layout)
{
    switch (layout) {
        case SectorLayout::Plain2048:
            return "plain 2048";
        case SectorLayout::RawMode1:
            return "raw mode 1";
        case SectorLayout::RawMode2:
            return "raw mode 2";
        case SectorLayout::Mode2Sector2336:
            return "2336";
    }
    return "?";
}

// Writes the image as X.iso or X.bin in a fresh folder and reads it.
std::optional<std::vector<std::string>> readImage(BootMachine machine, const test::SparseImage& image,
                                                  SectorLayout layout)
{
    TempFolder folder;
    test::writeSparseImage(folder / ("X." + extensionOf(layout)), image, layout);
    return readIds(machine, folder.path());
}

std::optional<std::vector<std::string>> only(const std::string& id)
{
    return std::vector<std::string>{id};
}

// --- Damaged small discs --------------------------------------------------------------------

TEST(HostileDiscs, EachReaderGetsWhatTheDamagedDiscStillCarries)
{
    enum class Expect { Nothing, ProductCode, BootFileCrc };
    struct Case {
        const char* name;
        Damage damage;
        std::string bootName;  // below the root, as the boot line names it
        Expect expect;
    };
    const std::string code = "SLUS_012.34;1";
    const std::string bootFile = "GAME\\MAIN.EXE;1";
    const std::vector<Case> cases = {
        // The undamaged disc in both kinds shows that every other case starts from a readable one.
        {"undamaged, product code", Damage::None, code, Expect::ProductCode},
        {"undamaged, boot file", Damage::None, bootFile, Expect::BootFileCrc},
        {"boot path names a directory", Damage::None, "GAME;1", Expect::Nothing},
        {"cut inside the root directory", Damage::CutInRootDirectory, code, Expect::Nothing},
        {"cut before SYSTEM.CNF's data", Damage::CutBeforeSystemCnf, code, Expect::Nothing},
        {"cut inside SYSTEM.CNF's data", Damage::CutInsideSystemCnf, code, Expect::Nothing},
        {"cut before the boot file's data", Damage::CutBeforeBootFile, bootFile, Expect::Nothing},
        // A product code needs no boot file.
        {"cut before an unused boot file", Damage::CutBeforeBootFile, code, Expect::ProductCode},
        {"SYSTEM.CNF claims 100 MB", Damage::SystemCnfClaims100MB, code, Expect::Nothing},
        {"boot file claims 100 MB", Damage::BootFileClaims100MB, bootFile, Expect::Nothing},
        // GAME then lists the root's entries, among them no MAIN.EXE.
        {"GAME points back at the root", Damage::GameIsTheRoot, bootFile, Expect::Nothing},
        {"GAME points back at the root, product code", Damage::GameIsTheRoot, code, Expect::ProductCode},
        // The loop lies below the boot file's directory, which stays whole.
        {"SUB points back at GAME", Damage::SubIsItsParent, bootFile, Expect::BootFileCrc},
        // GAME is reachable from the root by no parent chain and no record.
        {"path table parents loop", Damage::ParentsLoop, bootFile, Expect::Nothing},
        {"GAME is its own parent", Damage::GameIsItsOwnParent, bootFile, Expect::Nothing},
        {"zero-length image", Damage::ZeroLength, code, Expect::Nothing},
        {"1 MiB of zeros", Damage::Zeros, code, Expect::Nothing},
        // Claims the reading never rests on.
        {"volume claims 2^32 - 1 sectors", Damage::HugeVolume, bootFile, Expect::BootFileCrc},
        {"root claims 4 GiB", Damage::HugeRoot, code, Expect::ProductCode},
        // The path table is the volume's index: one larger than the image leaves nothing to find.
        {"path table claims 4 GiB", Damage::HugePathTable, code, Expect::Nothing},
    };
    const std::string mainBytes = test::noiseBytes(5000, 21);
    for (const BootMachine machine : {BootMachine::Ps, BootMachine::Ps2}) {
        for (const Case& c : cases) {
            const test::SparseImage image =
                test::damagedPsDisc(c.damage, test::systemCnf(machine, c.bootName), mainBytes);
            for (const SectorLayout layout :
                 {SectorLayout::Plain2048, SectorLayout::RawMode1, SectorLayout::RawMode2}) {
                SCOPED_TRACE(std::string(machine == BootMachine::Ps ? "PS" : "PS2") + ", " + c.name + ", " +
                             layoutName(layout));
                const auto ids = readImage(machine, image, layout);
                switch (c.expect) {
                    case Expect::Nothing:
                        EXPECT_EQ(ids, std::nullopt);
                        break;
                    case Expect::ProductCode:
                        EXPECT_EQ(ids, only("SLUS01234"));
                        break;
                    case Expect::BootFileCrc:
                        EXPECT_EQ(ids, only(test::zlibCrcText(mainBytes)));
                        break;
                }
            }
        }
    }
}

// --- Beyond 4 GiB ---------------------------------------------------------------------------

class FarDisc : public ::testing::Test {
protected:
    const std::string mainElf_ = test::noiseBytes(300 * 1024 + 17, 33);
    TempFolder folder_;
};

TEST_F(FarDisc, Ps2ReadsSystemCnfAndTheBootFileWhereTheyLie)
{
    struct Case {
        std::string bootName;
        std::string id;
    };
    const std::vector<Case> cases = {
        {"GAME\\MAIN.ELF;1", test::zlibCrcText(mainElf_)},
        {"SLPS_251.23;1", "SLPS25123"},
    };
    for (const Case& c : cases) {
        const test::LaidVolume disc = test::farPs2Disc(test::systemCnf(BootMachine::Ps2, c.bootName), mainElf_);
        // A plain DVD image, and the same sectors raw, whose offsets pass 4 GiB sooner.
        for (const SectorLayout layout : {SectorLayout::Plain2048, SectorLayout::RawMode2}) {
            SCOPED_TRACE(c.bootName + ", " + layoutName(layout));
            const fs::path image = folder_ / ("X." + extensionOf(layout));
            test::writeSparseImage(image, disc.image, layout);
            EXPECT_EQ(readIds(BootMachine::Ps2, folder_.path()), only(c.id));
            fs::remove(image);
        }
    }
}

// The builder checked against libcdio, which walks directory records and never the path table.
TEST_F(FarDisc, LibcdioReadsTheHandLaidVolumesAsLaidOut)
{
    const auto isoInfo = test::programOnPath("iso-info");
    const auto isoRead = test::programOnPath("iso-read");
    if (!isoInfo || !isoRead) GTEST_SKIP() << "iso-info and iso-read (libcdio-utils) are not installed";
    const std::string farCnf = test::systemCnf(BootMachine::Ps2, "GAME\\MAIN.ELF;1");
    const test::LaidVolume far = test::farPs2Disc(farCnf, mainElf_);
    const std::string smallCnf = test::systemCnf(BootMachine::Ps, "SLUS_012.34;1");
    const test::LaidVolume small = test::layOut(test::smallPsVolume(smallCnf, mainElf_));
    struct LaidFile {
        std::string shown;   // as libcdio shows it: lower case, no version
        std::string laidAs;  // its key among the laid-out sectors
        std::string bytes;
    };
    struct Case {
        const char* image;
        const test::LaidVolume& volume;
        std::vector<LaidFile> files;
    };
    const std::vector<Case> cases = {
        {"far.iso", far, {{"/game/main.elf", "GAME\\MAIN.ELF", mainElf_}, {"/system.cnf", "SYSTEM.CNF", farCnf}}},
        {"small.iso",
         small,
         {{"/game/main.exe", "GAME\\MAIN.EXE", mainElf_},
          {"/system.cnf", "SYSTEM.CNF", smallCnf},
          {"/game/sub/readme.txt", "SUB\\README.TXT", "read me\r\n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        const fs::path image = folder_ / c.image;
        test::writeSparseImage(image, c.volume.image, SectorLayout::Plain2048);
        EXPECT_LT(test::allocatedBytes(image), 16u << 20);
        const test::ProgramResult listing =
            test::runProgram(*isoInfo, folder_.path(), {"--no-header", "-l", "-i", image.string()});
        ASSERT_EQ(listing.exitStatus, 0) << listing.err;
        for (const LaidFile& file : c.files) {
            SCOPED_TRACE(file.shown);
            // iso-info lists each file with its first sector and length under its directory.
            const std::string name = file.shown.substr(file.shown.rfind('/') + 1);
            const std::regex line("- \\[LSN\\s+" + std::to_string(c.volume.sectors.at(file.laidAs)) + "\\]\\s+" +
                                  std::to_string(file.bytes.size()) + "\\s.*\\s" +
                                  std::regex_replace(name, std::regex("\\."), "\\.") + "\n");
            EXPECT_TRUE(std::regex_search(listing.out, line)) << listing.out;
            const fs::path out = folder_ / "extracted";
            const test::ProgramResult read = test::runProgram(
                *isoRead, folder_.path(), {"-i", image.string(), "-e", file.shown, "-o", out.string()});
            ASSERT_EQ(read.exitStatus, 0) << read.err;
            EXPECT_EQ(test::readBytes(out), file.bytes);
            fs::remove(out);
        }
        fs::remove(image);
    }
}

}  // namespace
}  // namespace bq
