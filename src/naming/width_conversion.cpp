/*
 * Converts the part of a title before its first "Disc" between half and full width, class by
 * class, as the template's options ask. convertTitle cuts the title and returns it untouched when
 * keepsAsItIs finds nothing to change in the head; otherwise convertHead takes over. There
 * toFullWidth widens the text and joins kana with their voiced marks, then staysFullWidth decides
 * for each character whether WidthTables::half takes it back. Both directions read one WidthTables
 * object, filled from ICU's Unicode data on first use and constant afterwards.
 */
#include "naming/width_conversion.h"

#include "platform/utf8.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <algorithm>
#include <array>

#include <unordered_map>

namespace bq {
namespace {

// The full-width stand-ins for the characters a file name cannot hold.
constexpr std::u32string_view kNameReplacementCharacters = U"￥／：＊？”＜＞｜";

constexpr char32_t kHalfVoicedMark = 0xFF9E;
constexpr char32_t kHalfSemiVoicedMark = 0xFF9F;
constexpr char32_t kCombiningVoicedMark = 0x3099;
constexpr char32_t kCombiningSemiVoicedMark = 0x309A;
constexpr char32_t kFirstKatakana = 0x30A1;  // ァ
constexpr char32_t kLastKatakana = 0x30F6;   // ヶ

// The width correspondences of the Halfwidth and Fullwidth Forms block, for ASCII, the
// half-width punctuation and the half-width katakana, with the composition of voiced marks.
class WidthTables {
public:
    WidthTables()
    {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
        const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
        // When ICU cannot supply its data the maps stay empty: full() then answers 0 and half()
        // the character itself, so text keeps the widths it came with.
        if (U_FAILURE(status)) return;
        addWideForms(*nfkd);
        addNarrowForms(*nfkd);
        // The marks standing alone have spacing full-width forms of their own.
        addPair(kHalfVoicedMark, 0x309B);
        addPair(kHalfSemiVoicedMark, 0x309C);
        // Compositions look up each kana's full-width form with full(), so addNarrowForms must
        // have run before; with an empty toFull_ no pair would be found.
        addCompositions(*nfc, kCombiningVoicedMark, kHalfVoicedMark, voiced_);
        addCompositions(*nfc, kCombiningSemiVoicedMark, kHalfSemiVoicedMark, semiVoiced_);
    }

    char32_t full(char32_t c) const { return lookup(toFull_, c); }
    char32_t voiced(char32_t base, char32_t mark) const
    {
        return lookup(mark == kHalfVoicedMark ? voiced_ : semiVoiced_, base);
    }
    // The half-width form, one or two characters; c itself when it has none.
    std::u32string half(char32_t c) const
    {
        const auto found = toHalf_.find(c);
        return found == toHalf_.end() ? std::u32string(1, c) : found->second;
    }

private:
    using Map = std::unordered_map<char32_t, char32_t>;

    static char32_t lookup(const Map& map, char32_t c)
    {
        const auto found = map.find(c);
        return found == map.end() ? 0 : found->second;
    }

    static char32_t singleDecomposition(const icu::Normalizer2& nfkd, char32_t c, UDecompositionType type)
    {
        // Checking the type keeps wide and narrow forms apart, as both loops walk the same block.
        // U+FF21 (Ａ) is of type wide and decomposes to "A"; asked for as narrow it gives 0.
        if (u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_DECOMPOSITION_TYPE) != type) return 0;
        icu::UnicodeString decomposition;
        if (!nfkd.getRawDecomposition(static_cast<UChar32>(c), decomposition)) return 0;
        if (decomposition.countChar32() != 1) return 0;
        return static_cast<char32_t>(decomposition.char32At(0));
    }

    void addPair(char32_t halfWidth, char32_t fullWidth)
    {
        toFull_[halfWidth] = fullWidth;
        toHalf_[fullWidth] = std::u32string(1, halfWidth);
    }

    // Full-width forms of the printable ASCII characters and of the space.
    void addWideForms(const icu::Normalizer2& nfkd)
    {
        for (char32_t c : {char32_t{0x3000}}) addWideForm(nfkd, c);
        for (char32_t c = 0xFF01; c <= 0xFFEF; ++c) addWideForm(nfkd, c);
    }
    void addWideForm(const icu::Normalizer2& nfkd, char32_t fullWidth)
    {
        const char32_t ascii = singleDecomposition(nfkd, fullWidth, U_DT_WIDE);
        // Wide forms of characters beyond ASCII are left out: ￥ (0xFFE5) decomposes to 0xA5 and
        // gets no pair, so half() returns it as it is. A 0 for "no decomposition" fails the same
        // test.
        if (ascii >= 0x20 && ascii <= 0x7E) addPair(ascii, fullWidth);
    }

    // Half-width punctuation and katakana ｡ to ﾝ.
    void addNarrowForms(const icu::Normalizer2& nfkd)
    {
        for (char32_t c = 0xFF61; c <= 0xFF9D; ++c) {
            if (const char32_t fullWidth = singleDecomposition(nfkd, c, U_DT_NARROW)) addPair(c, fullWidth);
        }
    }

    // Half-width kana + mark -> precomposed katakana, where that lies in ァ..ヶ (the
    // katakana a Japanese file name can hold).
    void addCompositions(const icu::Normalizer2& nfc, char32_t combiningMark, char32_t halfMark, Map& target)
    {
        for (char32_t half = 0xFF66; half <= 0xFF9D; ++half) {
            const char32_t base = full(half);
            if (!base) continue;
            // composePair answers a negative value when nothing composes, which the signed
            // comparison drops along with results past ヶ. ﾊ (0xFF8A) widens to 0x30CF and gives バ
            // (0x30D0) or パ (0x30D1); ｦ with the voiced mark would give 0x30FA and is skipped.
            const UChar32 composed = nfc.composePair(static_cast<UChar32>(base), static_cast<UChar32>(combiningMark));
            if (composed < static_cast<UChar32>(kFirstKatakana) || composed > static_cast<UChar32>(kLastKatakana))
                continue;
            target[half] = static_cast<char32_t>(composed);
            toHalf_[static_cast<char32_t>(composed)] = std::u32string{half, halfMark};
        }
    }

    Map toFull_;
    Map voiced_;
    Map semiVoiced_;
    std::unordered_map<char32_t, std::u32string> toHalf_;
};

const WidthTables& widthTables()
{
    static const WidthTables tables;
    return tables;
}

enum class CharacterClass { Digit, Katakana, Symbol, Space, Letter, Other };

// Katakana are letters by category too, so their range must be tested before the letter mask.
// Kanji and hiragana end up as Letter, but half() has no narrower form for them and returns them
// unchanged.
CharacterClass classify(char32_t c)
{
    const auto category = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(c)));
    const uint32_t mask = U_MASK(category);
    if (category == U_DECIMAL_DIGIT_NUMBER) return CharacterClass::Digit;
    if (c >= kFirstKatakana && c <= kLastKatakana) return CharacterClass::Katakana;
    if (mask & (U_GC_P_MASK | U_GC_S_MASK)) return CharacterClass::Symbol;
    if (category == U_SPACE_SEPARATOR || (c >= 0x09 && c <= 0x0D)) return CharacterClass::Space;
    if (mask & U_GC_L_MASK) return CharacterClass::Letter;
    return CharacterClass::Other;
}

bool staysFullWidth(char32_t c, const NameTemplate& options)
{
    switch (classify(c)) {
        case CharacterClass::Digit:
            return options.fullWidthDigits;
        case CharacterClass::Katakana:
            return options.fullWidthKatakana;
        case CharacterClass::Symbol:
            // With symbols off, ！ goes back to "!" while ？ stays, as "?" may not stand in a file
            // name.
            return options.fullWidthSymbols || kNameReplacementCharacters.find(c) != std::u32string_view::npos;
        case CharacterClass::Space:
            return options.fullWidthSpaces;
        case CharacterClass::Letter:
            return options.fullWidthLetters;
        case CharacterClass::Other:
            return true;
    }
    return true;
}

std::u32string toFullWidth(std::u32string_view text)
{
    const WidthTables& tables = widthTables();
    std::u32string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        // A mark is joined only to a half-width kana that has a composition: ｶﾞ becomes ガ and the
        // mark is skipped. In ｱﾞ nothing composes, so ア is written and the next round turns the
        // mark into ゛ (0x309B).
        if (i + 1 < text.size() && (text[i + 1] == kHalfVoicedMark || text[i + 1] == kHalfSemiVoicedMark)) {
            if (const char32_t composed = tables.voiced(c, text[i + 1])) {
                out.push_back(composed);
                ++i;
                continue;
            }
        }
        const char32_t full = tables.full(c);
        out.push_back(full ? full : c);
    }
    return out;
}

std::string convertHead(std::string_view head, const NameTemplate& options)
{
    const WidthTables& tables = widthTables();
    std::u32string converted;
    // Widening first means the options are applied to one form, whichever width a letter came in.
    // With only katakana kept, "ｶﾞＡ1" becomes "ガＡ１" and then "ガA1"; with that option off too, ガ is
    // split into ｶﾞ again.
    for (char32_t c : toFullWidth(decodeUtf8(head))) {
        if (staysFullWidth(c, options)) {
            converted.push_back(c);
        } else {
            converted += tables.half(c);
        }
    }
    return encodeUtf8(converted);
}

// The ASCII characters that come back as themselves when only katakana may stay full width:
// found once by converting each alone, since no ASCII character combines with its neighbours.
const std::array<bool, 128>& asciiKeptAsItself()
{
    static const std::array<bool, 128> kept = [] {
        std::array<bool, 128> table{};
        NameTemplate katakanaOnly;
        // No ASCII character widens to katakana, so this option changes nothing in the table and
        // keepsAsItIs need not look at it.
        katakanaOnly.fullWidthKatakana = true;
        for (size_t c = 0; c < table.size(); ++c) {
            const std::string alone(1, static_cast<char>(c));
            table[c] = convertHead(alone, katakanaOnly) == alone;
        }
        return table;
    }();
    return kept;
}

// Most titles are plain ASCII that no width setting for letters, digits, spaces or symbols
// touches: they come back unchanged without a round through UTF-32.
bool keepsAsItIs(std::string_view head, const NameTemplate& options)
{
    if (options.fullWidthDigits || options.fullWidthLetters || options.fullWidthSpaces || options.fullWidthSymbols)
        return false;
    const std::array<bool, 128>& kept = asciiKeptAsItself();
    return std::all_of(head.begin(), head.end(), [&](char c) {
        // As unsigned, a byte of a multi-byte UTF-8 sequence is 128 or more and fails the size
        // test instead of giving a negative index.
        const auto byte = static_cast<unsigned char>(c);
        return byte < kept.size() && kept[byte];
    });
}

}  // namespace

std::string convertTitle(std::string_view title, const NameTemplate& options)
{
    // The search is case-sensitive and runs on the unconverted title. "D" is a single byte in
    // UTF-8, so the cut falls between characters; without a marker, substr(0, npos) makes the
    // whole title the head.
    const size_t marker = title.find("Disc");
    const std::string_view head = title.substr(0, marker);
    const std::string_view tail = marker == std::string_view::npos ? std::string_view{} : title.substr(marker);
    if (keepsAsItIs(head, options)) return std::string(title);
    return convertHead(head, options) + std::string(tail);
}

}  // namespace bq
