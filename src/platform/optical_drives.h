#pragma once

// The optical drives of the machine, and where the system has mounted them, so that a disc can
// be read from a drive by its device name.

#include <string>
#include <string_view>
#include <vector>

namespace bq {

struct OpticalDrive {
    std::string device;       // "/dev/sr0"
    std::string mountFolder;  // where it is mounted now; empty when it is not
};

// The machine's optical drives in device-name order (sr9 before sr10): the names the kernel's
// cdrom info file gives, or, when it is missing or names none, the sr* entries of /sys/block;
// each with its mount folder from /proc/self/mounts.
std::vector<OpticalDrive> opticalDrives();

// The same from given texts and names, so that no real drive is needed. A name that could not
// be a device's (a "/", "..", a control character) makes the info text name none.
std::vector<OpticalDrive> opticalDrivesFrom(std::string_view cdromInfo, const std::vector<std::string>& sysBlockNames,
                                            std::string_view mounts);

// The folder where the device is mounted according to the mount table text; empty when it is
// not. A source that is a link to the device counts as the device (/dev/cdrom for /dev/sr0).
// When the device is mounted more than once, the first mount wins.
std::string mountFolderIn(std::string_view mounts, const std::string& device);

// The same from /proc/self/mounts.
std::string currentMountFolder(const std::string& device);

}  // namespace bq
