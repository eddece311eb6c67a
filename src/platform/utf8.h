#pragma once

#include <string>
#include <string_view>

namespace bq {

// Code points of a UTF-8 text; an invalid sequence gives U+FFFD.
std::u32string decodeUtf8(std::string_view text);
std::string encodeUtf8(std::u32string_view codePoints);
bool isValidUtf8(std::string_view text);

}  // namespace bq
