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
// The length of the valid UTF-8 sequence at the text's front (1 for ASCII), or 0 when it starts
// with none: a stray byte, a cut or overlong sequence, an encoded surrogate or a value past U+10FFFF.
inline size_t validUtf8SequenceLength(std::string_view text)
{
    if (text.empty()) return 0;
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    size_t length = 0;
    char32_t point = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        point = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        point = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        point = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80) return 0;
        point = (point << 6) | (byte(i) & 0x3f);
    }
    const bool overlong = (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
    if (overlong || (point >= 0xd800 && point <= 0xdfff) || point > 0x10ffff) return 0;
    return length;
}

}  // namespace bq
