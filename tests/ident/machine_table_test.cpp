/*
 * Holds the machine table to a second, hand-written copy of its rows. Selector positions are
 * turned into a MachineKind, and each lookup by that kind is compared with the expected row.
 * Further tests cover positions outside the table, the None kind and lookup by name. A change to
 * the table needs the same change in the copy here.
 */
#include "ident/id_reader.h"
#include "ident/machine_table.h"

#include <gtest/gtest.h>

#include <climits>

namespace bq {
namespace {

// One expected row; index is the selector position, which is one less than the enum value.
struct Row {
    int index;
    const char* label;
    const char* code;
    const char* extensions;
    bool virtualDrive;
    RenameKind renameKind;
};

// The order within an extension list matters, because the first extension found decides the image.
// Label and code differ only for SFC/SNES and FC/NES.
const Row kRows[] = {
    {0, "NGC", "NGC", "gcm iso rvz wia gcz ciso", false, RenameKind::Plain},
    {1, "GBA", "GBA", "gba", false, RenameKind::Plain},
    {2, "PS", "PS", "img bin iso cue cdi ccd chd", true, RenameKind::WithCompanions},
    {3, "PS2", "PS2", "img bin iso cue bwt cdi b5t ccd mds nrg pdi chd cso zso", true, RenameKind::WithCompanions},
    {4, "DC", "DC", "cdi gdi chd", true, RenameKind::Plain},
    {5, "N64", "N64", "v64 z64 n64", false, RenameKind::Plain},
    {6, "SFC", "SNES", "smc sfc", false, RenameKind::Plain},
    {7, "FC", "NES", "nes", false, RenameKind::Plain},
    {8, "FDS", "FDS", "fds", false, RenameKind::Plain},
    {9, "SS", "SS", "bin chd", false, RenameKind::WithCompanions},
    {10, "MEGACD", "MEGACD", "cue ccd cdi iso img bin chd", false, RenameKind::WithCompanions},
    {11, "NEOGEOCD", "NEOGEOCD", "img iso cue cdi ccd chd", true, RenameKind::WithCompanions},
    {12, "NEOGEO", "NEOGEO", "*", false, RenameKind::ArchiveOnly},
    {13, "PCECD", "PCECD", "cue ccd cdi iso img bin chd", false, RenameKind::WithCompanions},
    {14, "WS", "WS", "ws wsc", false, RenameKind::Plain},
};

TEST(MachineTable, SelectorPositionsGiveTheTableRows)
{
    // The loop visits only the rows listed here, so the size check is what catches a row added to
    // the table alone.
    ASSERT_EQ(machineTable().size(), std::size(kRows));
    for (const Row& row : kRows) {
        const MachineKind kind = machineKindFromIndex(row.index);
        // For example, position 2 (PS) has the enum value 3, and no row has the value 0.
        EXPECT_EQ(static_cast<int>(kind), row.index + 1);
        EXPECT_EQ(machineInfo(kind)->label, row.label);
        EXPECT_EQ(machineCode(kind), row.code) << row.label;
        EXPECT_EQ(extensionList(kind), row.extensions) << row.label;
        EXPECT_EQ(usesVirtualDrive(kind), row.virtualDrive) << row.label;
    }
}

TEST(MachineTable, EveryMachineHasAReaderAndItsWayOfRenaming)
{
    for (const Row& row : kRows) {
        const MachineKind kind = machineKindFromIndex(row.index);
        EXPECT_EQ(machineInfo(kind)->renameKind, row.renameKind) << row.label;
        EXPECT_TRUE(hasReader(kind)) << row.label;
    }
    EXPECT_FALSE(hasReader(MachineKind::None));
}

TEST(MachineTable, OutOfRangeIndexIsNoMachine)
{
    // 15 is the first position past the last row, 14. INT_MAX is the case where adding one before
    // checking the range would overflow.
    for (int index : {-1, 15, 16, INT_MIN, INT_MAX}) {
        EXPECT_EQ(machineKindFromIndex(index), MachineKind::None) << index;
    }
    EXPECT_EQ(machineCode(MachineKind::None), "");
    EXPECT_EQ(extensionList(MachineKind::None), "");
    EXPECT_FALSE(usesVirtualDrive(MachineKind::None));
    // There is no row for None, so a caller must check the pointer; the three lookups above give
    // empty or false instead.
    EXPECT_EQ(machineInfo(MachineKind::None), nullptr);
}

TEST(MachineTable, NamesAreLabelsOrCodesInAnyCase)
{
    // "sfc" is the label and "SNES" the code of the same machine, and both lead to it.
    EXPECT_EQ(machineKindFromName("sfc"), MachineKind::Sfc);
    EXPECT_EQ(machineKindFromName("SNES"), MachineKind::Sfc);
    EXPECT_EQ(machineKindFromName("nes"), MachineKind::Fc);
    EXPECT_EQ(machineKindFromName("NeoGeoCd"), MachineKind::NeoGeoCd);
    EXPECT_EQ(machineKindFromName("ps2"), MachineKind::Ps2);
    // An unknown or empty name gives no value at all, unlike an unknown position, which gives
    // None.
    EXPECT_EQ(machineKindFromName("PS3"), std::nullopt);
    EXPECT_EQ(machineKindFromName(""), std::nullopt);
}

}  // namespace
}  // namespace bq
