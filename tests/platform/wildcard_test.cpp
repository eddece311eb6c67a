#include "platform/folder_index.h"
#include "platform/wildcard.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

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
