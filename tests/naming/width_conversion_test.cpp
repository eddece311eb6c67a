#include "naming/width_conversion.h"
#include "platform/text_codec.h"
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bq {
namespace {

// Flags in the order katakana, digits, letters, symbols, spaces.
NameTemplate flags(const char* set)
{
    const std::string s = set;
    NameTemplate t;
    t.fullWidthKatakana = s.find('K') != std::string::npos;
    t.fullWidthDigits = s.find('D') != std::string::npos;
    t.fullWidthLetters = s.find('L') != std::string::npos;
    t.fullWidthSymbols = s.find('S') != std::string::npos;
    t.fullWidthSpaces = s.find('W') != std::string::npos;
    return t;
}

struct Case {
    const char* title;
    const char* flags;  // K D L S W
    const char* expected;
};

const Case kCases[] = {
    {"ﾌｧｲﾅﾙﾌｧﾝﾀｼﾞｰ", "K", "ファイナルファンタジｰ"},  // ー is a letter, not katakana
    {"ﾌｧｲﾅﾙﾌｧﾝﾀｼﾞｰ", "KL", "ファイナルファンタジー"},
    {"ﾌｧｲﾅﾙﾌｧﾝﾀｼﾞｰ", "", "ﾌｧｲﾅﾙﾌｧﾝﾀｼﾞｰ"},
    {"ファイナルファンタジー", "DSW", "ﾌｧｲﾅﾙﾌｧﾝﾀｼﾞｰ"},
    {"ファイナルファンタジー", "DLSW", "ﾌｧｲﾅﾙﾌｧﾝﾀｼﾞー"},
    {"ＡＢＣ１２３", "", "ABC123"},
    {"ABC 123", "L", "ＡＢＣ 123"},
    {"Ａ　Ｂ", "W", "A　B"},
    {"a:b", "", "a：b"},  // the nine forced characters stay full width
    {"a：b", "", "a：b"},
    {"/*?<>|", "", "／＊？＜＞｜"},
    {"／＊？＜＞｜”￥", "", "／＊？＜＞｜”￥"},
    {"！", "", "!"},
    {"\\", "", "\\"},  // ＼ is not forced
    {"\\", "S", "＼"},
    {"Final Fantasy VII Disc1", "KDLSW", "Ｆｉｎａｌ　Ｆａｎｔａｓｙ　ＶＩＩ　Disc1"},
    {"Discworld", "KDLSW", "Discworld"},
    {"Discworld", "", "Discworld"},
    {"ＤＩＳＣ１", "", "DISC1"},
    {"ﾃｽﾄ Disc ｱ", "K", "テスト Disc ｱ"},
    {"漢字とひらがな", "", "漢字とひらがな"},
    {"ヵヶ", "", "ヵヶ"},
    {"", "KDLSW", ""},
    {"", "", ""},
    {"ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ", "K", "パピプペポ"},
    {"パ", "", "ﾊﾟ"},
    {"ｳﾞ", "K", "ヴ"},
    {"ﾞﾟ", "KDLSW", "゛゜"},  // marks standing alone
    {"ｱﾞ", "KDLSW", "ア゛"},  // no voiced ア exists
    {"ﾜﾞ", "KDLSW", "ワ゛"},  // ヷ lies outside what a file name here can hold
    {"・。「」、", "", "･｡｢｣､"},
    {"･｡｢｣､", "S", "・。「」、"},
    {"ｰ", "K", "ｰ"},
};

TEST(ConvertTitle, Examples)
{
    for (const Case& c : kCases) {
        EXPECT_EQ(convertTitle(c.title, flags(c.flags)), c.expected) << c.title << " [" << c.flags << "]";
    }
}

bool holdsHalfWidthKatakana(const std::string& text)
{
    for (char32_t c : decodeUtf8(text)) {
        if (c >= 0xFF61 && c <= 0xFF9F) return true;
    }
    return false;
}

// Every character of the code page, alone and before a voiced mark, under each single option,
// all and none: the result stays within the code page, and with every option on it holds no
// half-width katakana.
TEST(ConvertTitle, SweepOverTheCodePageStaysWithinIt)
{
    std::vector<std::string> characters;
    for (int b = 0x20; b <= 0xDF; ++b) {
        if (b < 0x7F || b >= 0xA1) characters.push_back(cp932ToUtf8(std::string(1, static_cast<char>(b))));
    }
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead > 0x9F && lead < 0xE0) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            const std::string utf8 = cp932ToUtf8(std::string{static_cast<char>(lead), static_cast<char>(trail)});
            const char32_t first = decodeUtf8(utf8).front();
            if (first < 0xF700 || first > 0xF7FF) characters.push_back(utf8);  // unassigned pairs stay bytes
        }
    }
    ASSERT_GT(characters.size(), 9000u);
    const char* optionSets[] = {"", "K", "D", "L", "S", "W", "KDLSW"};
    for (const std::string& character : characters) {
        for (const std::string& title : {character, character + "ﾞ", character + "ﾟ"}) {
            for (const char* set : optionSets) {
                const std::string result = convertTitle(title, flags(set));
                ASSERT_EQ(cp932ToUtf8(utf8ToCp932(result)), result) << title << " [" << set << "]";
                if (std::string(set) == "KDLSW") {
                    ASSERT_FALSE(holdsHalfWidthKatakana(result)) << title;
                }
            }
        }
    }
}

// A plain ASCII title comes back as a title with a katakana after it would (the katakana forcing
// the whole conversion): every ASCII character, file-name characters and controls among them.
TEST(ConvertTitle, AsciiTitlesConvertAsTheyWouldBesideKatakana)
{
    for (int c = 0; c < 0x80; ++c) {
        const std::string ascii(1, static_cast<char>(c));
        for (const char* set : {"", "K", "D", "S"}) {
            const std::string alone = convertTitle("A" + ascii + "1", flags(set));
            const std::string beside = convertTitle("A" + ascii + "1" + "ｱ", flags(set));
            const std::string katakana = convertTitle("ｱ", flags(set));
            ASSERT_EQ(alone + katakana, beside) << "character " << c << " [" << set << "]";
        }
    }
}

}  // namespace
}  // namespace bq
