#pragma once

// Disc images for the disc readers' tests: ISO9660 file systems made by genisoimage (an
// independent writer) and the same sectors wrapped in the stored layouts of CD images.

#include "support/rom_builder.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace bq::test {

// Runs genisoimage (found on PATH) on the tree with the extra arguments, writing output; the
// result tells whether it worked (exit status 0) and what it said.
ProgramResult makeIso(const std::filesystem::path& tree, const std::filesystem::path& output,
                      const std::vector<std::string>& extraArguments = {});

// How each 2048-byte user-data sector of an image is stored.
enum class SectorLayout {
    Plain2048,        // user data only
    RawMode1,         // sync, header (mode 1), user data, EDC/ECC area zero-filled: 2352 bytes
    RawMode2,         // sync, header (mode 2), 8-byte subheader, user data, zero-filled tail: 2352 bytes
    Mode2Sector2336,  // 8-byte subheader, user data, zero-filled tail: 2336 bytes
};

// The plain image's sectors (its length a multiple of 2048, else padded with zeros) stored in
// the layout. Headers carry each sector's real address (150 sectors past 00:00:00), the first
// sector's being firstLba.
std::string wrapSectors(std::string_view plainImage, SectorLayout layout, std::int64_t firstLba = 0);

std::uint64_t storedSectorSize(SectorLayout layout);

}  // namespace bq::test
