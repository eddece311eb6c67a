#include "database/database_file.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace bq
