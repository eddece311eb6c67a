#include "database/database_file.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace bq {
namespace {

using test::readBytes;
using test::TempFolder;
using test::writeBytes;

class DatabaseMerge : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeBytes(database, ";main comment\r\nSLPS01234 SLPS01235,Main pair,,,,,,PS2,,\r\nB,Main B,,,,,,PS,,\r\n"
                             "A,three,cols\r\n");
        writeBytes(add, ";add comment\r\nB,Add B,,,,,,PS,,\r\nSLPS01234,Add single,1,2,3,4,5,6,7,8,9\r\n\r\n");
    }
    TempFolder folder;
    std::filesystem::path database = folder / "db.txt";
    std::filesystem::path add = folder / "add.txt";
};

TEST_F(DatabaseMerge, FileReadFirstWinsAndTheResultIsSortedWithCommentsFirst)
{
    ASSERT_TRUE(mergeDatabaseFiles(database, add, false));
    EXPECT_EQ(readBytes(database), ";main comment\r\n;add comment\r\n"
                                   ",,,,,,,,,\r\n"  // the empty line, whose empty key sorts first
                                   "A,three,cols,,,,,,,\r\n"
                                   "B,Main B,,,,,,PS,,\r\n"
                                   "SLPS01234,Add single,1,2,3,4,5,6,7,\r\n"  // nine columns kept
                                   "SLPS01234 SLPS01235,Main pair,,,,,,PS2,,\r\n");
}

TEST_F(DatabaseMerge, OverwriteLetsTheAddedFileWin)
{
    ASSERT_TRUE(mergeDatabaseFiles(database, add, true));
    const std::string merged = readBytes(database);
    EXPECT_EQ(merged.rfind(";add comment\r\n;main comment\r\n", 0), 0u);
    EXPECT_NE(merged.find("B,Add B,,,,,,PS,,\r\n"), std::string::npos);
    EXPECT_EQ(merged.find("Main B"), std::string::npos);
}

TEST_F(DatabaseMerge, MergingAFileIntoItselfDoublesOnlyComments)
{
    ASSERT_TRUE(mergeDatabaseFiles(add, add, false));
    EXPECT_EQ(readBytes(add), ";add comment\r\n;add comment\r\n,,,,,,,,,\r\nB,Add B,,,,,,PS,,\r\n"
                              "SLPS01234,Add single,1,2,3,4,5,6,7,\r\n");
}

TEST_F(DatabaseMerge, UnreadableAddFileStillNormalisesButAnUnreadableDatabaseIsLeftAlone)
{
    ASSERT_TRUE(mergeDatabaseFiles(database, folder / "missing.txt", false));
    EXPECT_EQ(readBytes(database), ";main comment\r\nA,three,cols,,,,,,,\r\nB,Main B,,,,,,PS,,\r\n"
                                   "SLPS01234 SLPS01235,Main pair,,,,,,PS2,,\r\n");
    // Rewriting a database that could not be read would leave only the add file in it.
    EXPECT_FALSE(mergeDatabaseFiles(folder / "missing.txt", add, false));
    EXPECT_FALSE(std::filesystem::exists(folder / "missing.txt"));
}

TEST_F(DatabaseMerge, BytesThatAreNoCharacterSurvive)
{
    writeBytes(database, "X,\x80\xFF title \x83\x5C,,,,,,PS,,\r\n");
    ASSERT_TRUE(mergeDatabaseFiles(database, add, false));
    EXPECT_NE(readBytes(database).find("X,\x80\xFF title \x83\x5C,,,,,,PS,,\r\n"), std::string::npos);
}

// ゲーム and ソフト as literal bytes in both encodings.
const std::string kGameUtf8 = "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0";
const std::string kSoftUtf8 = "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88";
const std::string kGameCp932 = "\x83\x51\x81\x5B\x83\x80";
const std::string kSoftCp932 = "\x83\x5C\x83\x74\x83\x67";

TEST_F(DatabaseMerge, Utf8DatabaseStaysUtf8ByteForByteAndTheAddFileIsReadInItsOwn)
{
    // Lines in the form a merge writes stay as they are; quoted fields keep their quotes.
    const std::string kept = ";" + kGameUtf8 + " list\r\n"
                             "A," + kGameUtf8 + ",,,,,,PS2,,\r\n"
                             "C,\"Snow, The Game\",\"\"\"Best\"\" Hits\",,,,,PS,,\r\n";
    for (const std::string& mark : {std::string(), std::string("\xEF\xBB\xBF")}) {
        writeBytes(database, mark + kept);
        writeBytes(add, "B," + kSoftCp932 + ",,,,,,PS2,,\r\n");
        ASSERT_TRUE(mergeDatabaseFiles(database, add, false));
        EXPECT_EQ(readBytes(database), mark + ";" + kGameUtf8 + " list\r\n"
                                              "A," + kGameUtf8 + ",,,,,,PS2,,\r\n"
                                              "B," + kSoftUtf8 + ",,,,,,PS2,,\r\n"
                                              "C,\"Snow, The Game\",\"\"\"Best\"\" Hits\",,,,,PS,,\r\n")
            << mark.size();
    }
}

TEST_F(DatabaseMerge, Cp932DatabaseStaysCp932AndAUtf8AddFileIsConverted)
{
    // An all-ASCII database is CP932 as ever. é has no CP932 form and becomes "?".
    for (const std::string& title : {kGameCp932, std::string("Game")}) {
        writeBytes(database, "A," + title + ",,,,,,PS2,,\r\n");
        writeBytes(add, "B," + kSoftUtf8 + ",\"x,y\",,,,,PS2,,\r\nC,Pok\xC3\xA9mon,,,,,,PS2,,\r\n");
        ASSERT_TRUE(mergeDatabaseFiles(database, add, false));
        EXPECT_EQ(readBytes(database), "A," + title + ",,,,,,PS2,,\r\n"
                                       "B," + kSoftCp932 + ",\"x,y\",,,,,PS2,,\r\n"
                                       "C,Pok?mon,,,,,,PS2,,\r\n")
            << title;
    }
}

TEST(DatabaseFileRead, GivesTheFormOfTheText)
{
    struct Case {
        std::string content;
        std::optional<DatabaseTextForm> form;
    };
    const Case cases[] = {
        {"A," + kGameUtf8 + "\r\n", DatabaseTextForm{TextEncoding::Utf8, false}},
        {"\xEF\xBB\xBF" "A,t\r\n", DatabaseTextForm{TextEncoding::Utf8, true}},
        {"A," + kGameCp932 + "\r\n", DatabaseTextForm{TextEncoding::Cp932, false}},
        {"\xEF\xBB\xBF" "A," + kGameCp932, DatabaseTextForm{TextEncoding::Cp932, false}},
        {"A,t\r\n", DatabaseTextForm{TextEncoding::Cp932, false}},
        {"", DatabaseTextForm{TextEncoding::Cp932, false}},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        writeBytes(folder / "db.txt", c.content);
        TitleDatabase database;
        EXPECT_EQ(readDatabaseFile(folder / "db.txt", database), c.form) << c.content;
        EXPECT_EQ(databaseTextForm(folder / "db.txt"), c.form) << c.content;
        EXPECT_EQ(database.count(), c.content.empty() ? 0u : 1u) << c.content;
    }
    TitleDatabase database;
    EXPECT_EQ(readDatabaseFile(folder / "missing.txt", database), std::nullopt);
    EXPECT_EQ(databaseTextForm(folder / "missing.txt"), std::nullopt);
}

}  // namespace
}  // namespace bq
