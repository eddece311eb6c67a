/*
 * Converts between UTF-8 bytes and code points with ICU's macros. Both decoders share one loop and
 * differ only in the callback that handles an invalid sequence, while encoding replaces what UTF-8
 * cannot hold.
 */
#include "platform/utf8.h"

#include <unicode/utf8.h>

namespace bq {

namespace {

// Calls invalid(out, bytes, from, to) for each invalid sequence, whose bytes are [from, to).
template <typename OnInvalid>
std::u32string decode(std::string_view text, OnInvalid invalid)
{
    std::u32string out;
    // Each valid sequence or invalid byte yields at most one value, so the byte count is enough
    // room.
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t offset = 0;
    while (offset < length) {
        const int32_t start = offset;
        UChar32 c;
        U8_NEXT(bytes, offset, length, c);
        if (c >= 0) {
            out.push_back(static_cast<char32_t>(c));
        } else {
            invalid(out, bytes, start, offset);
        }
    }
    return out;
}

}  // namespace

std::u32string decodeUtf8(std::string_view text)
{
    return decode(text, [](std::u32string& out, const uint8_t*, int32_t, int32_t) { out.push_back(0xFFFD); });
}

std::u32string decodeUtf8Distinct(std::string_view text)
{
    return decode(text, [](std::u32string& out, const uint8_t* bytes, int32_t from, int32_t to) {
        // A lone byte 0xFF becomes 0x110000 + 0xFF = 0x1100FF.
        for (int32_t i = from; i < to; ++i) out.push_back(kInvalidByteBase + bytes[i]);
    });
}

std::string encodeUtf8(std::u32string_view codePoints)
{
    std::string out;
    // Three bytes cover code points up to U+FFFF; a text of many four-byte ones just makes the
    // string grow.
    out.reserve(codePoints.size() * 3);
    for (char32_t c : codePoints) {
        uint8_t buffer[U8_MAX_LENGTH];
        int32_t length = 0;
        UBool error = false;
        U8_APPEND(buffer, length, U8_MAX_LENGTH, static_cast<UChar32>(c), error);
        if (error) {
            // These bytes are U+FFFD. Surrogates and values past U+10FFFF end here, including
            // those from decodeUtf8Distinct, so encoding does not restore the original invalid
            // bytes.
            out += "\xEF\xBF\xBD";
        } else {
            out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
        }
    }
    return out;
}

bool isValidUtf8(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t offset = 0; offset < length;) {
        UChar32 c;
        U8_NEXT(bytes, offset, length, c);
        if (c < 0) return false;
    }
    return true;
}

}  // namespace bq
