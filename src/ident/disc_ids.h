#pragma once

// What the disc readers make of the bytes they read: the boot name of a PlayStation disc and
// the Dreamcast product number. Pure functions, so that each can be driven from memory.

#include "disc/byte_source.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace bq {

// A PlayStation boot line names either a product code (SLUS20123) or a file to sum.
struct BootProductCode {
    std::string code;
    bool operator==(const BootProductCode&) const = default;
};
struct BootPath {
    std::string path;  // below the root, backslash between folders: DIR\MAIN.EXE
    bool operator==(const BootPath&) const = default;
};
using BootName = std::variant<std::monostate, BootProductCode, BootPath>;

// The boot name of a line such as BOOT2 = cdrom0:\SLUS_201.23;1: the part from the first ":"
// on, cut at ";"; a name with four characters, "_", three, "." is a product code (letters in
// upper case, "_" and "." removed), anything else the path after ":\". Nothing for a line
// without ":". A name too short to hold the four characters before its "_" is a path.
BootName bootNameId(std::string_view line);

// The Dreamcast product number of the boot area in the sector stored at start: the 8 bytes 64
// past "SEGA" where the sector's user data begins (0 for 2048-byte sectors, 8 for 2336-byte ones,
// 16 for raw mode 1, 24 for raw mode 2), cut at their first space, their first "-" removed
// (T-1234M gives T1234M). Empty when the image is shorter than 1024 bytes or no boot area starts
// there. Only that sector's first bytes are read: a boot area stands nowhere else.
std::string dcProductNumber(const ByteSource& image, std::uint64_t start);

}  // namespace bq
