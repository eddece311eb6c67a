/*
 * Checks the listing of real temporary folders, then the matching and comparing of names, which
 * works on plain strings and touches no disk.
 */
#include "platform/folder_listing.h"
#include "platform/wildcard.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace bq {
namespace {

using test::TempFolder;
using test::writeBytes;

TEST(FolderListing, NamesInByteOrderWithFoldersMarked)
{
    TempFolder folder;
    for (const char* name : {"game.cue", "B.bin", "game.bin", "a", "ソフト", "game"}) writeBytes(folder / name, "");
    std::filesystem::create_directory(folder / "sub");
    std::filesystem::create_directory_symlink(folder / "sub", folder / "link");
    const auto entries = listFolder(folder.path());
    ASSERT_TRUE(entries);
    std::vector<std::string> names;
    for (const FolderEntry& e : *entries) {
        // The slash folds the folder mark into the name, so one comparison checks names, marks and
        // order. The link to "sub" must count as a folder too.
        names.push_back(e.name + (e.isFolder ? "/" : ""));
    }
    // In byte order "B" (0x42) precedes "a" (0x61), "game" precedes the longer names it begins,
    // and the UTF-8 katakana follow all ASCII.
    EXPECT_EQ(names,
              (std::vector<std::string>{"B.bin", "a", "game", "game.bin", "game.cue", "link/", "sub/", "ソフト"}));
}

TEST(FolderListing, MissingFolderIsNone)
{
    TempFolder folder;
    EXPECT_FALSE(listFolder(folder / "missing"));
    writeBytes(folder / "file", "");
    EXPECT_FALSE(listFolder(folder / "file"));
    std::filesystem::create_directory(folder / "empty");
    // An empty folder gives a list without entries, which callers can tell from the missing result
    // above.
    EXPECT_TRUE(listFolder(folder / "empty")->empty());
}

TEST(Wildcard, MatchesWithoutRegardToCase)
{
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    };
    // Some rows need the matcher to try again: in "mississippi" the "si" at offset 3 is followed
    // by "s", so "*sip*" fits only from offset 6. A star may also stand for nothing, as in "game."
    // against "game.*".
    const Case cases[] = {
        {"GAME.BIN", "game.*", true},
        {"game.bin", "Game.*", true},
        {"game", "game.*", false},
        {"game.", "game.*", true},
        {"game.old.iso", "game.*", true},
        {"gamex.bin", "game.*", false},
        {"Ａｂｃ.iso", "ａＢＣ.*", true},  // full-width letters fold too
        {"ソフト.bin", "ソフト.*", true},
        {"abc", "*", true},
        {"", "*", true},
        {"", "", true},
        {"abc", "", false},
        {"abcabd", "*ab?", false},  // "?" is an ordinary character
        {"ab?", "*ab?", true},
        {"aXbXc", "a*b*c", true},
        {"aXbX", "a*b*c", false},
        {"mississippi", "*sip*", true},
        {"x.gba", "*.GBA", true},
    };
    for (const Case& c : cases) EXPECT_EQ(matchesWildcard(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

TEST(Wildcard, EqualityIgnoringCase)
{
    EXPECT_TRUE(equalsIgnoringCase("Game.CUE", "game.cue"));
    // A shared beginning is not enough; the names must also end together.
    EXPECT_FALSE(equalsIgnoringCase("game.cue", "game.cu"));
    EXPECT_FALSE(equalsIgnoringCase("ア", "ｱ"));  // width is not case
}

}  // namespace
}  // namespace bq
