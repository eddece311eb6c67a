/*
 * Pins how presets are saved, loaded and deleted as .ini files in the "preset" folder below a
 * start directory. Saved files are compared byte for byte with CP932 literals, and files written
 * by hand go through loadPreset, so a mistake shared by saving and loading still shows. The
 * fixture gives each test a temporary folder and a StartDirectory on it. Later tests cover names:
 * those refused without touching the disk, those usable for a new preset, and what deletePreset
 * may remove.
 */
#include "profile/preset_file.h"
#include "profile/profile_titles.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace bq {

// Readable failures instead of the object's bytes.
void PrintTo(const PresetValues& values, std::ostream* out)
{
    *out << "{folder \"" << values.folder << "\", template \"" << values.nameTemplate << "\", checks";
    // An absent value prints as "-", which keeps it apart from a stored 0 or -1 in a failure
    // message.
    for (const auto& check : values.checks) *out << ' ' << (check ? std::to_string(*check) : "-");
    *out << ", machine " << (values.machineIndex ? std::to_string(*values.machineIndex) : "-") << '}';
}

namespace {

namespace fs = std::filesystem;
using test::readBytes;
using test::TempFolder;
using test::writeBytes;

// "[Barrowquint プリセットファイル Ver2]" in CP932.
const std::string kHeaderBytes =
    "[Barrowquint \x83v\x83\x8A\x83Z\x83"
    "b\x83g\x83t\x83@\x83"
    "C\x83\x8B Ver2]";

// Every name below the folder, relative to it.
std::vector<std::string> allNames(const fs::path& folder)
{
    // Folders are listed as well as files, so a stray folder also shows when two listings are
    // compared.
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(entry.path().lexically_relative(folder).string());
    // Directory iteration has no defined order; without the sort, two listings of an unchanged
    // folder could differ.
    std::sort(names.begin(), names.end());
    return names;
}

// The preset folder is not made up front, because some tests need it missing or replaced by a
// file. Tests that write files themselves call makePresetFolder first; those that go through
// savePreset leave it to that call.
class PresetFileTest : public ::testing::Test {
protected:
    // A preset folder the test writes its own files into.
    void makePresetFolder() { fs::create_directory(folder_ / "preset"); }

    // Must stay declared before start_: members are initialised in declaration order, and start_
    // takes its path from here.
    TempFolder folder_;
    StartDirectory start_{folder_.path()};
};

// The expected text is spelled out in full because the order matters too: keys are sorted as text,
// so 10 and 11 stand between 1 and 2.
TEST_F(PresetFileTest, SavedBytesAreTheKnownCp932Layout)
{
    PresetValues values;
    values.folder = "/ゲーム/roms";
    values.nameTemplate = "日本語 %n";
    // Box 4 is the absent one and must come out as "4=0", the same as the boxes that really hold
    // 0. machineIndex and playlists stay unset, which gives "MACHINE=-1" and no thirteenth box
    // line.
    values.checks = {1, 0, 1, 1, std::nullopt, 0, 1, 0, 0, 1, 1, 0};
    ASSERT_TRUE(savePreset(start_, "ソフト表", values));
    // An absent check is written as 0, an absent machine as -1.
    EXPECT_EQ(readBytes(folder_ / "preset" / "ソフト表.ini"), kHeaderBytes +
                                                                  "\r\n"
                                                                  "[CheckBox]\r\n"
                                                                  "0=1\r\n"
                                                                  "1=0\r\n"
                                                                  "10=1\r\n"
                                                                  "11=0\r\n"
                                                                  "2=1\r\n"
                                                                  "3=1\r\n"
                                                                  "4=0\r\n"
                                                                  "5=0\r\n"
                                                                  "6=1\r\n"
                                                                  "7=0\r\n"
                                                                  "8=0\r\n"
                                                                  "9=1\r\n"
                                                                  "[EditBox]\r\n"
                                                                  "0=/\x83Q\x81[\x83\x80/roms\r\n"
                                                                  "1=\x93\xFA\x96\x7B\x8C\xEA %n\r\n"
                                                                  "[ListBox]\r\n"
                                                                  "MACHINE=-1\r\n");
}

// All twelve checks and the machine are set, since an absent check is saved as 0 and would load
// back as 0, which breaks the comparison of whole values.
TEST_F(PresetFileTest, SavedPresetLoadsBackWhole)
{
    PresetValues values;
    values.folder = "/mnt/ソフト表";
    values.nameTemplate = "[%i] 日本語";
    // Neighbours differ, and boxes 10 and 11 differ from 1, so that a key mixed up with another shows.
    values.checks = {0, 1, 1, 0, 1, 0, 0, 0, 1, 1, 0, 1};
    values.machineIndex = 7;
    ASSERT_TRUE(savePreset(start_, "日本", values));
    EXPECT_EQ(loadPreset(start_, "日本"), values);
    // The playlist box, after the twelve, only where it is checked.
    values.playlists = 1;
    // Saves under the same name again, so this also needs the earlier file to be replaced.
    ASSERT_TRUE(savePreset(start_, "日本", values));
    EXPECT_EQ(loadPreset(start_, "日本"), values);
    values.playlists.reset();

    // -1 loads as a real -1, not as absent. A preset saved without a machine therefore comes back
    // with -1.
    values.machineIndex = -1;
    ASSERT_TRUE(savePreset(start_, "日本", values));
    EXPECT_EQ(loadPreset(start_, "日本").machineIndex, -1);
}

// The whole value must be one decimal integer with at most a leading minus. "1x" is not read as 1,
// blanks are not skipped, "+1" is refused, and 99999999999 does not fit a 32-bit int.
TEST_F(PresetFileTest, ValuesThatAreNotWholeDecimalIntegersLoadAsAbsent)
{
    struct Case {
        const char* value;
        std::optional<int> expected;
    };
    const std::vector<Case> cases = {
        {"1", 1},
        {"0", 0},
        {"-1", -1},
        {"1x", std::nullopt},
        {"", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"+1", std::nullopt},
        {"x", std::nullopt},
        {"99999999999", std::nullopt},
    };
    // The files below are written without savePreset, which would otherwise make the folder.
    makePresetFolder();
    for (const Case& c : cases) {
        // The same value in the first box, the last box and the machine; the other boxes are missing.
        writeBytes(folder_ / "preset" / "p.ini", kHeaderBytes + "\r\n[CheckBox]\r\n0=" + c.value + "\r\n11=" + c.value +
                                                     "\r\n[ListBox]\r\nMACHINE=" + c.value + "\r\n");
        const PresetValues loaded = loadPreset(start_, "p");
        EXPECT_EQ(loaded.checks[0], c.expected) << '"' << c.value << '"';
        EXPECT_EQ(loaded.checks[11], c.expected) << '"' << c.value << '"';
        EXPECT_EQ(loaded.machineIndex, c.expected) << '"' << c.value << '"';
        // Boxes 1 to 10 have no key in the file. Key 11 must not be taken for box 1, nor key 0 for
        // box 10.
        for (size_t i = 1; i < 11; ++i) EXPECT_EQ(loaded.checks[i], std::nullopt) << i;
    }
}

TEST_F(PresetFileTest, MissingFileOrAnotherHeaderLoadsAsNothing)
{
    // The three files share this body, so the header alone decides whether its values are loaded.
    const std::string body = "\r\n[CheckBox]\r\n0=1\r\n[EditBox]\r\n0=folder\r\n[ListBox]\r\nMACHINE=2\r\n";
    makePresetFolder();
    // "[Barrowquint 設定ファイル Ver3]" and an older preset version.
    writeBytes(folder_ / "preset" / "settings.ini",
               "[Barrowquint \x90\xDD\x92\xE8\x83t\x83@\x83"
               "C\x83\x8B Ver3]" +
                   body);
    // The literals are broken before "b" and "C" because a hex escape takes in every hex digit
    // that follows: "\x83b" would be read as one escape.
    writeBytes(folder_ / "preset" / "old.ini",
               "[Barrowquint \x83v\x83\x8A\x83Z\x83"
               "b\x83g\x83t\x83@\x83"
               "C\x83\x8B Ver1]" +
                   body);
    writeBytes(folder_ / "preset" / "good.ini", kHeaderBytes + body);
    // Shows that the body does load under the right header; without this the empty results below
    // would prove nothing.
    ASSERT_EQ(loadPreset(start_, "good").machineIndex, 2);
    EXPECT_EQ(loadPreset(start_, "settings"), PresetValues{});
    EXPECT_EQ(loadPreset(start_, "old"), PresetValues{});
    EXPECT_EQ(loadPreset(start_, "missing"), PresetValues{});
}

TEST_F(PresetFileTest, SavingMakesTheMissingPresetFolder)
{
    // Asking for the path must not create the folder.
    ASSERT_FALSE(fs::exists(presetFolder(start_)));
    EXPECT_EQ(presetFolder(start_), folder_ / "preset");
    ASSERT_TRUE(savePreset(start_, "first", {}));
    EXPECT_TRUE(fs::is_regular_file(folder_ / "preset" / "first.ini"));
}

// A plain file occupies the name the folder needs. Saving must report failure and leave that
// file's content as it was.
TEST_F(PresetFileTest, SaveFailsWhenThePresetFolderIsAFile)
{
    writeBytes(folder_ / "preset", "not a folder");
    EXPECT_FALSE(savePreset(start_, "p", {}));
    EXPECT_EQ(readBytes(folder_ / "preset"), "not a folder");
}

// save, load and delete accept an empty name, although isUsablePresetName refuses it for a new
// preset. Such a file stays listed, under an empty title, and can still be deleted.
TEST_F(PresetFileTest, EmptyNameIsThePresetFileNamedDotIni)
{
    PresetValues values;
    values.folder = "f";
    // Everything saved with a fallback number is set, so that the loaded preset can equal this
    // one.
    values.checks.fill(1);
    values.machineIndex = 0;
    ASSERT_TRUE(savePreset(start_, "", values));
    EXPECT_TRUE(fs::is_regular_file(folder_ / "preset" / ".ini"));
    EXPECT_EQ(profileTitles(presetFolder(start_)), std::vector<std::string>{""});
    EXPECT_EQ(loadPreset(start_, ""), values);
    EXPECT_TRUE(deletePreset(start_, ""));
    EXPECT_FALSE(fs::exists(folder_ / "preset" / ".ini"));
}

TEST(PresetNames, NamesThatCannotBeFileNamesTouchNothing)
{
    // The start folder lies one level down, so that a name climbing out of the preset folder still
    // lands inside this temporary folder, where the listing sees it.
    TempFolder outer;
    fs::create_directories(outer / "start" / "preset" / "sub");
    // What a name would reach if it were taken as a path: outside the preset folder, into a
    // subfolder, or cut at the NUL byte.
    writeBytes(outer / "start" / "x.ini", "keep");
    writeBytes(outer / "start" / "preset" / "sub" / "x.ini", "keep");
    // "a\0b" with ".ini" added would end at the NUL byte when passed as a C string, and so would
    // reach this file without an extension.
    writeBytes(outer / "start" / "preset" / "a", "keep");
    writeBytes(outer / "start" / "preset" / "a.ini", "keep");
    const std::vector<std::string> before = allNames(outer.path());
    const StartDirectory start(outer / "start");
    PresetValues values;
    values.folder = "written";
    // The explicit lengths keep the NUL byte and what follows it; built from the bare literal,
    // both strings would be just "a".
    const std::vector<std::string> names = {"../x", "sub/x", "/x", "x/", std::string("a\0b", 3), std::string("a\0", 2)};
    for (const std::string& name : names) {
        EXPECT_FALSE(savePreset(start, name, values)) << name;
        EXPECT_FALSE(deletePreset(start, name)) << name;
        EXPECT_EQ(loadPreset(start, name), PresetValues{}) << name;
    }
    // The listing catches files added or removed, the contents below catch a file overwritten in
    // place.
    EXPECT_EQ(allNames(outer.path()), before);
    for (const char* kept : {"start/x.ini", "start/preset/sub/x.ini", "start/preset/a", "start/preset/a.ini"})
        EXPECT_EQ(readBytes(outer / kept), "keep") << kept;
}

TEST(PresetNames, RefusedNameMakesNoPresetFolder)
{
    TempFolder folder;
    // The name has to be refused before the folder is made, or a failed save would leave an empty
    // "preset" behind.
    EXPECT_FALSE(savePreset(StartDirectory(folder.path()), "a/b", {}));
    EXPECT_TRUE(fs::is_empty(folder.path()));
}

// The names the window takes for a new preset: each makes one file of its own in the folder.
TEST(PresetNames, UsableNamesForANewPreset)
{
    // The length limit leaves room for ".ini": 251 + 4 = 255 bytes, the longest file name common
    // file systems accept, while 252 gives 256. Blank names and names with control characters,
    // 0x7F included, are refused too.
    const struct {
        std::string name;
        bool usable;
    } cases[] = {
        {"GBA", true},
        {"日本 ソフト", true},
        {".hidden", true},
        {std::string(251, 'a'), true},
        {"", false},
        {"   ", false},
        {"\t", false},
        {".", false},
        {"..", false},
        {"a/b", false},
        {std::string("a\0b", 3), false},
        {"line\nbreak", false},
        {"del\x7f", false},
        {std::string(252, 'a'), false},
    };
    for (const auto& [name, usable] : cases) EXPECT_EQ(isUsablePresetName(name), usable) << '"' << name << '"';
}

TEST_F(PresetFileTest, DeleteRemovesOnlyAnExistingPresetFile)
{
    ASSERT_TRUE(savePreset(start_, "p", {}));
    ASSERT_TRUE(savePreset(start_, "q", {}));
    EXPECT_TRUE(deletePreset(start_, "p"));
    EXPECT_FALSE(fs::exists(folder_ / "preset" / "p.ini"));
    EXPECT_TRUE(fs::exists(folder_ / "preset" / "q.ini"));
    // The file is gone after the first call, so a repeated delete reports false, as for a name
    // never saved.
    EXPECT_FALSE(deletePreset(start_, "p"));
    EXPECT_FALSE(deletePreset(start_, "never saved"));

    // A folder named like a preset is not one.
    fs::create_directory(folder_ / "preset" / "dir.ini");
    // The folder is empty, so a bare std::filesystem::remove would delete it; the kind of entry
    // has to be checked first.
    EXPECT_FALSE(deletePreset(start_, "dir"));
    EXPECT_TRUE(fs::is_directory(folder_ / "preset" / "dir.ini"));
}

}  // namespace
}  // namespace bq
