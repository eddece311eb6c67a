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

namespace bq {
namespace {

// A placeholder the expansion does not know stays in every name as it is; the check finds it
// before any name is made. The expansion itself is the oracle: with every column a digit string,
// a template the check accepts leaves no "%" before a letter, one it refuses leaves its placeholder.
TEST(CheckTemplate, FindsWhatTheExpansionWouldLeaveInTheNames)
{
    struct Row {
        const char* pattern;
        TemplateProblem problem;
        const char* placeholder;
    };
    const Row rows[] = {
        {"%n", TemplateProblem::None, ""},
        {"%i %n %l %s %p %g %r %d %m %e", TemplateProblem::None, ""},
        {"%n (%D-)", TemplateProblem::None, ""},
        {"%n %D", TemplateProblem::None, ""},             // %D at the very end: the date as stored
        {"%D%q", TemplateProblem::None, ""},              // "%" is %D's separator, "q" plain text
        {"%Dq%n", TemplateProblem::None, ""},             // "q" is the separator
        {"%D\xE3\x83\xBB%n", TemplateProblem::None, ""},  // a separator of several bytes
        {"100%", TemplateProblem::None, ""},
        {"%% %n", TemplateProblem::None, ""},
        {"%%i", TemplateProblem::None, ""},
        {"% %1 %\xE3\x81\x82", TemplateProblem::None, ""},
        {"", TemplateProblem::Empty, ""},
        {"%q %", TemplateProblem::UnknownPlaceholder, "%q"},
        {"%n %N", TemplateProblem::UnknownPlaceholder, "%N"},
        {"%%q", TemplateProblem::UnknownPlaceholder, "%q"},
        {"%i%x%n", TemplateProblem::UnknownPlaceholder, "%x"},
    };
    TitleRecord record{"123", "456", "7", "8", "9", "10", "040708", "11", "12"};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.pattern);
        const TemplateCheck check = checkTemplate(row.pattern);
        EXPECT_EQ(check.problem, row.problem);
        EXPECT_EQ(check.placeholder, row.placeholder);
        if (row.problem == TemplateProblem::Empty) continue;
        const std::string name = expandTemplate(record, plain(row.pattern), "");
        bool leftPlaceholder = false;
        for (size_t at = name.find('%'); at != std::string::npos && at + 1 < name.size(); at = name.find('%', at + 1)) {
            const char next = name[at + 1];
            leftPlaceholder = leftPlaceholder || (next >= 'A' && next <= 'Z') || (next >= 'a' && next <= 'z');
        }
        EXPECT_EQ(leftPlaceholder, row.problem == TemplateProblem::UnknownPlaceholder) << name;
        if (*row.placeholder) {
            EXPECT_NE(name.find(row.placeholder), std::string::npos) << name;
        }
    }
}

}  // namespace
}  // namespace bq
