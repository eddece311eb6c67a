#pragma once

#include "ident/virtual_drive.h"

#include <chrono>
#include <string>

namespace bq {

// An external disc-emulation program that mounts an image on its device 0 when run as
// PROGRAM -mount 0,IMAGE and empties it when run as PROGRAM -unmount 0. Started without a
// shell, the arguments passed as they are, and waited for; a run that has not ended within the
// time limit is ended and counts as not started. The mounted files are read under driveFolder,
// names matched without regard to case.
class ProgramDrive : public VirtualDrive {
public:
    ProgramDrive(std::string program, std::string driveFolder,
                 std::chrono::milliseconds timeLimit = std::chrono::minutes(1));

    bool mount(const std::string& imagePath) override;
    std::unique_ptr<ByteSource> openFile(std::string_view path) override;
    bool unmount() override;

private:
    std::string program_;
    std::string driveFolder_;
    std::chrono::milliseconds timeLimit_;
};

}  // namespace bq
