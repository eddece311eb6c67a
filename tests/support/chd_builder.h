#pragma once

// CHD images for the CHD reader's tests: made by Debian's chdman from the generated cue/bin and
// ISO images, and, for what that chdman cannot make (a DVD), written here field by field.

#include "support/rom_builder.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace bq::test {

// Runs chdman (found on PATH) with the arguments; exit status -1 and a note when it is missing.
ProgramResult runChdman(const std::filesystem::path& workFolder, const std::vector<std::string>& arguments);

// chdman createcd -i input -o output -c codecs (a comma-separated list, or "none").
ProgramResult makeCdChd(const std::filesystem::path& input, const std::filesystem::path& output,
                        const std::string& codecs);

// chdman createraw of 2048-byte sectors in 4096-byte hunks, with the codecs; the bytes have no
// description of their own.
ProgramResult makeRawChd(const std::filesystem::path& input, const std::filesystem::path& output,
                         const std::string& codecs);

// An uncompressed version-5 CHD of the user data (2048-byte sectors) in hunks of hunkBytes,
// with the "DVD " metadata entry that marks a DVD.
std::string storedDvdChd(std::string_view userData, std::uint32_t hunkBytes = 4096);

}  // namespace bq::test
