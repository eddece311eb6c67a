#pragma once

#include <string>
#include <vector>

namespace bq {

// The entries of the virtual-drive list: the built-in drive, which reads images with the
// program's own disc readers, then each optical drive of the machine by its mount folder, or
// by its device when nothing is mounted on it now (the disc-emulation program's disc is then
// read wherever the system mounts it).
inline constexpr const char* kBuiltInDriveEntry = "Built-in";

std::vector<std::string> driveListEntries();

// The drive a job reads through for the chosen entry: empty for the built-in drive.
std::string driveOfEntry(const std::string& entry);

}  // namespace bq
