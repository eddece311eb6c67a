#include "ident/virtual_drive.h"

#include "ident/built_in_drive.h"

namespace bq {

std::unique_ptr<VirtualDrive> createVirtualDrive(const std::string& program, const std::string&)
{
    // The program drive joins here once it is built; until then every job uses the built-in one.
    if (program.empty()) return createBuiltInDrive();
    return createBuiltInDrive();
}

}  // namespace bq
