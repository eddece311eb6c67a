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

// The folded code points of a name, one at a time, as foldCase gives them, without a copy of the
// name: an ASCII byte is its lower-case letter at once, anything else goes through the table, and
// each byte of an invalid sequence gives kInvalidByteBase + byte.
class FoldedPoints {
public:
    explicit FoldedPoints(std::string_view name)
        : bytes_(reinterpret_cast<const uint8_t*>(name.data())), length_(static_cast<int32_t>(name.size()))
    {
    }

    bool done() const { return invalidAt_ == invalidEnd_ && offset_ >= length_; }

    char32_t next()
    {
        if (invalidAt_ < invalidEnd_) return kInvalidByteBase + bytes_[invalidAt_++];
        const uint8_t lead = bytes_[offset_];
        if (lead < 0x80) {
            ++offset_;
            return static_cast<char32_t>(asciiLower(static_cast<char>(lead)));
        }
        const int32_t start = offset_;
        UChar32 c;
        U8_NEXT(bytes_, offset_, length_, c);
        if (c < 0) {
            invalidAt_ = start + 1;
            invalidEnd_ = offset_;
            return kInvalidByteBase + bytes_[start];
        }
        return static_cast<char32_t>(u_foldCase(c, U_FOLD_CASE_DEFAULT));
    }

private:
    const uint8_t* bytes_;
    int32_t length_;
    int32_t offset_ = 0;
    // The bytes of an invalid sequence not given yet.
    int32_t invalidAt_ = 0;
    int32_t invalidEnd_ = 0;
};

}  // namespace

void appendFoldKey(std::string& key, std::string_view name)
{
    // Most characters fold to themselves (digits, marks, kana and kanji): runs of them are copied
    // whole, and only a character that folds to another, or a byte of no UTF-8, is written alone.
    const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
    const auto length = static_cast<int32_t>(name.size());
    int32_t run = 0;
    const auto endRun = [&](int32_t at) { key.append(name.data() + run, static_cast<size_t>(at - run)); };
    for (int32_t offset = 0; offset < length;) {
        const int32_t start = offset;
        if (bytes[offset] < 0x80) {
            const char c = name[static_cast<size_t>(offset++)];
            if (c < 'A' || c > 'Z') continue;
            endRun(start);
            key += asciiLower(c);
        } else {
            UChar32 c;
            U8_NEXT(bytes, offset, length, c);
            if (c >= 0) {
                const UChar32 folded = u_foldCase(c, U_FOLD_CASE_DEFAULT);
                if (folded == c) continue;
                endRun(start);
                char encoded[U8_MAX_LENGTH];
                int32_t size = 0;
                U8_APPEND_UNSAFE(encoded, size, folded);
                key.append(encoded, static_cast<size_t>(size));
            } else {
                endRun(start);
                // 0xFF never occurs in UTF-8, so an escaped byte can be nothing else.
                for (int32_t at = start; at < offset; ++at) {
                    key += '\xFF';
                    key += static_cast<char>(bytes[at]);
                }
            }
        }
        run = offset;
    }
    endRun(length);
}

std::string foldKey(std::string_view name)
{
    std::string key;
    key.reserve(name.size() + 4);
    appendFoldKey(key, name);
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
    // Where both names hold ASCII, each byte is a character of its own and folds alone.
    const size_t common = std::min(a.size(), b.size());
    size_t at = 0;
    for (; at < common; ++at) {
        const auto x = static_cast<unsigned char>(a[at]);
        const auto y = static_cast<unsigned char>(b[at]);
        if ((x | y) >= 0x80) break;
        if (asciiLower(static_cast<char>(x)) != asciiLower(static_cast<char>(y))) return false;
    }
    if (at == common) return a.size() == b.size();  // every byte left is at least one character more
    FoldedPoints left(a.substr(at));
    FoldedPoints right(b.substr(at));
    while (!left.done() && !right.done()) {
        if (left.next() != right.next()) return false;
    }
    return left.done() && right.done();
}

bool matchesWildcard(std::string_view name, std::string_view pattern)
{
    if (isAscii(name) && isAscii(pattern)) return globMatch<std::string_view>(name, pattern, asciiLower);
    return globMatch<std::u32string_view>(foldCase(name), foldCase(pattern), [](char32_t c) { return c; });
}

bool hasBaseName(std::string_view name, std::string_view baseName)
{
    if (baseName.empty()) return false;
    FoldedPoints folded(name);
    FoldedPoints base(baseName);
    while (!base.done()) {
        if (folded.done() || folded.next() != base.next()) return false;
    }
    // A full stop folds from nothing else, and no invalid sequence swallows one.
    if (folded.done() || folded.next() != U'.') return false;
    while (!folded.done()) {
        if (folded.next() == U'.') return false;
    }
    return true;
}

}  // namespace bq
