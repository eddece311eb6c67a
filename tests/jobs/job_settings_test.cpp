/*
 * Checks what JobSettings gives back for what was stored in it. The virtual drive values come out
 * only for machines that use them, named slots sit at fixed array positions, and a copy keeps its
 * own values.
 */
#include "jobs/job_settings.h"

#include <gtest/gtest.h>

namespace bq {
namespace {

JobSettings filledSettings(std::int32_t machineIndex)
{
    JobSettings settings;
    settings.machineIndex = machineIndex;
    settings.text(TextSlot::VirtualDriveProgram) = "/usr/bin/mounter";
    settings.daemonDrive = "E:";
    return settings;
}

TEST(JobSettingsTest, VirtualDriveReachesOnlyTheFourDiscMachines)
{
    for (int index = -1; index < 15; ++index) {
        const JobSettings settings = filledSettings(index);
        const bool uses = usesVirtualDrive(settings.machine());
        // The loop ties both getters to usesVirtualDrive at each index; the fixed cases after it
        // pin the answer for three known machines.
        EXPECT_EQ(settings.virtualDriveProgram(), uses ? "/usr/bin/mounter" : "") << index;
        EXPECT_EQ(settings.virtualDrive(), uses ? "E:" : "") << index;
    }
    EXPECT_EQ(filledSettings(3).virtualDrive(), "E:");   // PS2
    EXPECT_EQ(filledSettings(11).virtualDrive(), "E:");  // NEOGEOCD
    EXPECT_EQ(filledSettings(1).virtualDrive(), "");     // GBA
}

TEST(JobSettingsTest, SlotsKeepTheirStoredOrder)
{
    JobSettings settings;
    settings.setChecked(CheckSlot::FullWidthSymbols, true);
    settings.text(TextSlot::Database) = "db.txt";
    // Reads the arrays by number, so a slot inserted ahead of these two would fail here.
    EXPECT_TRUE(settings.checks[9]);
    EXPECT_EQ(settings.texts[2], "db.txt");
    EXPECT_EQ(settings.machine(), MachineKind::None);
}

TEST(JobSettingsTest, ACopyIsIndependentOfLaterChanges)
{
    JobState state;
    JobSettings settings = filledSettings(2);
    settings.jobState = &state;
    const JobSettings copy = settings;
    settings.text(TextSlot::Folder) = "/changed";
    settings.setChecked(CheckSlot::CrcAsId, true);
    EXPECT_EQ(copy.text(TextSlot::Folder), "");
    EXPECT_FALSE(copy.checked(CheckSlot::CrcAsId));
    // The pointer is copied, not the state, so both settings share one abort flag.
    EXPECT_EQ(copy.jobState, &state);
    EXPECT_FALSE(state.abortRequested.load());
}

}  // namespace
}  // namespace bq
