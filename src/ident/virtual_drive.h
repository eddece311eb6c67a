#pragma once

// Where the PS2 reader reads a disc's files: a drive on which an image is mounted for the time
// of one identification. The built-in drive opens the image itself; a program drive has an
// external disc-emulation program mount it and reads the files under a folder.

#include "disc/byte_source.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

namespace bq {

class VirtualDrive {
public:
    virtual ~VirtualDrive() = default;

    // Makes the image's files readable under the drive. False when the mount could not even be
    // started; a mount that started but failed shows as files that cannot be opened.
    virtual bool mount(const std::string& imagePath) = 0;

    // A file of the mounted disc: its path below the root, backslash between folders, any case.
    // None when there is no such regular file.
    virtual std::unique_ptr<ByteSource> openFile(std::string_view path) = 0;

    // False when the unmount could not be started.
    virtual bool unmount() = 0;

    // Why the mounted image could not be read, when the drive can tell (the built-in drive opens
    // the image itself); empty otherwise.
    virtual std::string failure() const { return {}; }
};

// The drive of a job: the built-in one when no program or no drive folder is named, else the
// program's, whose files are read under driveFolder, or where the system mounted it when it is
// a device. A program's mount still running when *abort (when given) is set is ended at once.
std::unique_ptr<VirtualDrive> createVirtualDrive(const std::string& program, const std::string& driveFolder,
                                                 const std::atomic<bool>* abort = nullptr);

}  // namespace bq
