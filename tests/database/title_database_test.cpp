/*
 * Checks how a database text is cut down to one machine's titles: which lines are kept, how their
 * first column becomes identifiers, which encoding the text is read in, and how overlong lines are
 * passed over. Test content is written to a temporary file, read for one machine code, and the
 * resulting database is then queried. Comment lines are kept whatever the machine, and expected
 * text is UTF-8 even when the file's bytes are CP932. The last test builds its database by hand
 * instead, to look at key order.
 */
#include "database/title_database.h"
#include "platform/text_codec.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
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

// What one read gives back. The encoding is empty when the read failed, and longLines holds the
// line numbers reported through the callback, in the order they were reported.
struct ReadResult {
    TitleDatabase database;
    std::optional<TextEncoding> encoding;
    std::vector<std::uint64_t> longLines;
};

// The folder object ends with this call, so the checks see just what the read stored in the
// result, not the file.
ReadResult readBytesFor(const std::string& content, std::string_view machine)
{
    TempFolder folder;
    writeBytes(folder / "db.txt", content);
    ReadResult result;
    result.encoding = readDatabaseForMachine(folder / "db.txt", machine, result.database,
                                             [&](std::uint64_t number) { result.longLines.push_back(number); });
    return result;
}

// For tests that need just the database; reports of long lines are dropped here. The check is an
// EXPECT because an ASSERT cannot be used in a function that returns a value. The move is spelled
// out because returning a member of a local object would otherwise copy it.
TitleDatabase readFor(const std::string& content, std::string_view machine)
{
    ReadResult result = readBytesFor(content, machine);
    EXPECT_TRUE(result.encoding.has_value());
    return std::move(result.database);
}

TEST(TitleDatabaseRead, KeepsTheMachinesLinesAndSplitsIdentifiers)
{
    const TitleDatabase db = readFor(kDatabase, "PS2");
    // ids() follows the file and repeats identifiers, also within one line (TWICE). That makes
    // nine entries, while count() gives 7: SLPS01234 and TWICE each stand there twice but count
    // once.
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
    // A line is chosen by its machine code with a comma on both sides. Thus the PS2 lines do not
    // match PS, and neither does the title "PS one", where a space follows the code. Both comment
    // lines are kept all the same.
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
    // The database text has a PS2 line whose identifier column is empty. It must not leave a
    // record under the empty key.
    EXPECT_EQ(db.find(""), nullptr);
}

TEST(TitleDatabaseRead, IdentifierColumnSplitsAtAsciiSpaceAndPunctuation)
{
    struct Case {
        const char* column;
        std::vector<std::string> ids;
    };
    // A column of nothing but separators gives no identifier, so its line adds no record. The
    // comma is left out of the punctuation because it would end the column. In the last case the
    // byte 0x5C, a separator when it stands alone as a backslash, is the second half of ソ and must
    // not split the identifier.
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
    // The first line's identifier column holds a comma inside its quotes. Unquoted, it separates
    // identifiers like other punctuation, so the column gives SLPS, 01234, SLPS and 01235, and the
    // title still comes from the second column. ALLQ and OTHR show that a quoted machine code is
    // matched too, and still exactly.
    const TitleDatabase db = readFor(
        "\"SLPS-01234, SLPS-01235\",\"Snow, The Game\",L,,,,,PS2,,\r\n"
        "\"Q\",\"Say \"\"hi\"\"\",,,,,,PS2,,\r\n"
        "OPEN,\"never closed,PS2,\r\n"
        "\"ALLQ\",\"Every field quoted\",\"\",\"\",\"\",\"\",\"\",\"PS2\",\"\"\r\n"
        "\"OTHR\",\"Another machine\",\"\",\"\",\"\",\"\",\"\",\"PS\",\"\"\r\n",
        "PS2");
    EXPECT_EQ(db.ids(), (std::vector<std::string>{"SLPS", "01234", "SLPS", "01235", "Q", "OPEN", "ALLQ"}));
    EXPECT_EQ(db.find("ALLQ")->title, "Every field quoted");
    ASSERT_NE(db.find("01235"), nullptr);
    // Each identifier gets a record of its own, whose id is that one identifier and not the whole
    // column.
    EXPECT_EQ(*db.find("01235"), (TitleRecord{"01235", "Snow, The Game", "L", "", "", "", "", "PS2", ""}));
    EXPECT_EQ(db.find("Q")->title, "Say \"hi\"");
    EXPECT_EQ(db.find("OPEN")->title, "never closed,PS2,");
    // The line was kept because its text contains the code between commas, yet the unclosed quote
    // draws that code into the title. A kept record can therefore have an empty machineCode.
    EXPECT_EQ(db.find("OPEN")->machineCode, "");
}

// The same titles in both encodings, as literal bytes.
namespace utf8 {
const std::string kGame = "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0";  // ゲーム
const std::string kSoft = "\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88";  // ソフト
const std::string kPokemon = "Pok\xC3\xA9mon";                     // é is C3 A9
const std::string kByteOrderMark = "\xEF\xBB\xBF";
}  // namespace utf8
namespace cp932 {
const std::string kGame = "\x83\x51\x81\x5B\x83\x80";
const std::string kSoft = "\x83\x5C\x83\x74\x83\x67";                  // trail byte 0x5C
const std::string kPokemonAsCp932 = "Pok\xEF\xBE\x83\xEF\xBD\xA9mon";  // C3 A9 read as CP932: ﾃｩ
}  // namespace cp932

TEST(TitleDatabaseEncoding, OneEncodingIsChosenForTheWholeFile)
{
    struct Case {
        const char* name;
        std::string first;  // title of the first record, also in the comment before it
        std::string second;
        std::string tail;  // a last line of another machine
        TextEncoding encoding;
        std::string firstRead;
        std::string secondRead;
    };
    const std::string ps = ",,,,,,PS,,\r\n";
    // UTF-8 is chosen only if the whole file is valid UTF-8 and something in it goes beyond ASCII;
    // one bad byte anywhere makes it CP932. The bad byte may sit on a line of another machine or
    // in a last line without line end, so lines that are not kept count as well.
    const Case cases[] = {
        {"UTF-8", utf8::kGame, utf8::kSoft, "", TextEncoding::Utf8, "ゲーム", "ソフト"},
        {"CP932", cp932::kGame, cp932::kSoft, "", TextEncoding::Cp932, "ゲーム", "ソフト"},
        {"ASCII", "Game", "Soft", "", TextEncoding::Cp932, "Game", "Soft"},
        {"UTF-8 but for one byte on a line not kept", utf8::kPokemon, "Soft", "X,\x81" + ps, TextEncoding::Cp932,
         cp932::kPokemonAsCp932, "Soft"},
        {"UTF-8 after CP932", cp932::kGame, utf8::kPokemon, "", TextEncoding::Cp932, "ゲーム", cp932::kPokemonAsCp932},
        {"CP932 after UTF-8", utf8::kPokemon, cp932::kGame, "", TextEncoding::Cp932, cp932::kPokemonAsCp932, "ゲーム"},
        {"UTF-8 but for the last line, without line end", utf8::kPokemon, utf8::kPokemon, "Z,\xFF", TextEncoding::Cp932,
         cp932::kPokemonAsCp932, cp932::kPokemonAsCp932},
        // U+FEFF inside a line is a character like any other; only the file's first bytes are a mark.
        {"UTF-8 with U+FEFF inside", utf8::kByteOrderMark + utf8::kGame, utf8::kSoft, "", TextEncoding::Utf8,
         "\uFEFFゲーム", "ソフト"},
    };
    for (const Case& c : cases) {
        // The comment and record A come before the bytes that can settle the encoding. With a
        // UTF-8 title first and CP932 in C or in the tail, both must still come out as CP932, so
        // text met early cannot stay decoded by a first guess.
        const std::string content = ";" + c.first +
                                    "\r\n"
                                    "A," +
                                    c.first +
                                    ",,,,,,PS2,,\r\n"
                                    "B,other" +
                                    ps + "C," + c.second + ",,,,,,PS2,,\r\n" + c.tail;
        const ReadResult read = readBytesFor(content, "PS2");
        EXPECT_EQ(read.encoding, c.encoding) << c.name;
        EXPECT_EQ(read.database.ids(), (std::vector<std::string>{"A", "C"})) << c.name;
        EXPECT_EQ(read.database.comments(), (std::vector<std::string>{";" + c.firstRead})) << c.name;
        ASSERT_NE(read.database.find("A"), nullptr) << c.name;
        ASSERT_NE(read.database.find("C"), nullptr) << c.name;
        EXPECT_EQ(read.database.find("A")->title, c.firstRead) << c.name;
        EXPECT_EQ(read.database.find("C")->title, c.secondRead) << c.name;
    }
}

TEST(TitleDatabaseEncoding, ByteOrderMarkIsNoPartOfTheFirstLineOfAUtf8File)
{
    const ReadResult record = readBytesFor(utf8::kByteOrderMark + "A," + utf8::kGame + ",,,,,,PS2,,\r\n", "PS2");
    EXPECT_EQ(record.encoding, TextEncoding::Utf8);
    EXPECT_EQ(record.database.ids(), (std::vector<std::string>{"A"}));

    // If the mark stayed on the line, it would not begin with a semicolon and the comment would be
    // lost.
    const ReadResult comment = readBytesFor(utf8::kByteOrderMark + ";" + utf8::kGame + "\r\nA,t,,,,,,PS2,,", "PS2");
    EXPECT_EQ(comment.database.comments(), (std::vector<std::string>{";ゲーム"}));

    // ASCII after the mark is still UTF-8; the mark says so.
    const ReadResult ascii = readBytesFor(utf8::kByteOrderMark + "A,t,,,,,,PS2,,", "PS2");
    EXPECT_EQ(ascii.encoding, TextEncoding::Utf8);
    EXPECT_EQ(ascii.database.ids(), (std::vector<std::string>{"A"}));

    // Not UTF-8 after all: the three bytes belong to the line, which is then no comment.
    const ReadResult notUtf8 = readBytesFor(utf8::kByteOrderMark + ";x\r\nA," + cp932::kGame + ",,,,,,PS2,,", "PS2");
    EXPECT_EQ(notUtf8.encoding, TextEncoding::Cp932);
    EXPECT_TRUE(notUtf8.database.comments().empty());
    EXPECT_EQ(notUtf8.database.ids(), (std::vector<std::string>{"A"}));
}

TEST(TitleDatabaseEncoding, MachineCodeOutsideAsciiIsFoundInEitherEncoding)
{
    // 機 is E6 A9 9F in UTF-8 and 8B 40 in CP932. In the CP932 file, B holds the UTF-8 bytes,
    // which there are other characters.
    struct Case {
        std::string content;
        TextEncoding encoding;
    };
    // The code is passed as UTF-8 and has to be looked for in the file's own encoding. In the
    // second file the lone byte 8B rules out UTF-8, so A matches by 8B 40, while B, which holds
    // the very bytes that were passed, must not match.
    const Case cases[] = {
        {"A,t,,,,,,\xE6\xA9\x9F,,\r\nC,t,,,,,,PS2,,\r\n", TextEncoding::Utf8},
        {"A,t,,,,,,\x8B\x40,,\r\nB,t,,,,,,\xE6\xA9\x9F,,\r\nC,t,,,,,,PS2,,\r\n", TextEncoding::Cp932},
    };
    for (const Case& c : cases) {
        const ReadResult read = readBytesFor(c.content, "機");
        EXPECT_EQ(read.encoding, c.encoding);
        EXPECT_EQ(read.database.ids(), (std::vector<std::string>{"A"})) << c.content;
        ASSERT_NE(read.database.find("A"), nullptr);
        EXPECT_EQ(read.database.find("A")->machineCode, "機");
    }
}

TEST(TitleDatabaseRead, HugeLinesAndManyColumnsAreReadWithoutHarm)
{
    std::string manyColumns = "WIDE,Wide";
    for (int i = 0; i < 1000; ++i) manyColumns += ",GBA";
    // The longest line that is still read: one byte under the limit.
    const std::string hugeTitle(kLongLineBytes - 16, 'T');
    // "HUGE," is 5 bytes and ",,,,,,GBA," is 10, so with a title of the limit less 16 the line has
    // the limit less 1. A change to the text around the title must change the 16 too.
    const TitleDatabase db = readFor(manyColumns + "\r\nHUGE," + hugeTitle + ",,,,,,GBA,\r\n", "GBA");
    ASSERT_NE(db.find("WIDE"), nullptr);
    // A record has nine fields: after the identifier and the title, seven of the thousand GBA
    // columns fill it and the rest are ignored.
    EXPECT_EQ(*db.find("WIDE"), (TitleRecord{"WIDE", "Wide", "GBA", "GBA", "GBA", "GBA", "GBA", "GBA", "GBA"}));
    ASSERT_NE(db.find("HUGE"), nullptr);
    EXPECT_EQ(db.find("HUGE")->title, hugeTitle);
}

TEST(TitleDatabaseRead, ALineOverOneMiBIsSkippedByNumberAndTheLinesAroundItAreRead)
{
    const std::string longLine = "LONG," + std::string(2 * 1024 * 1024, 'T') + ",,,,,,GBA,,";
    // The second title is CP932 beyond ASCII, so the same skipping is also checked where text
    // really has to be converted.
    for (const std::string& title : {std::string("Before"), std::string("\x83\x51\x81\x5b\x83\x80")}) {
        SCOPED_TRACE(title);
        const ReadResult read = readBytesFor(";comment\r\nBEFORE," + title + ",,,,,,GBA,,\r\n" + longLine +
                                                 "\r\nAFTER,After,,,,,,GBA,,\r\n" + longLine + "\nLAST,Last,,,,,,GBA,,",
                                             "GBA");
        ASSERT_TRUE(read.encoding.has_value());
        EXPECT_EQ(read.longLines, (std::vector<std::uint64_t>{3, 5}));
        EXPECT_EQ(read.database.ids(), (std::vector<std::string>{"BEFORE", "AFTER", "LAST"}));
        ASSERT_NE(read.database.find("BEFORE"), nullptr);
        EXPECT_EQ(read.database.find("BEFORE")->title, cp932ToUtf8(title));
    }
}

TEST(TitleDatabaseRead, MissingFileLeavesTheDatabaseEmpty)
{
    TempFolder folder;
    TitleDatabase db;
    EXPECT_EQ(readDatabaseForMachine(folder / "none.txt", "PS", db), std::nullopt);
    EXPECT_EQ(db.count(), 0u);
    EXPECT_TRUE(db.comments().empty());
}

TEST(TitleDatabaseTest, KeysAreOrderedByCp932Bytes)
{
    TitleDatabase db;
    for (const char* id : {"b", "ｱ", "漾", "B", "a"}) db.add(TitleRecord::parse(id));
    std::vector<std::string> keys;
    for (const auto& [key, record] : db.records()) keys.push_back(key);
    // Compared as UTF-8, 漾 (E6 first) would come before ｱ (EF first). In CP932 ｱ is the single
    // byte B1 and 漾 starts with E0, so the order turns round.
    EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "b", "ｱ", "漾"}));
}

}  // namespace
}  // namespace bq
