/*
 * Hands out the virtual-drive program and drive, or empty strings when the machine uses none.
 */
#include "jobs/job_settings.h"

namespace bq {

std::string JobSettings::virtualDriveProgram() const
{
    return usesVirtualDrive(machine()) ? text(TextSlot::VirtualDriveProgram) : std::string();
}

std::string JobSettings::virtualDrive() const
{
    return usesVirtualDrive(machine()) ? daemonDrive : std::string();
}

}  // namespace bq
