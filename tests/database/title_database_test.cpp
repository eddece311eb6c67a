#include "database/title_database.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bq {
namespace {

using test::TempFolder;
using test::writeBytes;

// A CP932 file mixing CR LF and LF line ends, its last line without terminator.
const char kDatabase[] =
    ";comment ,PS2, is never a record\r\n"
    "SLPS01234 SLPS01235,Title,L,,,,20040708,PS2,,\r\n"
    "SLPM-65001,Split,,,,,,PS2,,\n"
    "SLUS00001,PS one,,,,,,PS,,\r\n"
    "SLES00001,PS2,,,,,,NGC,\r\n"  // title column is exactly PS2: taken
    ",No identifier,,,,,,PS2,,\r\n"
    "A,B\r\n"
    "EIGHT,columns,,,,,,PS2\r\n"  // no comma after the code: skipped
    "SLPS01234,Second,,,,,,PS2,,\r\n"
    "TWICE;TWICE,Same line,,,,,,PS2,,\r\n"
    "\r\n"
    "SLPS99999,\x83\x51\x81\x5b\x83\x80,,,,,,PS2,,\r\n"
    ";last comment";

TitleDatabase readFor(const std::string& content, std::string_view machine)
{
    TempFolder folder;
    writeBytes(folder / "db.txt", content);
    TitleDatabase database;
    EXPECT_TRUE(readDatabaseForMachine(folder / "db.txt", machine, database));
    return database;
}

TEST(TitleDatabaseRead, KeepsTheMachinesLinesAndSplitsIdentifiers)
{
    const TitleDatabase db = readFor(kDatabase, "PS2");
    EXPECT_EQ(db.ids(), (std::vector<std::string>{"SLPS01234", "SLPS01235", "SLPM", "65001", "SLES00001", "SLPS01234",
                                                  "TWICE", "TWICE", "SLPS99999"}));
    EXPECT_EQ(db.count(), 7u);
    ASSERT_NE(db.find("SLPS01235"), nullptr);
    EXPECT_EQ(*db.find("SLPS01235"), (TitleRecord{"SLPS01235", "Title", "L", "", "", "", "20040708", "PS2", ""}));
    EXPECT_EQ(db.find("SLPS01234")->title, "Title");  // the first line wins
    EXPECT_EQ(db.find("SLPM")->title, "Split");
    EXPECT_EQ(db.find("65001")->title, "Split");
    EXPECT_EQ(db.find("SLES00001")->machineCode, "NGC");
    EXPECT_EQ(db.find("TWICE")->title, "Same line");
    EXPECT_EQ(db.find("SLPS99999")->title, "ゲーム");
    EXPECT_EQ(db.find("SLUS00001"), nullptr);
    EXPECT_EQ(db.find("EIGHT"), nullptr);
    EXPECT_EQ(db.comments(), (std::vector<std::string>{";comment ,PS2, is never a record", ";last comment"}));
}

TEST(TitleDatabaseRead, FilterTextForPsSkipsPs2Lines)
{
    const TitleDatabase db = readFor(kDatabase, "PS");
    EXPECT_EQ(db.ids(), (std::vector<std::string>{"SLUS00001"}));
    EXPECT_EQ(db.comments().size(), 2u);
}

TEST(TitleDatabaseRead, LookupIsExactAndCaseSensitive)
{
    const TitleDatabase db = readFor(kDatabase, "PS2");
    EXPECT_EQ(db.find("slps01234"), nullptr);
    EXPECT_EQ(db.find("SLPS0123"), nullptr);
    EXPECT_EQ(db.find("SLPS012345"), nullptr);
    EXPECT_EQ(db.find(""), nullptr);
}

TEST(TitleDatabaseRead, IdentifierColumnSplitsAtAsciiSpaceAndPunctuation)
{
    struct Case {
        const char* column;
        std::vector<std::string> ids;
    };
    const std::vector<Case> cases = {
        {"SLPS-01234", {"SLPS", "01234"}},       {"  A\tB\vC\fD  ", {"A", "B", "C", "D"}},
        {"!#$%&'()*+-./:;<=>?@[\\]^_`{|}~", {}}, {"x_y.z", {"x", "y", "z"}},
        {"\x83\x5C\x83\x74", {"ソフ"}},  // bytes above 0x7F are identifier bytes, 0x5C trail included
    };
    for (const Case& c : cases) {
        const TitleDatabase db = readFor(std::string(c.column) + ",t,,,,,,GBA,,\r\n", "GBA");
        EXPECT_EQ(db.ids(), c.ids) << c.column;
    }
}

TEST(TitleDatabaseRead, QuotedColumnsAreUnquotedTheIdentifierColumnToo)
{
    const TitleDatabase db = readFor("\"SLPS-01234, SLPS-01235\",\"Snow, The Game\",L,,,,,PS2,,\r\n"
                                     "\"Q\",\"Say \"\"hi\"\"\",,,,,,PS2,,\r\n"
                                     "OPEN,\"never closed,PS2,\r\n",
                                     "PS2");
    EXPECT_EQ(db.ids(), (std::vector<std::string>{"SLPS", "01234", "SLPS", "01235", "Q", "OPEN"}));
    ASSERT_NE(db.find("01235"), nullptr);
    EXPECT_EQ(*db.find("01235"), (TitleRecord{"01235", "Snow, The Game", "L", "", "", "", "", "PS2", ""}));
    EXPECT_EQ(db.find("Q")->title, "Say \"hi\"");
    EXPECT_EQ(db.find("OPEN")->title, "never closed,PS2,");
    EXPECT_EQ(db.find("OPEN")->machineCode, "");
}

TEST(TitleDatabaseRead, HugeLinesAndManyColumnsAreReadWithoutHarm)
{
    std::string manyColumns = "WIDE,Wide";
    for (int i = 0; i < 1000; ++i) manyColumns += ",GBA";
    const std::string hugeTitle(1024 * 1024, 'T');
    const TitleDatabase db = readFor(manyColumns + "\r\nHUGE," + hugeTitle + ",,,,,,GBA,\r\n", "GBA");
    ASSERT_NE(db.find("WIDE"), nullptr);
    EXPECT_EQ(*db.find("WIDE"), (TitleRecord{"WIDE", "Wide", "GBA", "GBA", "GBA", "GBA", "GBA", "GBA", "GBA"}));
    ASSERT_NE(db.find("HUGE"), nullptr);
    EXPECT_EQ(db.find("HUGE")->title, hugeTitle);
}

TEST(TitleDatabaseRead, MissingFileLeavesTheDatabaseEmpty)
{
    TempFolder folder;
    TitleDatabase db;
    EXPECT_FALSE(readDatabaseForMachine(folder / "none.txt", "PS", db));
    EXPECT_EQ(db.count(), 0u);
    EXPECT_TRUE(db.comments().empty());
}

TEST(TitleDatabaseTest, KeysAreOrderedByCp932Bytes)
{
    TitleDatabase db;
    for (const char* id : {"b", "ｱ", "漾", "B", "a"}) db.add(TitleRecord::parse(id));
    std::vector<std::string> keys;
    for (const auto& [key, record] : db.records()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "b", "ｱ", "漾"}));
}

}  // namespace
}  // namespace bq
