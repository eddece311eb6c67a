#pragma once

// What the cue and CloneCD readers share: control files are read as the reference read them,
// a line at a time through a 511-byte buffer, and their numbers the way the C library reads them.

#include "disc/parse_result.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace bq {

// One piece of a line. A line longer than kLinePieceSize bytes is handed over in pieces of that
// size, each read as a line of its own, as a fixed line buffer does; a CR before the LF is
// dropped (text mode) and a piece ends at a NUL byte, which ends a C string.
struct LinePiece {
    std::string_view text;  // without its line feed
    bool endsWithLineFeed = false;
};
inline constexpr size_t kLinePieceSize = 510;

void forEachLinePiece(std::string_view text, const std::function<void(const LinePiece&)>& onPiece);

// A decimal integer read as atoi does: leading blanks and a sign allowed, reading stops at the
// first non-digit, no digits give 0. None when the value leaves the 32-bit range, where atoi
// has no defined result.
std::optional<std::int64_t> readDecimal(std::string_view text);

// A hexadecimal integer read as "%x" does (blanks, a sign, an optional 0x); none when no digit
// is there or the value does not fit 32 bits.
std::optional<std::uint32_t> readHex(std::string_view text);

bool isControlBlank(char c);  // space, tab, LF, CR, VT, FF (the C library's isspace)
char upperAscii(char c);      // a to z only

// The bytes of a control file (a cue sheet, a CloneCD file, a .gdi list), which is small: one
// larger than maxSize bytes is no such file and is not read into memory. The reason names the
// file by what ("cue sheet").
ParseResult<std::string> readControlFile(const std::string& path, size_t maxSize, std::string_view what);

}  // namespace bq
