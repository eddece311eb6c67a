#pragma once

// The error-correction bytes of a mode-1 CD sector (ECMA-130 P and Q parity), which CHD's CD
// codecs drop when they can be computed again and rebuild on reading.

#include "disc/cd_sector.h"

#include <cstdint>
#include <span>

namespace bq {

// Writes the 172 P and 104 Q parity bytes of the raw sector from its bytes 12 to 2075 (for a
// mode-2 sector, with its address taken as zero).
void writeCdEcc(std::span<std::uint8_t, kCdRawSectorBytes> sector);

}  // namespace bq
