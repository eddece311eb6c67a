/*
 * Finds control bytes in a text and rewrites them as visible escapes, copying text without any
 * straight through.
 */
#include "platform/control_bytes.h"

#include <algorithm>

namespace bq {

bool holdsControlByte(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), isControlByte);
}

std::string escapeControlBytes(std::string_view text)
{
    if (!holdsControlByte(text)) return std::string(text);
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // An escape adds three bytes, so the spare 16 cover five of them before the string must grow.
    out.reserve(text.size() + 16);
    for (const char c : text) {
        if (!isControlByte(c)) {
            out += c;
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 0x0F];
    }
    return out;
}

}  // namespace bq
