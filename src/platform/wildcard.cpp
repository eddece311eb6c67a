#include "platform/wildcard.h"

#include "platform/utf8.h"

#include <unicode/uchar.h>

#include <string>

namespace bq {
namespace {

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
    return foldCase(a) == foldCase(b);
}

bool matchesWildcard(std::string_view name, std::string_view pattern)
{
    return globMatch(foldCase(name), foldCase(pattern));
}

bool hasBaseName(std::string_view name, std::string_view baseName)
{
    const std::u32string foldedName = foldCase(name);
    const std::u32string foldedBase = foldCase(baseName);
    return !foldedBase.empty() && foldedName.size() > foldedBase.size() &&
           foldedName.compare(0, foldedBase.size(), foldedBase) == 0 && foldedName[foldedBase.size()] == U'.' &&
           foldedName.find(U'.', foldedBase.size() + 1) == std::u32string::npos;
}

}  // namespace bq
