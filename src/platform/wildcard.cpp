#include "platform/wildcard.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <string>

namespace bq {
namespace {

std::u32string foldedCodePoints(std::string_view text)
{
    std::u32string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t offset = 0;
    while (offset < length) {
        UChar32 c;
        U8_NEXT(bytes, offset, length, c);
        out.push_back(static_cast<char32_t>(c < 0 ? 0xFFFD : u_foldCase(c, U_FOLD_CASE_DEFAULT)));
    }
    return out;
}

// Glob match with '*' only: on a mismatch, let the last star swallow one more character.
bool globMatch(std::u32string_view name, std::u32string_view pattern)
{
    size_t n = 0, p = 0;
    size_t starAt = std::u32string_view::npos, resumeName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == U'*') {
            starAt = p++;
            resumeName = n;
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++p;
            ++n;
        } else if (starAt != std::u32string_view::npos) {
            p = starAt + 1;
            n = ++resumeName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == U'*') ++p;
    return p == pattern.size();
}

}  // namespace

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return foldedCodePoints(a) == foldedCodePoints(b);
}

bool matchesWildcard(std::string_view name, std::string_view pattern)
{
    return globMatch(foldedCodePoints(name), foldedCodePoints(pattern));
}

}  // namespace bq
