#pragma once

#include "ident/virtual_drive.h"

#include <memory>

namespace bq {

// The drive that reads a PS2 image itself, when no disc-emulation program is named.
std::unique_ptr<VirtualDrive> createBuiltInDrive();

}  // namespace bq
