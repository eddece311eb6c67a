#include "platform/wildcard.h"

#include "platform/text_codec.h"
#include "platform/utf8.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <string>

namespace bq {
namespace {

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Glob match with '*' only: on a mismatch, let the last star swallow one more character.
// Characters are compared after fold(), so ASCII texts need no folded copies.
template <typename Text, typename Fold>
bool globMatch(Text name, Text pattern, Fold fold)
{
    constexpr char kStar = '*';
    size_t n = 0, p = 0;
    size_t starAt = Text::npos, resumeName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == kStar) {
            starAt = p++;
            resumeName = n;
        } else if (p < pattern.size() && fold(pattern[p]) == fold(name[n])) {
            ++p;
            ++n;
        } else if (starAt != Text::npos) {
            p = starAt + 1;
            n = ++resumeName;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == kStar) ++p;
    return p == pattern.size();
}

std::string asciiLowerCase(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) c = asciiLower(c);
    return lower;
}

}  // namespace

std::string foldKey(std::string_view name)
{
    if (isAscii(name)) return asciiLowerCase(name);
    std::string key;
    key.reserve(name.size() + 4);
    for (const char32_t c : foldCase(name)) {
        if (c >= kInvalidByteBase) {
            // 0xFF never occurs in UTF-8, so an escaped byte can be nothing else.
            key += '\xFF';
            key += static_cast<char>(c - kInvalidByteBase);
            continue;
        }
        char bytes[U8_MAX_LENGTH];
        int32_t length = 0;
        U8_APPEND_UNSAFE(bytes, length, static_cast<UChar32>(c));
        key.append(bytes, static_cast<size_t>(length));
    }
    return key;
}

std::u32string foldCase(std::string_view name)
{
    // Bytes that are no UTF-8 (names from old Windows or Japanese disks) keep keys of their own.
    std::u32string codePoints = decodeUtf8Distinct(name);
    for (char32_t& c : codePoints) {
        if (c < kInvalidByteBase) c = static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
    }
    return codePoints;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return foldKey(a) == foldKey(b);
}

bool matchesWildcard(std::string_view name, std::string_view pattern)
{
    if (isAscii(name) && isAscii(pattern)) return globMatch<std::string_view>(name, pattern, asciiLower);
    return globMatch<std::u32string_view>(foldCase(name), foldCase(pattern), [](char32_t c) { return c; });
}

bool hasBaseName(std::string_view name, std::string_view baseName)
{
    const std::string foldedName = foldKey(name);
    const std::string foldedBase = foldKey(baseName);
    return !foldedBase.empty() && foldedName.size() > foldedBase.size() && foldedName.starts_with(foldedBase) &&
           foldedName[foldedBase.size()] == '.' && foldedName.find('.', foldedBase.size() + 1) == std::string::npos;
}

}  // namespace bq
