#include "naming/disc_marker.h"

#include "platform/utf8.h"

#include <array>

namespace bq {
namespace {

bool isBlank(char32_t c)
{
    return c == U' ' || c == U'\u3000';
}

// ASCII or full-width digits, as a full-width title writes them.
std::optional<unsigned> digitValue(char32_t c)
{
    if (c >= U'0' && c <= U'9') return static_cast<unsigned>(c - U'0');
    if (c >= U'０' && c <= U'９') return static_cast<unsigned>(c - U'０');
    return std::nullopt;
}

// A run of digits from at: how many, and their value; none when there is no digit there. A run
// too long for a disc number is taken whole with no value.
struct Digits {
    size_t count = 0;
    std::optional<unsigned> value;
};

std::optional<Digits> digitsAt(std::u32string_view text, size_t at)
{
    Digits digits{0, 0u};
    while (at + digits.count < text.size()) {
        const std::optional<unsigned> digit = digitValue(text[at + digits.count]);
        if (!digit) break;
        ++digits.count;
        if (digits.value && *digits.value < 100000) {
            digits.value = *digits.value * 10 + *digit;
        } else {
            digits.value.reset();
        }
    }
    if (digits.count == 0) return std::nullopt;
    return digits;
}

bool startsWith(std::u32string_view text, size_t at, std::u32string_view part)
{
    return text.substr(std::min(at, text.size())).starts_with(part);
}

// A blank, then "(Disc N)" or "(Disc N of M)", as DAT titles write it.
std::optional<DiscMarker> bracketedMarker(std::u32string_view title)
{
    static constexpr std::u32string_view kOpen = U"(Disc ";
    for (size_t open = title.find(kOpen, 1); open != std::u32string_view::npos; open = title.find(kOpen, open + 1)) {
        if (!isBlank(title[open - 1])) continue;
        size_t end = open + kOpen.size();
        const std::optional<Digits> number = digitsAt(title, end);
        if (!number) continue;
        end += number->count;
        if (startsWith(title, end, U" of ")) {
            const std::optional<Digits> total = digitsAt(title, end + 4);
            if (!total) continue;
            end += 4 + total->count;
        }
        if (end < title.size() && title[end] == U')') return DiscMarker{open - 1, end + 1 - (open - 1), number->value};
    }
    return std::nullopt;
}

// " Disc" and its kin. A blank and a number after the word go with it ("Some Game Disc 2");
// otherwise the one character after it does, normally the number ("Final Fantasy VII Disc1").
std::optional<DiscMarker> wordMarker(std::u32string_view title)
{
    static constexpr std::array<std::u32string_view, 4> kWords = {U" Disc", U"\u3000Disc", U" Ｄｉｓｃ",
                                                                  U"\u3000Ｄｉｓｃ"};
    for (const std::u32string_view word : kWords) {
        const size_t at = title.find(word);
        if (at == std::u32string_view::npos) continue;
        const size_t after = at + word.size();
        if (after + 1 < title.size() && isBlank(title[after])) {
            if (const std::optional<Digits> number = digitsAt(title, after + 1))
                return DiscMarker{at, word.size() + 1 + number->count, number->value};
        }
        if (after == title.size()) return DiscMarker{at, word.size(), std::nullopt};
        return DiscMarker{at, word.size() + 1, digitValue(title[after])};
    }
    return std::nullopt;
}

}  // namespace

std::optional<DiscMarker> findDiscMarker(std::u32string_view title)
{
    if (std::optional<DiscMarker> marker = bracketedMarker(title)) return marker;
    return wordMarker(title);
}

std::string stripDiscMarker(std::string_view title)
{
    std::u32string text = decodeUtf8(title);
    const std::optional<DiscMarker> marker = findDiscMarker(text);
    if (!marker) return std::string(title);
    text.erase(marker->at, marker->length);
    return encodeUtf8(text);
}

std::optional<unsigned> discNumber(std::string_view title)
{
    const std::optional<DiscMarker> marker = findDiscMarker(decodeUtf8(title));
    return marker ? marker->number : std::nullopt;
}

}  // namespace bq
