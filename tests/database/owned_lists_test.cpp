#include "database/owned_lists.h"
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

TitleRecord record(const char* id, const char* title, const char* columnL = "")
{
    TitleRecord r;
    r.id = id;
    r.title = title;
    r.columnL = columnL;
    return r;
}

// CP932 text of lines with CR LF, built from explicit bytes where the text is Japanese.
const std::string kHeaderStart =
    "\x83\x66\x81\x5B\x83\x5E\x83\x78\x81\x5B\x83\x58\x93\x6F\x98\x5E\x90\x94:";  // データベース登録数:
const std::string kHeaderMiddle = "\x96\x7B \x8F\x8A\x8E\x9D\x90\x94:";           // 本 所持数:
const std::string kMissingMiddle = "\x96\x7B \x96\xA2\x8F\x8A\x8E\x9D\x90\x94:";  // 本 未所持数:
const std::string kHeaderEnd = "\x96\x7B";                                        // 本

std::string header(const std::string& registered, const std::string& held)
{
    return kHeaderStart + registered + kHeaderMiddle + held + kHeaderEnd + "\r\n";
}

std::string missingHeader(const std::string& registered, const std::string& missing)
{
    return kHeaderStart + registered + kMissingMiddle + missing + kHeaderEnd + "\r\n";
}

// The job decides how a title shows in the lists; this one shows title and column L.
std::string listName(const TitleRecord& record)
{
    return record.title + " (" + record.columnL + ")";
}

class OwnedLists : public ::testing::Test {
protected:
    TempFolder folder;
    StartDirectory start{folder.path()};
};

// Each header counts the lines listed under it, and the database's count is the lines of both
// lists: a title is one line of a list however many of its identifiers or database lines fall there.
TEST_F(OwnedLists, HeadersCountTheTitlesListed)
{
    struct Case {
        const char* name;
        std::vector<TitleRecord> records;
        OwnedIds owned;
        std::string ownedList;
        std::string missingList;
    };
    const std::vector<Case> cases = {
        // The title is owned under one and missing under the other.
        {"one line's two identifiers, one owned",
         {record("AAAJ", "Game", "X"), record("BBBJ", "Game", "X"), record("CCCJ", "Other")},
         {"AAAJ"},
         header("3", "1") + "Game (X)\r\n",
         missingHeader("3", "2") + "Game (X)\r\nOther ()\r\n"},
        {"an identifier on two lines, none owned",
         {record("AAAJ", "Game"), record("AAAJ", "Game again"), record("BBBJ", "Other")},
         {},
         header("2", "0"),
         missingHeader("2", "2") + "Game ()\r\nOther ()\r\n"},
        {"two identifiers listed alike, none owned",
         {record("AAAJ", "Game", "X"), record("BBBJ", "Game", "X")},
         {},
         header("1", "0"),
         missingHeader("1", "1") + "Game (X)\r\n"},
        {"identifiers owned that the database lacks",
         {record("AAAJ", "Game"), record("BBBJ", "Other")},
         {"AAAJ", "ZZZZ", "YYYY"},
         header("2", "1") + "Game ()\r\n",
         missingHeader("2", "1") + "Other ()\r\n"},
        {"every identifier owned",
         {record("AAAJ", "Game"), record("BBBJ", "Game"), record("CCCJ", "Other")},
         {"AAAJ", "BBBJ", "CCCJ"},
         header("2", "2") + "Game ()\r\nOther ()\r\n",
         missingHeader("2", "0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TitleDatabase database;
        for (const TitleRecord& r : c.records) database.add(r);
        EXPECT_TRUE(writeOwnedLists(start, c.owned, database, "GBA", listName).empty());
        EXPECT_EQ(readBytes(ownedListPath(start, "GBA")), c.ownedList);
        EXPECT_EQ(readBytes(missingListPath(start, "GBA")), c.missingList);
    }
}

TEST_F(OwnedLists, TheLogKeepsEveryOwnedIdentifier)
{
    TitleDatabase database;
    database.add(record("AAAJ", "Game"));
    EXPECT_TRUE(writeOwnedLists(start, {"CCCJ", "AAAJ", "ZZZZ"}, database, "GBA", listName).empty());
    EXPECT_EQ(readBytes(folder / "log" / "HaveIDGBA.dat"), "AAAJ\r\nCCCJ\r\nZZZZ\r\n");
}

TEST_F(OwnedLists, TitlesInCp932)
{
    TitleDatabase database;
    database.add(record("AAAJ", "ﾄﾞﾗｺﾞﾝｸｴｽﾄ５", "SFC"));
    const std::string kTitle = "\xC4\xDE\xD7\xBA\xDE\xDD\xB8\xB4\xBD\xC4\x82\x54";  // as the list names it
    writeOwnedLists(start, {}, database, "SNES", listName);
    EXPECT_EQ(readBytes(missingListPath(start, "SNES")), missingHeader("1", "1") + kTitle + " (SFC)\r\n");
}

TEST_F(OwnedLists, FilesThatCannotBeWrittenAreNamedAndTheOthersStillWritten)
{
    // A file named "log" stands where the log's folder should be.
    test::writeBytes(folder / "log", "not a folder");
    TitleDatabase database;
    database.add(record("AAAJ", "Game"));
    const auto failed = writeOwnedLists(start, {"AAAJ"}, database, "GBA", listName);
    EXPECT_EQ(failed, std::vector<std::filesystem::path>{ownedIdLogPath(start, "GBA")});
    EXPECT_EQ(readBytes(ownedListPath(start, "GBA")), header("1", "1") + "Game ()\r\n");
    EXPECT_EQ(readBytes(folder / "log"), "not a folder");
}

TEST_F(OwnedLists, ReadAddsTheLogsLinesAndAMissingLogNothing)
{
    OwnedIds owned{"KEEP"};
    readOwnedIds(start, "PS2", owned);
    EXPECT_EQ(owned, (OwnedIds{"KEEP"}));
    std::filesystem::create_directory(folder / "log");
    writeBytes(folder / "log" / "HaveIDPS2.dat", "SLPS01234\r\nSLPM65001\nSLPS01234\r\n");
    readOwnedIds(start, "PS2", owned);
    EXPECT_EQ(owned, (OwnedIds{"KEEP", "SLPM65001", "SLPS01234"}));
}

}  // namespace
}  // namespace bq
