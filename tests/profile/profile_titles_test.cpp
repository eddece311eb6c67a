/*
 * Checks the lists built from a folder of profile files: profileTitles turns file names into
 * sorted titles, and findItemWithPrefix searches such a list by its first letters, as typing in a
 * list box does.
 */
#include "profile/profile_titles.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace bq {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;
using test::writeBytes;

// Only the last extension goes, so "a.b.ini" becomes "a.b" and ".ini" becomes an empty title.
// Folders and the FIFO are left out even though their names end in ".ini".
TEST(ProfileTitles, FilesOfAnyExtensionWithoutTheLastInNameOrder)
{
    TempFolder folder;
    for (const char* name : {"plain", "notes.txt", "a.b.ini", ".ini", "Zed.ini", "日本.ini"})
        writeBytes(folder / name, "x");
    fs::create_directory(folder / "sub.ini");
    fs::create_directory(folder / "sub");
    ASSERT_EQ(::mkfifo((folder / "pipe.ini").c_str(), 0600), 0);
    // Byte order: "." and upper case before lower case, UTF-8 last.
    EXPECT_EQ(profileTitles(folder.path()), (std::vector<std::string>{"", "Zed", "a.b", "notes", "plain", "日本"}));
}

TEST(ProfileTitles, MissingFolderHasNone)
{
    TempFolder folder;
    EXPECT_TRUE(profileTitles(folder / "missing").empty());
    // A path that names a file gives an empty list too, not an error.
    writeBytes(folder / "file", "x");
    EXPECT_TRUE(profileTitles(folder / "file").empty());
}

TEST(FindItemWithPrefix, FindsTheFirstMatchAfterThePositionWrappingRound)
{
    struct Case {
        std::vector<std::string> items;
        std::string prefix;
        int after;
        int expected;
    };
    // The search starts at after + 1 and wraps: from 2 in a three-item list it goes on at 0. Case
    // is ignored beyond ASCII as well, an empty prefix matches any item, and -1 means no match.
    const std::vector<Case> cases = {
        {{"abc", "ab"}, "ab", -1, 0},
        {{"English", "Eng"}, "Eng", -1, 0},
        {{"English", "Japanese"}, "jAP", -1, 1},
        {{"ENGLISH"}, "eng", -1, 0},
        {{"Émile", "Ölmann"}, "öL", -1, 1},
        {{"Q:", "R:"}, "", 0, 1},
        {{"Q:", "R:"}, "q", 0, 0},
        {{"Q:", "R:"}, "", 1, 0},
        {{"a1", "b", "a2"}, "A", 0, 2},
        {{"a1", "b", "a2"}, "a", 2, 0},
        {{"a1", "b", "a2"}, "b", 1, 1},  // the item at after itself is tried last
        {{"Q:", "R:"}, "", 5, 0},        // past the end: from the first item
        {{"Q:", "R:"}, "s", -1, -1},
        {{"ab"}, "abc", -1, -1},
        {{}, "", -1, -1},
        {{}, "a", 0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(findItemWithPrefix(c.items, c.prefix, c.after), c.expected)
            << '"' << c.prefix << "\" after " << c.after << " in " << ::testing::PrintToString(c.items);
    }
}

}  // namespace
}  // namespace bq
