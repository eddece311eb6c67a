#include "naming/name_template.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace bq {
namespace {

using test::TempFolder;
using test::writeBytes;

NameTemplate plain(const char* pattern)
{
    NameTemplate t;
    t.pattern = pattern;
    return t;
}

struct Case {
    const char* pattern;
    TitleRecord record;
    const char* expected;
};

TitleRecord titled(const char* title, const char* date = "")
{
    TitleRecord r;
    r.title = title;
    r.releaseDate = date;
    return r;
}

TEST(ExpandTemplate, Examples)
{
    TitleRecord full{"SLPS01234", "Foo", "L", "S", "P", "G", "040708", "PS2", "R"};
    TitleRecord titleWithL = titled("a%lb");
    titleWithL.columnL = "L";
    TitleRecord separators = titled("");
    separators.columnL = "a/b\\c";
    TitleRecord soColumn = titled("");
    soColumn.columnL = "ソ";
    const Case cases[] = {
        {"%n [%i]", full, "Foo [SLPS01234]"},
        {"%i|%n|%l|%s|%p|%g|%d|%m|%r", full, "SLPS01234|Foo|L|S|P|G|040708|PS2|R"},
        {"%D-%n", titled("T", "040708"), "04-07-08T"},
        {"%D-%n", titled("T", "20040708"), "2004-07-08T"},
        {"%D/", titled("T", "040708"), "040708"},
        {"x%D", titled("T", "040708"), "x040708"},
        {"%D %n", titled("T", "040708"), "04 07 08T"},
        {"%Dn", titled("T", "040708"), "04n07n08"},
        {"%D-", titled("T", "2004"), "2004"},
        {"%D-", titled("T", ""), ""},
        {"%D年", titled("T", "040708"), "04年07年08"},  // a multi-byte separator is one character
        {"%D\\", titled("T", "040708"), "04＼07＼08"},  // the separator lands in the value
        {"%d", titled("T", "2004/07/08"), "2004／07／08"},
        {"%n", titled("%n"), "%n"},  // never searched by its own pass
        {"%n", titleWithL, "aLb"},   // but by the later ones
        {"100%%i", full, "100%SLPS01234"},
        {"%x %I %N", full, "%x %I %N"},
        {"%l", separators, "a／b＼c"},
        {"/\\%l", separators, "/\\a／b＼c"},  // the pattern's own text is untouched
        {"%l", soColumn, "ソ"},
        {"%n%l", TitleRecord{}, ""},
        {"%n", titled("a/b"), "a／b"},
        {"%n", titled("a\\b"), "a＼b"},
        {"%e", full, ""},  // no base path
    };
    for (const Case& c : cases) EXPECT_EQ(expandTemplate(c.record, plain(c.pattern), ""), c.expected) << c.pattern;
}

TEST(ExpandTemplate, TitleGoesThroughWidthConversion)
{
    TitleRecord record = titled("ﾄﾞﾗｺﾞﾝｸｴｽﾄ５");
    record.columnL = "SFC";
    EXPECT_EQ(expandTemplate(record, listTemplate(), ""), "ドラゴンクエスト5 (SFC)");
}

TEST(ExpandTemplate, ExtensionsComeFromTheImagesFolderInListingOrder)
{
    TempFolder folder;
    for (const char* name :
         {"game.cue", "game.bin", "GAME.Iso", "game.old.iso", "gamex.bin", "game", "game*.x", "other.bin"}) {
        writeBytes(folder / name, "");
    }
    std::filesystem::create_directory(folder / "game.dir");
    const std::string basePath = (folder / "game").string();
    // game.old.iso is a file of the set "game.old"; the extensions keep their own case.
    EXPECT_EQ(extensionList(basePath), "Iso+bin+cue");
    EXPECT_EQ(expandTemplate(titled("T"), plain("%n.%e"), basePath), "T.Iso+bin+cue");
    EXPECT_EQ(extensionList((folder / "game*").string()), "x");  // a star in a name is no wildcard
    EXPECT_EQ(extensionList((folder / "missing" / "game").string()), "");
    EXPECT_EQ(extensionList((folder / "none").string()), "");
}

TEST(FormatDate, SeparatorsAndLengths)
{
    EXPECT_EQ(formatDate("040708", "."), "04.07.08");
    EXPECT_EQ(formatDate("20040708", "-"), "2004-07-08");
    EXPECT_EQ(formatDate("20040708", "/"), "20040708");
    EXPECT_EQ(formatDate("2004", "-"), "2004");
    EXPECT_EQ(formatDate("", "-"), "");
}

}  // namespace
}  // namespace bq
