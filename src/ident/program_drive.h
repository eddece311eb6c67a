#pragma once

#include "ident/virtual_drive.h"
#include "platform/optical_drives.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

namespace bq {

// An external disc-emulation program that mounts an image on its device 0 when run as
// PROGRAM -mount 0,IMAGE and empties it when run as PROGRAM -unmount 0. Started without a
// shell, the arguments passed as they are, and waited for; a run that has not ended within the
// time limit is ended and counts as not started. The mounted files are read under driveFolder,
// names matched without regard to case. A drive folder under /dev/ names the device the program
// emulates: its files are read where the system has mounted it, looked up after each mount.
class ProgramDrive : public VirtualDrive {
public:
    // The folder where a device is mounted now; empty when it is not. Tests give their own.
    using MountFolderLookup = std::function<std::string(const std::string& device)>;

    // A mount still running when *abort (when given) is set is ended at once and counts as not
    // started; an unmount is always waited for, within its limit, so the drive is left empty.
    ProgramDrive(std::string program, std::string driveFolder,
                 std::chrono::milliseconds timeLimit = std::chrono::minutes(1),
                 MountFolderLookup mountFolderOf = currentMountFolder, const std::atomic<bool>* abort = nullptr);

    bool mount(const std::string& imagePath) override;
    std::unique_ptr<ByteSource> openFile(std::string_view path) override;
    bool unmount() override;

private:
    std::string program_;
    std::string driveFolder_;
    std::chrono::milliseconds timeLimit_;
    MountFolderLookup mountFolderOf_;
    const std::atomic<bool>* abort_ = nullptr;
    // Where the files are read: the drive folder, or the device's mount folder of the last
    // mount; empty when there is none.
    std::string readFolder_;
};

}  // namespace bq
