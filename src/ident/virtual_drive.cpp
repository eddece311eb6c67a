#include "ident/virtual_drive.h"

#include "ident/built_in_drive.h"
#include "ident/program_drive.h"

namespace bq {

std::unique_ptr<VirtualDrive> createVirtualDrive(const std::string& program, const std::string& driveFolder)
{
    // A program's disc can be read only where it shows it.
    if (program.empty() || driveFolder.empty()) return createBuiltInDrive();
    return std::make_unique<ProgramDrive>(program, driveFolder);
}

}  // namespace bq
