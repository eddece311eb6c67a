#include "ident/virtual_drive.h"

#include "ident/built_in_drive.h"
#include "ident/program_drive.h"

namespace bq {

std::unique_ptr<VirtualDrive> createVirtualDrive(const std::string& program, const std::string& driveFolder,
                                                 const std::atomic<bool>* abort)
{
    // A program's disc can be read only where it shows it.
    if (program.empty() || driveFolder.empty()) return createBuiltInDrive();
    return std::make_unique<ProgramDrive>(program, driveFolder, std::chrono::minutes(1), currentMountFolder, abort);
}

}  // namespace bq
