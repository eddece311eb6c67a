#include "platform/text_codec.h"
#include "platform/utf8.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace bq {
namespace {

struct Pinned {
    const char* cp932;
    const char* utf8;
};

// Microsoft's table, where it differs from other Shift_JIS tables.
const Pinned kPinned[] = {
    {"\x5C", "\\"},     {"\x7E", "~"}, {"\x81\x5F", "＼"},  // U+FF3C
    {"\x81\x60", "～"},                                     // U+FF5E
    {"\x81\x61", "∥"},                                      // U+2225
    {"\x81\x7C", "－"},                                     // U+FF0D
    {"\xB1", "ｱ"},                                          // U+FF71
    {"\x83\x5C", "ソ"},                                     // trail byte 0x5C
    {"\x82\xA0", "あ"},
};

TEST(TextCodec, PinsMicrosoftTableBothWays)
{
    for (const Pinned& p : kPinned) {
        EXPECT_EQ(cp932ToUtf8(p.cp932), p.utf8) << p.utf8;
        EXPECT_EQ(utf8ToCp932(p.utf8), p.cp932) << p.utf8;
    }
}

TEST(TextCodec, SingleBytesAreAsciiAndHalfWidthKatakana)
{
    for (int b = 0; b < 0x80; ++b) {
        // Beside a double-byte character, so the byte is not alone on an all-ASCII fast path.
        const std::string byte(1, static_cast<char>(b));
        EXPECT_EQ(cp932ToUtf8("\x82\xA0" + byte), "あ" + byte) << b;
        EXPECT_EQ(utf8ToCp932("あ" + byte), "\x82\xA0" + byte) << b;
    }
    for (int b = 0xA1; b <= 0xDF; ++b) {
        const std::string utf8 = cp932ToUtf8(std::string(1, static_cast<char>(b)));
        // U+FF61..U+FF9F in UTF-8: EF BD A1..EF BE 9F
        const char32_t expected = 0xFF61 + static_cast<char32_t>(b - 0xA1);
        const std::string want{static_cast<char>(0xE0 | (expected >> 12)),
                               static_cast<char>(0x80 | ((expected >> 6) & 0x3F)),
                               static_cast<char>(0x80 | (expected & 0x3F))};
        EXPECT_EQ(utf8, want) << std::hex << b;
    }
}

bool startsWithEscapedByte(const std::string& utf8)
{
    const std::u32string codePoints = decodeUtf8(utf8);
    return !codePoints.empty() && codePoints[0] >= 0xF700 && codePoints[0] <= 0xF7FF;
}

bool isLeadByte(int b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
bool isTrailByte(int b)
{
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

// NEC row 13 and the two copies of the IBM extensions hold characters found elsewhere in the
// table too; writing picks one copy, so only these rows may come back as other bytes.
bool isDuplicateRow(int lead)
{
    return lead == 0x87 || lead == 0xED || lead == 0xEE || lead >= 0xFA;
}

TEST(TextCodec, EveryDoubleByteCharacterRoundTrips)
{
    int mapped = 0;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!isLeadByte(lead)) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (!isTrailByte(trail)) continue;
            const std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
            const std::string utf8 = cp932ToUtf8(bytes);
            if (startsWithEscapedByte(utf8)) continue;  // unassigned: kept as escaped bytes
            ++mapped;
            const std::string back = utf8ToCp932(utf8);
            if (isDuplicateRow(lead)) {
                EXPECT_EQ(cp932ToUtf8(back), utf8) << std::hex << lead << trail;
            } else {
                EXPECT_EQ(back, bytes) << std::hex << lead << trail;
            }
        }
    }
    // JIS X 0208 alone has 6879 characters; the user-defined area adds 1880 more.
    EXPECT_GT(mapped, 6879 + 1880);
}

TEST(TextCodec, CharacterCp932CannotHoldBecomesQuestionMark)
{
    EXPECT_EQ(utf8ToCp932("caf\xC3\xA9"), "caf?");  // U+00E9
    EXPECT_EQ(utf8ToCp932("\xE2\x82\xAC"
                          "5"),
              "?5");  // U+20AC
    EXPECT_EQ(utf8ToCp932("a\xF0\x9F\x98\x80"
                          "b"),
              "a?b");                         // one character outside the BMP
    EXPECT_EQ(utf8ToCp932("\xC2\xA5"), "?");  // U+00A5 has no place of its own in this table
    EXPECT_EQ(utf8ToCp932("x\xFFy"), "x?y");  // not UTF-8 at all
    EXPECT_EQ(utf8ToCp932("あ\xC3\xA9い"), "\x82\xA0?\x82\xA2");
}

TEST(TextCodec, AnyBytesSurviveAReadAndAWrite)
{
    // Stray bytes, lone lead bytes, unassigned pairs: a file read and written again is unchanged.
    const std::string cases[] = {"\x80", "\xA0\xFD\xFE\xFF", "abc\x81", "\x81\x20x", "\x85\x40", "\xEF\xBB\xBF"};
    for (const std::string& bytes : cases) EXPECT_EQ(utf8ToCp932(cp932ToUtf8(bytes)), bytes);
    // Random bytes keep their text; they keep their bytes too unless they hold one of the
    // characters the table lists twice (rows 87, ED, EE, FA to FC), which is written one way.
    std::mt19937 random(99);
    for (int i = 0; i < 5000; ++i) {
        std::string bytes(random() % 12, '\0');
        for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
        const std::string text = cp932ToUtf8(bytes);
        const std::string written = utf8ToCp932(text);
        ASSERT_EQ(cp932ToUtf8(written), text);
        const bool mayHoldDuplicates = std::any_of(
            bytes.begin(), bytes.end(), [](char b) { return isDuplicateRow(static_cast<unsigned char>(b)); });
        if (!mayHoldDuplicates) {
            ASSERT_EQ(written, bytes);
        }
    }
}

// File names are bytes: UTF-8 ones are text, CP932 ones (no UTF-8, whole CP932 characters) keep
// their very bytes in CP932 files, and the others lose their stray bytes there.
TEST(TextCodec, FileNamesInEitherEncoding)
{
    struct Case {
        const char* name;
        std::string path;
        std::string cp932File;  // what utf8ToCp932(nameForCp932(path)) writes
        bool cp932Holds;
        std::string asUtf8;
    };
    const std::vector<Case> cases = {
        {"UTF-8", "ゲーム", "\x83\x51\x81\x5B\x83\x80", true, "ゲーム"},
        {"CP932", "\x83\x51\x81\x5B\x83\x80", "\x83\x51\x81\x5B\x83\x80", true, "ゲーム"},
        {"CP932 half-width", "\xB9\xDE\xB0\xD1", "\xB9\xDE\xB0\xD1", true, "ｹﾞｰﾑ"},
        // A character CP932 holds twice keeps its NEC form, which a decode and encode would not.
        {"CP932 twin", "\xED\x40", "\xED\x40", true, "纊"},
        {"UTF-8 twin", "纊", "\xFA\x5C", true, "纊"},
        {"neither", "bad\x81", "bad?", false, "bad\xEF\x9E\x81"},
        {"UTF-8 CP932 lacks", "Game \xF0\x9F\x8E\xAE", "Game ?", false, "Game \xF0\x9F\x8E\xAE"},
        {"ASCII", "plain", "plain", true, "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8ToCp932(nameForCp932(c.path)), c.cp932File);
        EXPECT_EQ(cp932HoldsName(c.path), c.cp932Holds);
        EXPECT_EQ(nameAsUtf8(c.path), c.asUtf8);
        EXPECT_TRUE(isValidUtf8(nameAsUtf8(c.path)));
    }
}

// Each component of a path is taken on its own: a UTF-8 folder may hold a CP932 name.
TEST(TextCodec, PathComponentsDecidedOneByOne)
{
    const std::string path = "/ゲーム images/\x83\x51/x";
    EXPECT_EQ(utf8ToCp932(nameForCp932(path)), "/\x83\x51\x81\x5B\x83\x80 images/\x83\x51/x");
    EXPECT_EQ(nameAsUtf8(path), "/ゲーム images/ゲ/x");
}

TEST(TextCodec, EmptyAndAsciiPassThrough)
{
    EXPECT_EQ(cp932ToUtf8(""), "");
    EXPECT_EQ(utf8ToCp932(""), "");
    EXPECT_EQ(utf8ToCp932("SLPS_012.34;1"), "SLPS_012.34;1");
}

TEST(TextCodec, CompareOrdersByCp932Bytes)
{
    // In UTF-8 漾 (E6 BC BE) sorts before ｱ (EF BD B1); in CP932 漾 is E0 40, after ｱ B1.
    EXPECT_GT(compareCp932("漾", "ｱ"), 0);
    EXPECT_LT(compareCp932("ｱ", "漾"), 0);
    EXPECT_LT(compareCp932("A", "B"), 0);
    EXPECT_LT(compareCp932("AB", "ABC"), 0);
    EXPECT_LT(compareCp932("SLPS", "slps"), 0);
    EXPECT_EQ(compareCp932("ソフト", "ソフト"), 0);
    EXPECT_GT(compareCp932("x漾", "xｱ"), 0);
    // Both become "?" in CP932, yet they are different texts.
    EXPECT_NE(compareCp932("\xC3\xA9", "\xC3\xA8"), 0);
    EXPECT_EQ(compareCp932("\xC3\xA9", "\xC3\xA8"), -compareCp932("\xC3\xA8", "\xC3\xA9"));
}

TEST(TextCodec, SortedWithLessIsSortedByCp932Bytes)
{
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> single(0x20, 0xDF);
    std::uniform_int_distribution<int> lead(0x88, 0x9F);
    std::uniform_int_distribution<int> trail(0x40, 0xFC);
    std::vector<std::string> texts;
    for (int i = 0; i < 2000; ++i) {
        std::string cp932;
        for (int n = 0; n < 4; ++n) {
            if (random() % 2) {
                int b = single(random);
                if (b >= 0x80 && b < 0xA1) b = 'A';
                cp932 += static_cast<char>(b);
            } else {
                int t = trail(random);
                if (t == 0x7F) t = 0x80;
                cp932 += {static_cast<char>(lead(random)), static_cast<char>(t)};
            }
        }
        texts.push_back(cp932ToUtf8(cp932));
    }
    std::sort(texts.begin(), texts.end(), Cp932Less{});
    for (size_t i = 1; i < texts.size(); ++i) {
        const std::string a = utf8ToCp932(texts[i - 1]);
        const std::string b = utf8ToCp932(texts[i]);
        EXPECT_LE(a, b) << i;  // std::string compares as unsigned bytes
    }
}

// The conversion as ICU alone gives it, written here from ICU's API so that no table of the
// codec takes part: the same converter, substitution character and callbacks, the whole text
// in one call, or with a swapped control byte (0x1A, 0x1C, 0x7F) present, the runs of non-ASCII
// units one call each and everything else as it is.
class IcuOracle {
public:
    IcuOracle() : cp932_(open("windows-932")), utf8_(open("UTF-8"))
    {
        UErrorCode status = U_ZERO_ERROR;
        ucnv_setSubstChars(cp932_.get(), "?", 1, &status);
        ucnv_setToUCallBack(cp932_.get(), escape, nullptr, nullptr, nullptr, &status);
        ucnv_setFromUCallBack(cp932_.get(), restore, nullptr, nullptr, nullptr, &status);
        if (U_FAILURE(status)) ADD_FAILURE() << u_errorName(status);
    }

    std::string decode(std::string_view cp932)
    {
        if (isAsciiText(cp932)) return std::string(cp932);
        if (!holdsSwappedControl(cp932)) return convert(utf8_.get(), cp932_.get(), cp932);
        std::string out;
        for (size_t i = 0; i < cp932.size();) {
            const bool ascii = static_cast<unsigned char>(cp932[i]) < 0x80;
            size_t end = i;
            while (end < cp932.size() && (static_cast<unsigned char>(cp932[end]) < 0x80) == ascii) {
                const bool pair = isLeadByte(static_cast<unsigned char>(cp932[end])) && end + 1 < cp932.size() &&
                                  isTrailByte(static_cast<unsigned char>(cp932[end + 1]));
                end += pair ? 2 : 1;
            }
            const std::string_view run = cp932.substr(i, end - i);
            out += ascii ? std::string(run) : convert(utf8_.get(), cp932_.get(), run);
            i = end;
        }
        return out;
    }

    std::string encode(std::string_view utf8)
    {
        if (isAsciiText(utf8)) return std::string(utf8);
        if (!holdsSwappedControl(utf8)) return convert(cp932_.get(), utf8_.get(), utf8);
        std::string out;
        for (size_t i = 0; i < utf8.size();) {
            const bool ascii = static_cast<unsigned char>(utf8[i]) < 0x80;
            size_t end = i;
            while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) < 0x80) == ascii) ++end;
            const std::string_view run = utf8.substr(i, end - i);
            out += ascii ? std::string(run) : convert(cp932_.get(), utf8_.get(), run);
            i = end;
        }
        return out;
    }

private:
    struct Closer {
        void operator()(UConverter* converter) const { ucnv_close(converter); }
    };
    using Handle = std::unique_ptr<UConverter, Closer>;

    static Handle open(const char* name)
    {
        UErrorCode status = U_ZERO_ERROR;
        Handle handle(ucnv_open(name, &status));
        if (U_FAILURE(status)) ADD_FAILURE() << name << ": " << u_errorName(status);
        return handle;
    }

    static void escape(const void*, UConverterToUnicodeArgs* args, const char* bytes, int32_t length,
                       UConverterCallbackReason reason, UErrorCode* status)
    {
        if (reason > UCNV_IRREGULAR) return;
        *status = U_ZERO_ERROR;
        for (int32_t i = 0; i < length && U_SUCCESS(*status); ++i) {
            const auto escaped = static_cast<UChar>(0xF700 + static_cast<unsigned char>(bytes[i]));
            ucnv_cbToUWriteUChars(args, &escaped, 1, 0, status);
        }
    }

    static void restore(const void*, UConverterFromUnicodeArgs* args, const UChar* units, int32_t length,
                        UChar32 codePoint, UConverterCallbackReason reason, UErrorCode* status)
    {
        if (reason <= UCNV_IRREGULAR && codePoint >= 0xF700 && codePoint <= 0xF7FF) {
            *status = U_ZERO_ERROR;
            const char byte = static_cast<char>(codePoint - 0xF700);
            ucnv_cbFromUWriteBytes(args, &byte, 1, 0, status);
            return;
        }
        UCNV_FROM_U_CALLBACK_SUBSTITUTE(nullptr, args, units, length, codePoint, reason, status);
    }

    static bool isAsciiText(std::string_view text)
    {
        return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    }

    static bool holdsSwappedControl(std::string_view text)
    {
        return text.find_first_of("\x1A\x1C\x7F") != std::string_view::npos;
    }

    // Any text grows at most threefold in either direction, so one call with room to spare.
    static std::string convert(UConverter* to, UConverter* from, std::string_view source)
    {
        std::string out(source.size() * 4 + 16, '\0');
        std::array<UChar, 1024> pivot;
        UChar* pivotSource = pivot.data();
        UChar* pivotTarget = pivot.data();
        char* target = out.data();
        const char* input = source.data();
        UErrorCode status = U_ZERO_ERROR;
        ucnv_convertEx(to, from, &target, out.data() + out.size(), &input, source.data() + source.size(), pivot.data(),
                       &pivotSource, &pivotTarget, pivot.data() + pivot.size(), true, true, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) ADD_FAILURE() << "oracle buffer too small";
        if (U_FAILURE(status)) return {};
        out.resize(static_cast<size_t>(target - out.data()));
        return out;
    }

    Handle cp932_;
    Handle utf8_;
};

std::string hex(std::string_view bytes)
{
    std::string out;
    for (const char c : bytes) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02X ", static_cast<unsigned char>(c));
        out += digits;
    }
    return out.empty() ? "(empty)" : out;
}

std::string utf8Of(char32_t codePoint)
{
    return encodeUtf8(std::u32string(1, codePoint));
}

// Compares the codec with the oracle, collecting the texts where they part.
class Comparison {
public:
    // Reads the bytes, then writes what was read.
    void decodeAndBack(std::string_view cp932)
    {
        const std::string utf8 = oracle_.decode(cp932);
        expect("decode", cp932, cp932ToUtf8(cp932), utf8);
        expect("encode", utf8, utf8ToCp932(utf8), oracle_.encode(utf8));
    }

    // Writes the text, then reads what was written.
    void encodeAndBack(std::string_view utf8)
    {
        const std::string cp932 = oracle_.encode(utf8);
        expect("encode", utf8, utf8ToCp932(utf8), cp932);
        expect("decode", cp932, cp932ToUtf8(cp932), oracle_.decode(cp932));
    }

    const std::vector<std::string>& mismatches() const { return mismatches_; }

private:
    void expect(const char* way, std::string_view input, const std::string& got, const std::string& want)
    {
        if (got != want)
            mismatches_.push_back(std::string(way) + " " + hex(input) + "-> " + hex(got) + "want " + hex(want));
    }

    IcuOracle oracle_;
    std::vector<std::string> mismatches_;
};

std::string firstOf(const std::vector<std::string>& mismatches)
{
    std::string out = std::to_string(mismatches.size()) + " mismatches\n";
    for (size_t i = 0; i < mismatches.size() && i < 20; ++i) out += mismatches[i] + "\n";
    return out;
}

// Every unit the codec can meet, alone and beside others.
std::vector<std::string> sweepEveryUnit()
{
    Comparison compare;
    const std::string a = "\x82\xA0";  // あ
    for (int b = 0; b <= 0xFF; ++b) {
        const std::string byte(1, static_cast<char>(b));
        compare.decodeAndBack(byte);
        compare.decodeAndBack(a + byte);
    }
    // Every first byte that is not ASCII with every second byte: pairs, lead bytes whose next
    // byte is no trail byte, bytes that are no character.
    for (int first = 0x80; first <= 0xFF; ++first) {
        for (int second = 0; second <= 0xFF; ++second) {
            compare.decodeAndBack(std::string{static_cast<char>(first), static_cast<char>(second)});
        }
    }
    // After a lead byte and any byte: a control byte, a byte that could be a trail, a lead, a
    // byte that is never a character. Where the second unit starts decides the third.
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (!isLeadByte(lead)) continue;
        for (int second = 0; second <= 0xFF; ++second) {
            for (const char third : {'\x1A', '\x40', '\x81', '\xFD'}) {
                compare.decodeAndBack(std::string{static_cast<char>(lead), static_cast<char>(second), third});
            }
        }
    }
    // Every character of the BMP but surrogates, the escaped bytes U+F700-U+F7FF among them;
    // ASCII beside a character that is not.
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        compare.encodeAndBack(c < 0x80 ? "あ" + utf8Of(c) : utf8Of(c));
    }
    // Long runs of neighbours, in case a unit converted alone differs from one in company.
    std::string run;
    for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        run += utf8Of(c);
        if (c % 64 == 0 || c == 0xFFFF) {
            compare.encodeAndBack(run);
            run.clear();
        }
    }
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        std::string bytes;
        for (int trail = 0; trail <= 0xFF; ++trail) bytes += {static_cast<char>(lead), static_cast<char>(trail)};
        compare.decodeAndBack(bytes);
    }
    return compare.mismatches();
}

TEST(TextCodecTables, EveryUnitMatchesIcuWithTablesEmptyAndFilled)
{
    // A thread of its own starts with empty tables; the second sweep finds them filled.
    std::vector<std::string> empty;
    std::vector<std::string> filled;
    std::thread([&] {
        empty = sweepEveryUnit();
        filled = sweepEveryUnit();
    }).join();
    EXPECT_TRUE(empty.empty()) << firstOf(empty);
    EXPECT_TRUE(filled.empty()) << firstOf(filled);
}

struct MixedCase {
    const char* name;
    const char* text;
};

// Read as CP932, then written back.
const MixedCase kMixedCp932[] = {
    {"database line",
     "SLPS01234,\x83\x51\x81\x5B\x83\x80 \x83\x5E\x83\x43\x83\x67\x83\x8B 123,Maker,,,,20040708,PS2,,"},
    {"half-width katakana among ASCII", "\xB1\xB2\xB3 abc \xDF\xA1"},
    {"bytes that are no character",
     "A\x80"
     "B\xA0"
     "C\xFD\xFE\xFF"},
    {"lead byte before a space", "\x81 x"},
    {"lead byte at the end", "abc\x82"},
    {"lead byte before each swapped control", "\x81\x1A\x82\x1C\x83\x7F"},
    {"trail below 0x80 beside controls", "\x83\x5C\x1A\x83\x40\x7F"},
    {"controls among Japanese", "\x1A\x82\xA0\x1C\xB1\x7F\x88\x9F"},
    {"unassigned pairs", "\x85\x40\x86\x9F\xEB\x40"},
    {"user-defined area", "\xF0\x40\xF9\xFC"},
    {"duplicate rows", "\x87\x90\xED\x40\xFA\x40\xFC\x4B"},
    {"lead byte as trail byte", "\x81\x81\x40"},
    {"byte order mark bytes", "\xEF\xBB\xBF\x82\xA0"},
};

// Written as CP932, then read back.
const MixedCase kMixedUtf8[] = {
    {"database line", "SLPS01234,ゲーム タイトル 123,Maker,,,,20040708,PS2,,"},
    {"half-width katakana", "ｱｲｳ ﾃﾞｨｽｸ abc"},
    {"characters CP932 lacks", "café ゲーム €5 ¥"},
    {"beyond the BMP", "ゲーム😀タイトル𠀋"},
    {"escaped bytes", "\uF780\uF7FD ゲ\uF781\uF740"},
    {"escaped bytes beside controls", "\uF71A\x1A\uF700\x7Fム"},
    {"not UTF-8", "ゲ\xFFム"},
    {"truncated at the end", "ゲーム\xE3\x81"},
    {"truncated before ASCII", "\xE3\x81x\xE3y"},
    {"truncated before a control", "ム\xE3\x81\x1Cz"},
    {"overlong", "\xC0\x80\xE0\x80\xAFあ"},
    {"encoded surrogate", "あ\xED\xA0\x80い"},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80あ"},
    {"lone continuation bytes", "\x80\xBFあ"},
    {"byte order mark", "\xEF\xBB\xBFゲーム\xEF\xBB\xBF"},
    {"replacement and non-characters", "ゲ\uFFFD\uFFFE\xEF\xBF\xBFム"},
    {"characters ICU drops", "soft\u00ADhyphen ゲ\u180Bム\u034F"},
    {"dropped beside a control", "\u00AD\x1Aあ\u00AD"},
};

TEST(TextCodecTables, MixedTextsMatchIcu)
{
    Comparison compare;
    for (const MixedCase& c : kMixedCp932) {
        SCOPED_TRACE(c.name);
        compare.decodeAndBack(c.text);
        compare.decodeAndBack(c.text);
    }
    for (const MixedCase& c : kMixedUtf8) {
        SCOPED_TRACE(c.name);
        compare.encodeAndBack(c.text);
        compare.encodeAndBack(c.text);
    }
    EXPECT_TRUE(compare.mismatches().empty()) << firstOf(compare.mismatches());
}

// ASCII is scanned and copied a word at a time: a character that is not ASCII at every place
// in and after a word, and texts ending anywhere in one.
TEST(TextCodecTables, NonAsciiAnywhereAmongAscii)
{
    const std::string ascii = "SLPS01234,Title 99 Maker,PS2";
    Comparison compare;
    for (size_t before = 0; before <= 24; ++before) {
        for (size_t after = 0; after <= 9; ++after) {
            const std::string left = ascii.substr(0, before);
            const std::string right = ascii.substr(ascii.size() - after);
            compare.decodeAndBack(left + "\x82\xA0" + right);
            compare.decodeAndBack(left + "\xB1" + right);
            compare.encodeAndBack(left + "あ" + right);
            EXPECT_FALSE(isAscii(left + "\x80" + right)) << before << ' ' << after;
        }
        EXPECT_TRUE(isAscii(std::string(before, '\x7F'))) << before;
    }
    EXPECT_TRUE(compare.mismatches().empty()) << firstOf(compare.mismatches());
}

TEST(TextCodecTables, RandomTextsMatchIcu)
{
    // Pieces that each take a different way through the codec, put together at random.
    const std::vector<std::string> cp932Pieces = {
        "a",    " ",    "\x5C", "\x1A", "\x1C", "\x7F",     "\xB1",     "\xDF",     "\x80",     "\xA0",     "\xFD",
        "\xFF", "\x81", "\x9F", "\xE0", "\xFC", "\x82\xA0", "\x83\x5C", "\x88\x9F", "\x85\x40", "\xFA\x40", "\x40"};
    const std::vector<std::string> utf8Pieces = {"a",        " ",      "\x1A",         "\x1C",        "\x7F", "ｱ",
                                                 "ゲ",       "漢",     "～",           "é",           "€",    "😀",
                                                 "\uF781",   "\uF71A", "\uE000",       "\u00AD",      "\xFF", "\x80",
                                                 "\xE3\x81", "\xC3",   "\xED\xA0\x80", "\xEF\xBB\xBF"};
    std::mt19937 random(2024);
    Comparison compare;
    for (int i = 0; i < 20000; ++i) {
        std::string cp932;
        std::string utf8;
        for (size_t n = random() % 10; n > 0; --n) {
            cp932 += cp932Pieces[random() % cp932Pieces.size()];
            utf8 += utf8Pieces[random() % utf8Pieces.size()];
        }
        compare.decodeAndBack(cp932);
        compare.encodeAndBack(utf8);
    }
    EXPECT_TRUE(compare.mismatches().empty()) << firstOf(compare.mismatches());
}

}  // namespace
}  // namespace bq
