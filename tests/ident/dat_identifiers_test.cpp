// What each machine's reader can find of a DAT's serials and ROM checksums.

#include "ident/dat_identifiers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace bq {
namespace {

TEST(DatIdentifiers, BringEachSerialToTheFormItsMachinesReaderReads)
{
    struct Case {
        MachineKind machine;
        const char* serial;
        std::optional<std::string> id;
    };
    const Case cases[] = {
        // Header game codes: the code the product number frames.
        {MachineKind::Gba, "AGB-ABCJ-JPN", "ABCJ"},
        {MachineKind::Gba, "AGB-P-AXVJ", "AXVJ"},
        {MachineKind::Gba, "ABCJ", "ABCJ"},
        {MachineKind::Gba, " AGB-ABCJ-JPN ", "ABCJ"},
        {MachineKind::Gba, "AGB-ABCJ01", std::nullopt},
        {MachineKind::Gba, "AGBABCJ", std::nullopt},
        {MachineKind::Gba, "AGB-日本語-JPN", std::nullopt},
        {MachineKind::N64, "NUS-NSMJ-JPN", "NSMJ"},
        {MachineKind::N64, "NUS-006", std::nullopt},
        {MachineKind::Ngc, "DL-DOL-GALE-USA", "GALE"},
        {MachineKind::Ngc, "DOL-GZLP-EUR", "GZLP"},
        {MachineKind::Fds, "FMC-ZEL", "ZEL"},
        {MachineKind::Fds, "ZEL", "ZEL"},
        // Boot file product codes: punctuation removed, upper case as the reader makes them.
        {MachineKind::Ps, "SLUS-00594", "SLUS00594"},
        {MachineKind::Ps, "slps_012.34", "SLPS01234"},
        {MachineKind::Ps2, "SLES-50003", "SLES50003"},
        {MachineKind::Ps, "N/A", std::nullopt},
        {MachineKind::Ps, "-", std::nullopt},
        // Boot area product numbers: the reader's field, cut at a space, without punctuation.
        {MachineKind::Dc, "MK-51058", "MK51058"},
        {MachineKind::Dc, "T-36801D-50", "T36801D"},
        {MachineKind::Dc, "HDR-0001", "HDR0001"},
        {MachineKind::Ss, "GS-9001", "GS9001"},
        {MachineKind::Ss, "T-127-05 V1.000", "T12705"},
        {MachineKind::Ss, "", std::nullopt},
        // Machines whose readers read no serial.
        {MachineKind::Sfc, "SHVC-AZEJ-JPN", std::nullopt},
        {MachineKind::Ws, "SWJ-BAN001", std::nullopt},
        {MachineKind::MegaCd, "G-6001", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(machineCode(c.machine)) + " " + c.serial);
        EXPECT_EQ(serialIdentifier(c.machine, c.serial), c.id);
    }
}

TEST(DatIdentifiers, TakeOnlyEightHexDigitsAsAChecksum)
{
    EXPECT_EQ(crcIdentifier("0a1b2c3d"), "0A1B2C3D");
    EXPECT_EQ(crcIdentifier("DEADBEEF"), "DEADBEEF");
    for (const char* bad : {"1234567", "123456789", "0x123456", "GHIJKLMN", "", "FFFFFFFF", "ffffffff"})
        EXPECT_EQ(crcIdentifier(bad), std::nullopt) << bad;
}

TEST(DatIdentifiers, SplitSeveralSerialsOfOneField)
{
    EXPECT_EQ(splitSerials("SLPS-01234, SLPS-01235;SLPS-01236 ,"),
              (std::vector<std::string>{"SLPS-01234", "SLPS-01235", "SLPS-01236"}));
    EXPECT_TRUE(splitSerials(" , ").empty());
}

TEST(DatIdentifiers, GiveAGameTheIdentifiersOfItsMachinesSource)
{
    DatGame game;
    game.name = "Game";
    game.serials = {"SLUS-00594, N/A", "SLUS-00594"};
    game.roms = {{"Game (Track 1).bin", "0a1b2c3d", ""},
                 {"Game.cue", "nothex!!", ""},
                 {"Missing.bin", "", ""},
                 {"201-m1.m1", "11111111", "SLUS-00595"}};
    struct Case {
        MachineKind machine;
        bool wholeFileCrcs;
        std::vector<std::string> ids;
        std::vector<std::string> problems;
    };
    const Case cases[] = {
        // Serials only, each once; the bad one reported, checksums not looked at.
        {MachineKind::Ps, false, {"SLUS00594", "SLUS00595"}, {"N/A"}},
        // With whole-file checksums every dumped ROM's checksum follows, a bad one reported.
        {MachineKind::Ps, true, {"SLUS00594", "SLUS00595", "0A1B2C3D", "11111111"}, {"N/A", "nothex!!"}},
        {MachineKind::Fc, false, {"0A1B2C3D", "11111111"}, {"nothex!!"}},
        // The Neo Geo reader sums the m1 ROM alone.
        {MachineKind::NeoGeo, false, {"11111111"}, {}},
        {MachineKind::PceCd, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(machineCode(c.machine)) + (c.wholeFileCrcs ? " --crc" : ""));
        const DatGameIds found = datGameIds(c.machine, game, c.wholeFileCrcs);
        EXPECT_EQ(found.ids, c.ids);
        std::vector<std::string> problems;
        for (const DatIdProblem& problem : found.problems) problems.push_back(problem.value);
        EXPECT_EQ(problems, c.problems);
    }
}

}  // namespace
}  // namespace bq
