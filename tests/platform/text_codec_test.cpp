#include "platform/text_codec.h"
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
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

}  // namespace
}  // namespace bq
