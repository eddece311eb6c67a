/*
 * Pins the text format under ProfileFile: a header line, then "[section]" lines and "key=value"
 * lines, CP932 on disk and UTF-8 in the table. The fixture keeps one table for the whole test, so
 * repeated loads show what is added, replaced or left alone. Raw bytes are compared wherever a
 * round trip alone would hide a mistake made both ways. The tests cover header matching, line
 * splitting, the order of saved lines, overlaying files, and the difference between value and
 * entry.
 */
#include "profile/profile_file.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bq {
namespace {

using test::readBytes;
using test::TempFolder;
using test::writeBytes;

// The header holds Japanese so that it is compared after conversion, not as UTF-8 bytes.
const std::string kHeader = "[Test 設定 Ver1]";
// The same header as kHeader, as it stands on disk: 設 is 90 DD and 定 is 92 E8.
const std::string kHeaderBytes = "[Test \x90\xDD\x92\xE8 Ver1]";

// profile_ is not reset between loadBytes calls within a test; the refusal and overlay tests rely
// on that.
class ProfileFileTest : public ::testing::Test {
protected:
    // Loads the bytes into the table, which may already hold entries.
    bool loadBytes(const std::string& bytes)
    {
        // Each call overwrites the same file, so only the table carries anything over from an
        // earlier load.
        writeBytes(folder_ / "file.ini", bytes);
        return profile_.load(folder_ / "file.ini");
    }

    TempFolder folder_;
    ProfileFile profile_{kHeader};
};

// The first line must match the header exactly after conversion, with nothing before or after it.
// The UTF-8 case fails because its bytes are read as CP932.
TEST_F(ProfileFileTest, FileWithoutTheExactHeaderIsRefusedAndAddsNothing)
{
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"trailing space", kHeaderBytes + " \r\n[S]\r\nk=v\r\n"},
        {"byte-order mark", "\xEF\xBB\xBF" + kHeaderBytes + "\r\n[S]\r\nk=v\r\n"},
        {"header written as UTF-8", kHeader + "\r\n[S]\r\nk=v\r\n"},
        {"other version", "[Test \x90\xDD\x92\xE8 Ver2]\r\n[S]\r\nk=v\r\n"},
        {"header on the second line", "\r\n" + kHeaderBytes + "\r\n[S]\r\nk=v\r\n"},
        {"empty file", ""},
    };
    // With an entry already in place, a refused load is caught whether it adds entries or clears
    // the table.
    profile_.entry("S", "k") = "before";
    const ProfileFile::SectionMap before = profile_.sections();
    for (const Case& c : cases) {
        EXPECT_FALSE(loadBytes(c.bytes)) << c.what;
        EXPECT_EQ(profile_.sections(), before) << c.what;
    }
    EXPECT_FALSE(profile_.load(folder_ / "missing.ini"));
    EXPECT_EQ(profile_.sections(), before);
}

// The header may be the entire file; the load then succeeds and adds no section.
TEST_F(ProfileFileTest, HeaderAloneWithoutLineEndIsAccepted)
{
    EXPECT_TRUE(loadBytes(kHeaderBytes));
    EXPECT_TRUE(profile_.sections().empty());
}

TEST_F(ProfileFileTest, LinesAreSplitAsWrittenWithoutTrimming)
{
    // A line splits at its first "=", so "two=x=y" gives the value "x=y" until the second [S]
    // replaces it. Lines that are neither a section nor hold "=" are skipped. A bare LF ends a
    // line too, and the last line counts without any line end.
    ASSERT_TRUE(loadBytes(kHeaderBytes + "\r\n"
                                         "top=level\r\n"
                                         "[S]\r\n"
                                         " a = b \r\n"
                                         "two=x=y\r\n"
                                         "no equals sign\r\n"
                                         "\r\n"
                                         "[Sec] \r\n"  // not a section line: the next key stays in S
                                         "after=space\n"
                                         "[\x83\x5D\r\n"  // "[ゾ": its last byte is "]" but its last character is not
                                         "trail=byte\r\n"
                                         "[a=b]\r\n"
                                         "k=\r\n"
                                         "=empty key\r\n"
                                         "[ S ]\r\n"
                                         "\x83\x5C=\x95\x5C\r\n"  // ソ=表: trail bytes 0x5C survive
                                         "[]\r\n"
                                         "top=again\r\n"
                                         "[S]\r\n"
                                         "two=replaced"));
    // "top" appears once under the empty section: it is set before any section line, then replaced
    // after "[]" leads back there. "[a=b]" is a section despite its "=", and " S " stays apart
    // from "S" because blanks are kept.
    const ProfileFile::SectionMap expected = {
        {"", {{"top", "again"}}},
        {"S", {{" a ", " b "}, {"two", "replaced"}, {"after", "space"}, {"trail", "byte"}}},
        {"a=b", {{"k", ""}, {"", "empty key"}}},
        {" S ", {{"ソ", "表"}}},
    };
    EXPECT_EQ(profile_.sections(), expected);
}

TEST_F(ProfileFileTest, SavedBytesAreSortedCp932WithCrLf)
{
    // Touched out of order; "ｱ" comes before "漾" in CP932 but after it in UTF-8.
    profile_.entry("EditBox", "漾") = "日本";
    // In CP932 this key is the single byte B1 and the other starts with E0; in UTF-8 they start
    // with EF and E6. Sorting the table's own strings would therefore swap the two lines.
    profile_.entry("EditBox", "ｱ") = "値";
    profile_.entry("CheckBox", "2") = "two";
    profile_.entry("CheckBox", "10") = "ten";
    // Calling entry is enough to create the key, so it is saved with an empty value.
    profile_.entry("ListBox", "never assigned");
    // The empty section sorts first and is written with its own "[]" line, so its keys cannot run
    // into another section.
    profile_.entry("", "top") = "a=b";
    ASSERT_TRUE(profile_.save(folder_ / "out.ini"));
    EXPECT_EQ(readBytes(folder_ / "out.ini"), kHeaderBytes +
                                                  "\r\n"
                                                  "[]\r\n"
                                                  "top=a=b\r\n"
                                                  "[CheckBox]\r\n"
                                                  "10=ten\r\n"
                                                  "2=two\r\n"
                                                  "[EditBox]\r\n"
                                                  "\xB1=\x92\x6C\r\n"
                                                  "\xE0\x40=\x93\xFA\x96\x7B\r\n"
                                                  "[ListBox]\r\n"
                                                  "never assigned=\r\n");
}

TEST_F(ProfileFileTest, SaveReplacesALongerFileWhole)
{
    // Far longer than the new content, so an overwrite without truncation would leave a tail of
    // "x".
    writeBytes(folder_ / "out.ini", std::string(4096, 'x'));
    profile_.entry("S", "k") = "v";
    ASSERT_TRUE(profile_.save(folder_ / "out.ini"));
    EXPECT_EQ(readBytes(folder_ / "out.ini"), kHeaderBytes + "\r\n[S]\r\nk=v\r\n");
}

// save does not create folders; savePreset, by contrast, makes the folder it needs.
TEST_F(ProfileFileTest, SaveIntoAMissingFolderFails)
{
    profile_.entry("S", "k") = "v";
    EXPECT_FALSE(profile_.save(folder_ / "missing" / "out.ini"));
}

TEST_F(ProfileFileTest, SaveThenLoadGivesTheSameTable)
{
    // The values are ones a careless reader would damage: outer blanks, a second "=", an empty
    // key, an empty value, and a value in brackets. ソ and 表 also end in byte 5C, the backslash, in
    // CP932.
    profile_.entry("", "before sections") = " spaced ";
    profile_.entry("General", "Path") = "C:\\ソフト\\表=1";
    profile_.entry("General", "") = "empty key";
    profile_.entry("General", "empty value");
    profile_.entry("日本", "値") = "[not a section]";
    ASSERT_TRUE(profile_.save(folder_ / "out.ini"));

    // A separate table with the same header, so that every entry compared must have come from the
    // file.
    ProfileFile reloaded(kHeader);
    ASSERT_TRUE(reloaded.load(folder_ / "out.ini"));
    EXPECT_EQ(reloaded.sections(), profile_.sections());
}

// value returns an empty string for a missing key or section and leaves the table as it was. entry
// adds the missing key.
TEST_F(ProfileFileTest, ValueReadsWithoutAddingAndEntryCreatesEmpty)
{
    profile_.entry("S", "k") = "v";
    const ProfileFile::SectionMap before = profile_.sections();
    EXPECT_EQ(profile_.value("S", "k"), "v");
    EXPECT_EQ(profile_.value("S", "missing"), "");
    EXPECT_EQ(profile_.value("Missing", "k"), "");
    EXPECT_EQ(profile_.sections(), before);

    EXPECT_EQ(profile_.entry("New", "key"), "");
    // entry gives access to the stored string itself, so appending to its result changes the
    // table.
    profile_.entry("New", "key") += "written";
    EXPECT_EQ(profile_.value("New", "key"), "written");
    EXPECT_EQ(profile_.value("S", "k"), "v");
}

TEST_F(ProfileFileTest, SecondFileOverlaysTheFirst)
{
    ASSERT_TRUE(loadBytes(kHeaderBytes + "\r\n[S]\r\na=1\r\nb=2\r\n[Only first]\r\nx=y\r\n"));
    // b goes from 2 to 3 and T is added, while a and the section found only in the first file
    // stay.
    ASSERT_TRUE(loadBytes(kHeaderBytes + "\r\n[S]\r\nb=3\r\n[T]\r\nc=4\r\n"));
    const ProfileFile::SectionMap expected = {
        {"S", {{"a", "1"}, {"b", "3"}}},
        {"Only first", {{"x", "y"}}},
        {"T", {{"c", "4"}}},
    };
    EXPECT_EQ(profile_.sections(), expected);
}

TEST_F(ProfileFileTest, HeaderSetLaterIsTheOneLoadedAndSaved)
{
    writeBytes(folder_ / "in.ini", kHeaderBytes + "\r\nk=v\r\n");
    ProfileFile profile;
    // Without a header set, the file's first line does not match and the load is refused.
    EXPECT_FALSE(profile.load(folder_ / "in.ini"));
    profile.setHeader(kHeader);
    ASSERT_TRUE(profile.load(folder_ / "in.ini"));
    EXPECT_EQ(profile.value("", "k"), "v");
    ASSERT_TRUE(profile.save(folder_ / "out.ini"));
    // The key stood before any section in the input, so it is saved under an explicit "[]".
    EXPECT_EQ(readBytes(folder_ / "out.ini"), kHeaderBytes + "\r\n[]\r\nk=v\r\n");
}

}  // namespace
}  // namespace bq
