/*
 * Puts the built-in drive first, so the list is never empty, and maps a chosen entry back, passing
 * all but the built-in name through unchanged.
 */
#include "app/drive_list.h"

#include "platform/optical_drives.h"

namespace bq {

std::vector<std::string> driveListEntries()
{
    std::vector<std::string> entries{kBuiltInDriveEntry};
    for (const OpticalDrive& drive : opticalDrives()) {
        entries.push_back(drive.mountFolder.empty() ? drive.device : drive.mountFolder);
    }
    return entries;
}

std::string driveOfEntry(const std::string& entry)
{
    return entry == kBuiltInDriveEntry ? std::string() : entry;
}

}  // namespace bq
