#include "platform/folder_index.h"
#include "platform/utf8.h"
#include "platform/wildcard.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bq {
namespace {

using test::TempFolder;
using test::writeBytes;

// Names as collections copied from old disks hold them: CP932 and Latin-1 bytes, no UTF-8.
// Each pair differs only in bytes that are not UTF-8.
struct NamePair {
    const char* what;
    std::string a;
    std::string b;
};

const std::vector<NamePair> kPairs = {
    {"CP932 ゲーム / ゴーム", "\x83\x51\x81\x5B\x83\x80", "\x83\x53\x81\x5B\x83\x80"},
    {"CP932 ゲーム / ゲーメ", "\x83\x51\x81\x5B\x83\x80", "\x83\x51\x81\x5B\x83\x81"},
    {"Latin-1 café / cafè", "caf\xE9", "caf\xE8"},
    {"a stray lead byte / a stray trail byte", "x\xC3", "x\xA9"},
};

TEST(WildcardBytes, NamesDifferingOnlyInInvalidBytesNeverCompareEqual)
{
    for (const NamePair& pair : kPairs) {
        SCOPED_TRACE(pair.what);
        EXPECT_NE(foldCase(pair.a), foldCase(pair.b));
        EXPECT_FALSE(equalsIgnoringCase(pair.a, pair.b));
        EXPECT_FALSE(matchesWildcard(pair.a + ".gba", pair.b + ".*"));
        EXPECT_FALSE(hasBaseName(pair.a + ".gba", pair.b));
        // A name still equals itself, and ASCII around the bytes still folds.
        EXPECT_TRUE(equalsIgnoringCase(pair.a + "X", pair.a + "x"));
        EXPECT_TRUE(hasBaseName(pair.a + ".GBA", pair.a));
    }
}

TEST(WildcardBytes, SetsOfSuchNamesStaySeparateInAFolder)
{
    TempFolder folder;
    for (const NamePair& pair : kPairs) {
        for (const std::string& base : {pair.a, pair.b}) {
            writeBytes(folder / (base + ".gba"), base);
            writeBytes(folder / (base + ".SAV"), base);
        }
    }
    FolderIndex index;
    const std::string dir = folder.path().string();
    for (const NamePair& pair : kPairs) {
        SCOPED_TRACE(pair.what);
        EXPECT_EQ(index.filesWithBaseName(dir, pair.a), (std::vector<std::string>{pair.a + ".SAV", pair.a + ".gba"}));
        EXPECT_EQ(index.filesWithBaseName(dir, pair.b), (std::vector<std::string>{pair.b + ".SAV", pair.b + ".gba"}));
    }
}

// The fold key as it is defined: the folded code points in UTF-8, each byte of no UTF-8 as 0xFF
// and the byte, made the long way from foldCase.
std::string keyFromFoldCase(std::string_view name)
{
    std::string key;
    for (const char32_t c : foldCase(name)) {
        if (c >= kInvalidByteBase) {
            key += '\xFF';
            key += static_cast<char>(c - kInvalidByteBase);
        } else {
            key += encodeUtf8(std::u32string(1, c));
        }
    }
    return key;
}

// Names of every kind a fold meets: ASCII, letters beyond it that fold (to ASCII too), full- and
// half-width forms, letters with no simple fold, four-byte letters, and bytes of no UTF-8.
const std::vector<std::string> kFoldNames = {
    "",
    "game.GBA",
    "GAME.gba",
    "Game (Track 1).BIN",
    "ÀÉÎõü",
    "àéîÕÜ",
    "ＡＢＣ　ｘｙｚ",
    "ａｂｃ　ＸＹＺ",
    "ｹﾞｰﾑ 1.gba",
    "ΣΑΣ",
    "σας",
    "ǅ ǆ Ǆ",
    "\u212a \u212b",  // the Kelvin and Ångström signs
    "k å",
    "K Å",
    "ſ.MDS",  // a long s, which folds to s
    ".mds",
    "ß ẞ",
    "İ ı i I",
    "𐐀𐐨 Deseret",
    "𐐨𐐨 deseret",
    "\xff",
    "x\xff.GBA",
    "X\xFF.gba",
    "\xc3",
    "\xc3\xa9",
    "\xe9",
    "cut \xe3\x81 sequence.gba",
    "surrogate \xed\xa0\x80",
    "overlong \xc0\xaf",
    "past the last \xf4\x90\x80\x80",
    "\x83\x51\x81\x5B\x83\x80.GBA",
    "\x83\x51\x81\x5b\x83\x80.gba",
    "Ab\xff"
    "C\xc3\xa9\x80"
    "d.e",
};

TEST(WildcardFold, KeysAndComparisonsAreThoseOfFoldCase)
{
    for (const std::string& a : kFoldNames) {
        SCOPED_TRACE(a);
        EXPECT_EQ(foldKey(a), keyFromFoldCase(a));
        std::string appended = "kept ";
        appendFoldKey(appended, a);
        EXPECT_EQ(appended, "kept " + keyFromFoldCase(a));
        for (const std::string& b : kFoldNames) {
            SCOPED_TRACE(b);
            EXPECT_EQ(equalsIgnoringCase(a, b), keyFromFoldCase(a) == keyFromFoldCase(b));
            for (const char* extension : {".gba", ".SAV", ".x.y", ""}) {
                const std::string name = a + extension;
                const std::string foldedName = keyFromFoldCase(name);
                const std::string foldedBase = keyFromFoldCase(b);
                const bool expected = !foldedBase.empty() && foldedName.size() > foldedBase.size() &&
                                      foldedName.starts_with(foldedBase) && foldedName[foldedBase.size()] == '.' &&
                                      foldedName.find('.', foldedBase.size() + 1) == std::string::npos;
                EXPECT_EQ(hasBaseName(name, b), expected) << extension;
            }
        }
    }
}

TEST(WildcardFold, NamesThatFoldAlike)
{
    const std::vector<std::pair<std::string, std::string>> alike = {
        {"GAME.gba", "game.GBA"}, {"ＡＢＣ　ｘｙｚ", "ａｂｃ　ＸＹＺ"}, {"\u212a \u212b", "k å"},   {"ſ.MDS", "s.mds"},
        {"ΣΑΣ", "σας"},           {"𐐀𐐨 Deseret", "𐐨𐐨 deseret"},         {"x\xff.GBA", "X\xFF.gba"},
    };
    for (const auto& [a, b] : alike) {
        EXPECT_TRUE(equalsIgnoringCase(a, b)) << a << " / " << b;
        EXPECT_EQ(foldKey(a), foldKey(b)) << a << " / " << b;
    }
    const std::vector<std::pair<std::string, std::string>> unlike = {
        {"ß", "ss"},           // no simple fold
        {"\xe9", "\xc3\xa9"},  // Latin-1 é is no UTF-8 é
        {"\xc3", "\xe3"},      // two stray bytes
        {"ｶ", "カ"},           // half and full width are different letters
        {"a", "a\xff"},
    };
    for (const auto& [a, b] : unlike) {
        EXPECT_FALSE(equalsIgnoringCase(a, b)) << a << " / " << b;
        EXPECT_NE(foldKey(a), foldKey(b)) << a << " / " << b;
    }
}

// A name's base ends at a full stop only: no letter folds to one.
TEST(WildcardFold, OnlyAFullStopFoldsToAFullStop)
{
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        const std::string letter = encodeUtf8(std::u32string(1, c));
        if (equalsIgnoringCase(letter, ".") != (c == U'.'))
            ADD_FAILURE() << "U+" << std::hex << static_cast<std::uint32_t>(c);
    }
}

TEST(FolderIndexHiding, TheProgramsOwnFilesAreNeverListedInItsFolder)
{
    TempFolder start;
    TempFolder other;
    for (const TempFolder* folder : {&start, &other}) {
        for (const char* name : {"log.txt", "log.nes", "game.nes"}) writeBytes(*folder / name, "");
        std::filesystem::create_directory(*folder / "log");
    }
    FolderIndex index;
    index.hideNames(start.path(), {"log.txt", "log"});
    // The start folder reached by another spelling of its path is still the start folder.
    const std::string startDir = (start.path() / "." / "").string();
    EXPECT_EQ(index.filesWithBaseName(startDir, "log"), std::vector<std::string>{"log.nes"});
    EXPECT_EQ(index.entries(startDir).size(), 2u);
    EXPECT_EQ(index.filesWithBaseName(other.path().string(), "log"), (std::vector<std::string>{"log.nes", "log.txt"}));
    EXPECT_EQ(index.entries(other.path().string()).size(), 4u);
}

}  // namespace
}  // namespace bq
