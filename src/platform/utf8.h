#pragma once

#include <string>
#include <string_view>

namespace bq {

// Code points of a UTF-8 text; an invalid sequence gives U+FFFD.
std::u32string decodeUtf8(std::string_view text);
std::string encodeUtf8(std::u32string_view codePoints);
// Code points of a name for comparing: each byte of an invalid sequence becomes a value of its
// own above U+10FFFF, which no text holds, so two different byte strings never decode alike.
std::u32string decodeUtf8Distinct(std::string_view text);
inline constexpr char32_t kInvalidByteBase = 0x110000;
bool isValidUtf8(std::string_view text);

}  // namespace bq
