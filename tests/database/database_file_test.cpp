/*
 * Checks how a title database is read and how another file or a set of records is merged into it.
 * Most tests write exact bytes into a temporary folder, run one merge and compare the rewritten
 * database byte for byte, because encoding, byte order mark and column layout must all survive.
 * The overwrite flag decides which input goes first, and with it which line wins when two share a
 * key. Failed merges are judged by their status and by the database being left as it was.
 */
#include "database/database_file.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>

namespace bq {
namespace {

using test::readBytes;
using test::TempFolder;
using test::writeBytes;

// Reduces a merge to success or failure. Tests that need the reason for a failure call
// mergeDatabaseFiles themselves.
bool merges(const std::filesystem::path& database, const std::filesystem::path& add, bool overwrite)
{
    return mergeDatabaseFiles(database, add, overwrite).merged();
}

class DatabaseMerge : public ::testing::Test {
protected:
    void SetUp() override
    {
        writeBytes(database,
                   ";main comment\r\nSLPS01234 SLPS01235,Main pair,,,,,,PS2,,\r\nB,Main B,,,,,,PS,,\r\n"
                   "A,three,cols\r\n");
        // B clashes with the database. SLPS01234 does not, since the key there is the whole field
        // "SLPS01234 SLPS01235". The eleven columns and the empty line show what happens to lines
        // of unusual shape.
        writeBytes(add, ";add comment\r\nB,Add B,,,,,,PS,,\r\nSLPS01234,Add single,1,2,3,4,5,6,7,8,9\r\n\r\n");
    }
    // Must stay above the two paths: members are initialised in the order of their declaration,
    // and both paths are built from the folder.
    TempFolder folder;
    std::filesystem::path database = folder / "db.txt";
    std::filesystem::path add = folder / "add.txt";
};

TEST_F(DatabaseMerge, FileReadFirstWinsAndTheResultIsSortedWithCommentsFirst)
{
    // The two files are treated differently: lines from the add file are written anew with ten
    // columns, so the tenth and eleventh values of SLPS01234 are lost, while the database's
    // three-column line is not padded.
    ASSERT_TRUE(merges(database, add, false));
    EXPECT_EQ(readBytes(database),
              ";main comment\r\n;add comment\r\n"
              ",,,,,,,,,\r\n"     // the add file's empty line, whose empty key sorts first
              "A,three,cols\r\n"  // the database's own line, as it was
              "B,Main B,,,,,,PS,,\r\n"
              "SLPS01234,Add single,1,2,3,4,5,6,7,\r\n"  // nine columns kept
              "SLPS01234 SLPS01235,Main pair,,,,,,PS2,,\r\n");
}

TEST_F(DatabaseMerge, OverwriteLetsTheAddedFileWin)
{
    ASSERT_TRUE(merges(database, add, true));
    const std::string merged = readBytes(database);
    // Searching backwards from position 0 can only match at the very start, so this checks that
    // the file begins with the add file's comment.
    EXPECT_EQ(merged.rfind(";add comment\r\n;main comment\r\n", 0), 0u);
    EXPECT_NE(merged.find("B,Add B,,,,,,PS,,\r\n"), std::string::npos);
    EXPECT_EQ(merged.find("Main B"), std::string::npos);
}

TEST_F(DatabaseMerge, MergingAFileIntoItselfDoublesOnlyComments)
{
    // Here the lines count as the database's own, so all eleven columns and the bare empty line
    // survive, unlike in the first test. Comments have no key by which a second copy could be
    // dropped.
    ASSERT_TRUE(merges(add, add, false));
    EXPECT_EQ(readBytes(add),
              ";add comment\r\n;add comment\r\n\r\nB,Add B,,,,,,PS,,\r\n"
              "SLPS01234,Add single,1,2,3,4,5,6,7,8,9\r\n");
}

TEST_F(DatabaseMerge, UnreadableAddFileStillSortsButAnUnreadableDatabaseIsLeftAlone)
{
    // An add file that cannot be read is no failure: the merge goes on with nothing to add, and
    // the database is still sorted.
    ASSERT_TRUE(merges(database, folder / "missing.txt", false));
    EXPECT_EQ(readBytes(database),
              ";main comment\r\nA,three,cols\r\nB,Main B,,,,,,PS,,\r\n"
              "SLPS01234 SLPS01235,Main pair,,,,,,PS2,,\r\n");
    // Rewriting a database that could not be read would leave only the add file in it.
    EXPECT_EQ(mergeDatabaseFiles(folder / "missing.txt", add, false).status, MergeStatus::DatabaseUnreadable);
    // The refused merge must not create the file either. mergeRecordsIntoDatabase differs here: it
    // makes a missing database.
    EXPECT_FALSE(std::filesystem::exists(folder / "missing.txt"));
}

TEST_F(DatabaseMerge, BytesThatAreNoCharacterSurvive)
{
    // Neither 80 nor FF can start a two-byte CP932 character, and 83 5C is a character whose
    // second byte is the ASCII backslash. The line survives only if its bytes are carried through
    // without being decoded and encoded again.
    writeBytes(database, "X,\x80\xFF title \x83\x5C,,,,,,PS,,\r\n");
    ASSERT_TRUE(merges(database, add, false));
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
    const std::string kept = ";" + kGameUtf8 +
                             " list\r\n"
                             "A," +
                             kGameUtf8 +
                             ",,,,,,PS2,,\r\n"
                             "C,\"Snow, The Game\",\"\"\"Best\"\" Hits\",,,,,PS,,\r\n";
    // Runs once without and once with a UTF-8 byte order mark. A mark that was there must come
    // back exactly once, and none may be added.
    for (const std::string& mark : {std::string(), std::string("\xEF\xBB\xBF")}) {
        writeBytes(database, mark + kept);
        // The add file is in CP932 although the database is UTF-8: each file's encoding is found
        // separately, and the new line is converted to that of the database.
        writeBytes(add, "B," + kSoftCp932 + ",,,,,,PS2,,\r\n");
        ASSERT_TRUE(merges(database, add, false));
        EXPECT_EQ(readBytes(database), mark + ";" + kGameUtf8 +
                                           " list\r\n"
                                           "A," +
                                           kGameUtf8 +
                                           ",,,,,,PS2,,\r\n"
                                           "B," +
                                           kSoftUtf8 +
                                           ",,,,,,PS2,,\r\n"
                                           "C,\"Snow, The Game\",\"\"\"Best\"\" Hits\",,,,,PS,,\r\n")
            << mark.size();
    }
}

TEST_F(DatabaseMerge, Cp932DatabaseStaysCp932AndAUtf8AddFileIsConverted)
{
    // An all-ASCII database is CP932 as ever. é has no CP932 form and becomes "?".
    for (const std::string& title : {kGameCp932, std::string("Game")}) {
        // The plain "Game" pass fixes the default: an all-ASCII database is written as CP932 even
        // when the add file is UTF-8 and loses a character by it. Merging records into such a
        // database chooses UTF-8 instead, as the last test shows.
        writeBytes(database, "A," + title + ",,,,,,PS2,,\r\n");
        writeBytes(add, "B," + kSoftUtf8 + ",\"x,y\",,,,,PS2,,\r\nC,Pok\xC3\xA9mon,,,,,,PS2,,\r\n");
        ASSERT_TRUE(merges(database, add, false));
        EXPECT_EQ(readBytes(database), "A," + title +
                                           ",,,,,,PS2,,\r\n"
                                           "B," +
                                           kSoftCp932 +
                                           ",\"x,y\",,,,,PS2,,\r\n"
                                           "C,Pok?mon,,,,,,PS2,,\r\n")
            << title;
    }
}

// Each pair maps to one Unicode character, and back only to the second of the pair: NEC's row 13
// and its selection of IBM's extensions (87 90, ED 40, EE EF) against the standard row and
// IBM's own rows (81 E0, FA 5C, FA 40). A round trip through UTF-8 would turn the one into the other.
const std::string kTwinTitles[] = {"\xED\x40 title \xFA\x5C", "\x87\x90 title \x81\xE0", "\xFA\x40 title \xEE\xEF"};

TEST_F(DatabaseMerge, LinesKeptFromTheDatabaseAreWrittenBackByteForByte)
{
    struct Case {
        const char* name;
        bool overwrite;
    };
    // The lines have between two and twelve columns, and C has quotes around a value that needs
    // none. Writing any of them anew in the ten-column form would change them, so the test fails
    // if a kept line is rebuilt from its fields.
    const std::string kept =
        ";comment \xED\x40\x87\x90\r\n"
        "A," +
        kTwinTitles[0] +
        ",,,,,,PS,,extra,columns\r\n"
        "C," +
        kTwinTitles[1] +
        ",l,s,p,g,990101,PS,r,x,\"y\",z\r\n"
        "D," +
        kTwinTitles[2] +
        "\r\n"
        "E,\"quoted, title\",,,,,,PS\r\n";
    for (const Case& c : {Case{"database first", false}, Case{"add file first", true}}) {
        SCOPED_TRACE(c.name);
        writeBytes(database, kept);
        // B is new; with the add file first, its E replaces the database's.
        writeBytes(add, "B,\x83\x51\x81\x5B\x83\x80,,,,,,PS,,\r\nE,Added E,,,,,,PS,,\r\n");
        ASSERT_TRUE(merges(database, add, c.overwrite));
        // E is the only key in both files. When the add file goes first its ten-column line wins;
        // otherwise the database's eight-column line stays as it was, quotes included.
        const std::string lineE = c.overwrite ? "E,Added E,,,,,,PS,,\r\n" : "E,\"quoted, title\",,,,,,PS\r\n";
        EXPECT_EQ(readBytes(database),
                  ";comment \xED\x40\x87\x90\r\n"
                  "A," +
                      kTwinTitles[0] +
                      ",,,,,,PS,,extra,columns\r\n"
                      "B,\x83\x51\x81\x5B\x83\x80,,,,,,PS,,\r\n"
                      "C," +
                      kTwinTitles[1] +
                      ",l,s,p,g,990101,PS,r,x,\"y\",z\r\n"
                      "D," +
                      kTwinTitles[2] + "\r\n" + lineE);
    }
}

TEST_F(DatabaseMerge, ALineTooLongToHoldStopsTheMergeAndLeavesTheDatabaseAsItWas)
{
    struct Case {
        const char* name;
        bool longLineInDatabase;
        bool overwrite;
    };
    // The title alone is 2 MiB, more than the merge accepts for one line.
    const std::string longLine = "LONG," + std::string(2 * 1024 * 1024, 'T') + ",,,,,,PS,,";
    for (const Case& c : {Case{"in the database", true, false}, Case{"in the database, add file first", true, true},
                          Case{"in the add file", false, false}}) {
        SCOPED_TRACE(c.name);
        // The long line is the third, which is the number expected below. It also stands before C,
        // out of order.
        const std::string withLongLine = "A,a,,,,,,PS,,\r\nB,b,,,,,,PS,,\r\n" + longLine + "\r\nC,c,,,,,,PS,,\r\n";
        // Z stands before Y on purpose. Neither content is sorted, so a rewrite that lost nothing
        // would still show as a change in the final comparison.
        const std::string plain = "Z,z,,,,,,PS,,\r\nY,y,,,,,,PS,,\r\n";
        writeBytes(database, c.longLineInDatabase ? withLongLine : plain);
        writeBytes(add, c.longLineInDatabase ? plain : withLongLine);
        const MergeResult result = mergeDatabaseFiles(database, add, c.overwrite);
        EXPECT_EQ(result.status, MergeStatus::LineTooLong);
        // The result names the file that held the long line, whichever of the two was read first.
        EXPECT_EQ(result.longLineFile, c.longLineInDatabase ? database : add);
        EXPECT_EQ(result.longLineNumber, 3u);
        EXPECT_EQ(readBytes(database), c.longLineInDatabase ? withLongLine : plain);
    }
}

TEST_F(DatabaseMerge, ADatabaseBehindASymbolicLinkIsRewrittenWhereTheLinkPointsAndTheLinkStays)
{
    namespace fs = std::filesystem;
    fs::create_directories(folder / "real");
    fs::create_directories(folder / "links");
    const fs::path target = folder / "real" / "db.txt";
    const fs::path direct = folder / "links" / "direct.txt";
    const fs::path chained = folder / "links" / "chained.txt";
    fs::create_symlink("../real/db.txt", direct);  // relative, as users make them
    // A link to a link: reaching the database this way takes two steps, and stopping after the
    // first would replace the direct link with a file.
    fs::create_symlink(direct, chained);
    for (const fs::path& link : {direct, chained}) {
        SCOPED_TRACE(link.string());
        // Taken before the merge, so that afterwards the link can be shown to hold the same text
        // and not merely to lead to the same file.
        const fs::path pointsAt = fs::read_symlink(link);
        writeBytes(target, "A,a,,,,,,PS,,\r\n");
        writeBytes(add, "B,b,,,,,,PS,,\r\n");
        ASSERT_TRUE(merges(link, add, false));
        EXPECT_EQ(readBytes(target), "A,a,,,,,,PS,,\r\nB,b,,,,,,PS,,\r\n");
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), pointsAt);
        // Matters in the chained pass, where this is the link in the middle.
        EXPECT_TRUE(fs::is_symlink(direct));
        // The temporary file was made beside the target and renamed onto it; none is left.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder / "real"), fs::directory_iterator()), 1);
        // A default-constructed directory_iterator is the end, so the distance is the number of
        // entries. The two expected here are the links themselves.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder / "links"), fs::directory_iterator()), 2);
    }
}

TEST(DatabaseFileRead, GivesTheFormOfTheText)
{
    struct Case {
        std::string content;
        std::optional<DatabaseTextForm> form;
    };
    // The literals after the byte order mark are split because a hex escape takes in every hex
    // digit that follows, and the A would become part of \xBF. A mark followed by bytes that are
    // not valid UTF-8 is not believed: that file counts as CP932 without a mark.
    const Case cases[] = {
        {"A," + kGameUtf8 + "\r\n", DatabaseTextForm{TextEncoding::Utf8, false}},
        {"\xEF\xBB\xBF"
         "A,t\r\n",
         DatabaseTextForm{TextEncoding::Utf8, true}},
        {"A," + kGameCp932 + "\r\n", DatabaseTextForm{TextEncoding::Cp932, false}},
        {"\xEF\xBB\xBF"
         "A," +
             kGameCp932,
         DatabaseTextForm{TextEncoding::Cp932, false}},
        {"A,t\r\n", DatabaseTextForm{TextEncoding::Cp932, false}},
        {"", DatabaseTextForm{TextEncoding::Cp932, false}},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        writeBytes(folder / "db.txt", c.content);
        // A new object for each case, so the count below covers this file alone.
        TitleDatabase database;
        EXPECT_EQ(readDatabaseFile(folder / "db.txt", database), c.form) << c.content;
        // The form can be asked for with or without loading the records, and both ways must agree.
        EXPECT_EQ(databaseTextForm(folder / "db.txt"), c.form) << c.content;
        EXPECT_EQ(database.count(), c.content.empty() ? 0u : 1u) << c.content;
    }
    TitleDatabase database;
    // No value means the file could not be read. An empty file is different: it has a form, CP932,
    // and no records.
    EXPECT_EQ(readDatabaseFile(folder / "missing.txt", database), std::nullopt);
    EXPECT_EQ(databaseTextForm(folder / "missing.txt"), std::nullopt);
}

}  // namespace
}  // namespace bq

namespace bq {
namespace {

// Sets only the id, title and machine code; the other fields keep their defaults and show up as
// the empty columns in the expected lines.
TitleRecord titleLine(std::string id, std::string title)
{
    TitleRecord record;
    record.id = std::move(id);
    record.title = std::move(title);
    record.machineCode = "PS";
    return record;
}

// Keeps the order given and passes duplicates on, since which of two equal ids comes first matters
// to the merge.
RecordLines linesOf(std::initializer_list<TitleRecord> records)
{
    RecordLines lines;
    for (const TitleRecord& record : records) lines.add(record);
    return lines;
}

// Records added as an add file's lines would be, with what became of each counted.
TEST(RecordsIntoDatabase, FollowTheMergeRulesAndCountWhatBecameOfEachRecord)
{
    struct Case {
        const char* what;
        std::optional<std::string> database;  // none: no file yet
        bool overwrite;
        std::string expected;
        MergeCounts counts;
    };
    // The id SLPS01234 comes twice, and the first one wins whatever the overwrite flag says. The
    // later one therefore counts as kept in each case, and its title never reaches a file.
    const RecordLines records = linesOf(
        {titleLine("SLPS01234", "New, one"), titleLine("B", "伝説"), titleLine("SLPS01234", "Later duplicate")});
    // 伝説 in CP932.
    const std::string densetsu = "\x93\x60\x90\xe0";
    // The counts are added, replaced and kept, and they sum to the three records given. With
    // overwrite, B is added, the first SLPS01234 replaces the old line and its duplicate is kept,
    // giving 1, 1, 1. Without it both SLPS01234 records yield to the database, giving 1, 0, 2.
    const Case cases[] = {
        {"a missing database is made, in CP932",
         std::nullopt,
         false,
         "B," + densetsu + ",,,,,,PS,,\r\nSLPS01234,\"New, one\",,,,,,PS,,\r\n",
         {2, 0, 1}},
        {"the database keeps its line and its bytes",
         ";c\r\nSLPS01234,Old  ,x,,,,,PS,,,extra\r\n",
         false,
         ";c\r\nB," + densetsu + ",,,,,,PS,,\r\nSLPS01234,Old  ,x,,,,,PS,,,extra\r\n",
         {1, 0, 2}},
        {"with overwrite the record replaces it",
         ";c\r\nSLPS01234,Old  ,x,,,,,PS,,,extra\r\n",
         true,
         ";c\r\nB," + densetsu + ",,,,,,PS,,\r\nSLPS01234,\"New, one\",,,,,,PS,,\r\n",
         {1, 1, 1}},
        {"an equal line keeps its bytes and counts as kept",
         "SLPS01234,\"New, one\",,,,,,PS,,\r\n",
         true,
         "B," + densetsu + ",,,,,,PS,,\r\nSLPS01234,\"New, one\",,,,,,PS,,\r\n",
         {1, 0, 2}},
        {"a UTF-8 database stays UTF-8",
         "A,日本,,,,,,PS,,\r\n",
         false,
         "A,日本,,,,,,PS,,\r\nB,伝説,,,,,,PS,,\r\nSLPS01234,\"New, one\",,,,,,PS,,\r\n",
         {2, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so the one without a database does not find the file of
        // another.
        TempFolder folder;
        const std::filesystem::path database = folder / "db.txt";
        if (c.database) writeBytes(database, *c.database);
        const MergeResult result = mergeRecordsIntoDatabase(database, records, c.overwrite);
        ASSERT_TRUE(result.merged());
        EXPECT_EQ(readBytes(database), c.expected);
        EXPECT_EQ(result.counts.added, c.counts.added);
        EXPECT_EQ(result.counts.replaced, c.counts.replaced);
        EXPECT_EQ(result.counts.kept, c.counts.kept);

        // The same records again change no byte.
        const MergeResult again = mergeRecordsIntoDatabase(database, records, c.overwrite);
        ASSERT_TRUE(again.merged());
        EXPECT_EQ(readBytes(database), c.expected);
        // Holds with overwrite too, because a record equal to the stored line replaces nothing.
        EXPECT_EQ(again.counts.added + again.counts.replaced, 0u);
    }
}

// A database that has shown no encoding takes UTF-8 for a title CP932 cannot hold, rather than
// losing its characters; one that is CP932 already stays so.
TEST(RecordsIntoDatabase, ChooseUtf8OnlyWhileTheDatabaseHasShownNoEncoding)
{
    const RecordLines records = linesOf({titleLine("A", "Pokémon")});
    TempFolder folder;
    writeBytes(folder / "ascii.txt", "Z,Plain,,,,,,PS,,\r\n");
    ASSERT_TRUE(mergeRecordsIntoDatabase(folder / "ascii.txt", records, false).merged());
    EXPECT_EQ(readBytes(folder / "ascii.txt"), "A,Pokémon,,,,,,PS,,\r\nZ,Plain,,,,,,PS,,\r\n");
    // This file does not exist yet. A missing database was made in CP932 above, where the titles
    // fitted; é does not fit, so this one is made in UTF-8.
    ASSERT_TRUE(mergeRecordsIntoDatabase(folder / "new.txt", records, false).merged());
    EXPECT_EQ(readBytes(folder / "new.txt"), "A,Pokémon,,,,,,PS,,\r\n");
    // These bytes already show the file to be CP932. Changing its encoding would alter the
    // existing line, so the new title gives way and é becomes "?".
    writeBytes(folder / "cp932.txt", "Z,\x93\x60\x90\xe0,,,,,,PS,,\r\n");
    ASSERT_TRUE(mergeRecordsIntoDatabase(folder / "cp932.txt", records, false).merged());
    EXPECT_EQ(readBytes(folder / "cp932.txt"), "A,Pok?mon,,,,,,PS,,\r\nZ,\x93\x60\x90\xe0,,,,,,PS,,\r\n");
}

}  // namespace
}  // namespace bq
