#pragma once

// Control bytes (0x00-0x1F and 0x7F) in names and identifiers: a file name or a header field
// may hold any of them, and each of the program's outputs has its own rule for them.

#include <string>
#include <string_view>

namespace bq {

constexpr bool isControlByte(char c)
{
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

bool holdsControlByte(std::string_view text);

// The text with each control byte written as \xNN (two upper-case hex digits), everything else
// as it is: a terminal shows what a name holds, and a NUL, line break or escape sequence in it
// cannot cut the line short, split it or act on the terminal.
std::string escapeControlBytes(std::string_view text);

}  // namespace bq
