// DAT files of both kinds read into games, and the lines made of them.

#include "database/clrmamepro_reader.h"
#include "database/dat_file.h"
#include "database/dat_record.h"
#include "database/logiqx_reader.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace bq {
namespace {

// Pairs a reader's final result with the games it handed over on the way, so a test can check what
// got through before a failure.
struct Read {
    DatReadResult result;
    std::vector<DatGame> games;
};

// Games arrive one at a time through the callback and are moved into the vector in that order.
// Taking a string_view lets input with zero bytes through whole.
Read readXml(std::string_view text)
{
    Read read;
    read.result = readLogiqxDatBytes(text, [&](DatGame&& game) { read.games.push_back(std::move(game)); });
    return read;
}

// The counterpart for the text format, whose reader takes a stream. Both helpers return the same
// type, so one table can drive either reader.
Read readText(const std::string& text)
{
    Read read;
    std::istringstream in(text);
    read.result = readClrMameProDat(in, [&](DatGame&& game) { read.games.push_back(std::move(game)); });
    return read;
}

const std::string kLogiqx = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE datafile PUBLIC "-//Logiqx//DTD ROM Management Datafile//EN" "http://www.logiqx.com/Dats/datafile.dtd">
<datafile>
	<header>
		<name>Test - Machine</name>
		<description>Test &amp; more</description>
	</header>
	<game name="Alpha, Beta &amp; Gamma (Japan) (En,Ja)">
		<description>Alpha, Beta &amp; Gamma (Japan) (En,Ja)</description>
		<release name="Alpha" region="JPN" date="2001-03-21"/>
		<rom name="Alpha.gba" size="1024" crc="0a1b2c3d" md5="x" sha1="y" serial="AGB-ABCJ-JPN" status="verified"/>
	</game>
	<machine name="伝説の剣 (Japan)">
		<serial>AGB-DNSJ-JPN</serial>
		<rom name="Densetsu.gba" size="1024" crc="DEADBEEF"/>
		<rom name="Missing.bin" size="1024" status="nodump"/>
	</machine>
	<game name="Empty"/>
</datafile>
)xml";

TEST(LogiqxDat, GivesEachGameWithItsNameDescriptionSerialsRomsAndDate)
{
    const Read read = readXml(kLogiqx);
    ASSERT_EQ(read.result.status, DatStatus::Read) << read.result.message;
    ASSERT_EQ(read.games.size(), 3u);
    const DatGame& alpha = read.games[0];
    EXPECT_EQ(alpha.line, 8u);
    EXPECT_EQ(alpha.name, "Alpha, Beta & Gamma (Japan) (En,Ja)");
    EXPECT_EQ(alpha.description, "Alpha, Beta & Gamma (Japan) (En,Ja)");
    // Comes from the date attribute of the release element.
    EXPECT_EQ(alpha.date, "2001-03-21");
    ASSERT_EQ(alpha.roms.size(), 1u);
    EXPECT_EQ(alpha.roms[0].name, "Alpha.gba");
    EXPECT_EQ(alpha.roms[0].crc, "0a1b2c3d");
    // A serial written as an attribute of a rom stays with that rom, while the machine's serial
    // element below ends up in the serials of the game itself.
    EXPECT_EQ(alpha.roms[0].serial, "AGB-ABCJ-JPN");
    const DatGame& densetsu = read.games[1];
    EXPECT_EQ(densetsu.line, 13u);
    EXPECT_EQ(densetsu.name, "伝説の剣 (Japan)");
    // A missing description stays empty here and is not filled from the name; datRecord makes that
    // choice later.
    EXPECT_EQ(densetsu.description, "");
    EXPECT_EQ(densetsu.serials, std::vector<std::string>{"AGB-DNSJ-JPN"});
    ASSERT_EQ(densetsu.roms.size(), 2u);
    // The rom marked nodump is still listed, with an empty string for the checksum it lacks.
    EXPECT_EQ(densetsu.roms[1].crc, "");
    EXPECT_EQ(read.games[2].name, "Empty");
    EXPECT_TRUE(read.games[2].roms.empty());
}

TEST(ClrMameProDat, GivesEachGameWithItsNameDescriptionSerialsRomsAndDate)
{
    const std::string text =
        "clrmamepro (\n\tname \"Test\"\n\tdescription \"Test & more\"\n)\n\n"
        "game (\n\tname \"Alpha, Beta & Gamma (Japan) (En,Ja)\"\n\tdescription \"Alpha, Beta & Gamma (Japan)\"\n"
        "\tserial \"SLPS-01234, SLPS-01235\"\n"
        "\trom ( name \"Alpha (Track 1).bin\" size 1024 crc 0a1b2c3d md5 00 )\n"
        "\trom ( name alpha.cue size 80 crc 11111111 )\n)\n"
        "resource ( name bios rom ( name b.bin size 1 crc 22222222 ) )\n"
        "machine ( name \"伝説の剣\" year 1998 rom ( name 201-m1.m1 size 2 crc 33333333 flags ( a b ) ) )\n";
    const Read read = readText(text);
    ASSERT_EQ(read.result.status, DatStatus::Read) << read.result.message;
    // Of the four blocks at the top level only game and machine count; the header and the resource
    // block hand over nothing.
    ASSERT_EQ(read.games.size(), 2u);
    const DatGame& alpha = read.games[0];
    EXPECT_EQ(alpha.line, 6u);
    EXPECT_EQ(alpha.name, "Alpha, Beta & Gamma (Japan) (En,Ja)");
    EXPECT_EQ(alpha.description, "Alpha, Beta & Gamma (Japan)");
    // The reader leaves a comma-separated list of serials as one string.
    EXPECT_EQ(alpha.serials, std::vector<std::string>{"SLPS-01234, SLPS-01235"});
    ASSERT_EQ(alpha.roms.size(), 2u);
    // Brackets inside quotes belong to the value and open or close no block.
    EXPECT_EQ(alpha.roms[0].name, "Alpha (Track 1).bin");
    EXPECT_EQ(alpha.roms[0].crc, "0a1b2c3d");
    EXPECT_EQ(alpha.roms[1].name, "alpha.cue");
    const DatGame& densetsu = read.games[1];
    EXPECT_EQ(densetsu.name, "伝説の剣");
    // The format's year field fills the same date member as a full date does, so code using it
    // must expect a bare year.
    EXPECT_EQ(densetsu.date, "1998");
    ASSERT_EQ(densetsu.roms.size(), 1u);
    EXPECT_EQ(densetsu.roms[0].crc, "33333333");
}

// Bad and hostile input: what each reader says of it, where, and which games it still handed over.
TEST(DatReaders, ReportBrokenAndRefuseHostileInputWithTheLine)
{
    // A line of 0 means the line is not checked. The games field counts what was handed over
    // before the reader stopped.
    struct Case {
        const char* what;
        bool xml;
        std::string text;
        DatStatus status;
        std::uint64_t line;
        size_t games;
    };
    // Each entity repeats the one before ten times: a is 10 characters, b is 100, and g reaches
    // 10,000,000. Since g is used twice, expanding this short text would give 20 million
    // characters.
    const std::string laughs =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile [\n<!ENTITY a \"aaaaaaaaaa\">\n"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n"
        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">\n<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">\n"
        "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">\n<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">\n]>\n"
        "<datafile><game name=\"&g;\"><description>&g;</description></game></datafile>\n";
    // Resolving this entity would copy a local file into the game's description.
    const std::string external =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile [\n<!ENTITY secret SYSTEM \"file:///etc/passwd\">\n]>\n"
        "<datafile><game name=\"x\"><description>&secret;</description></game></datafile>\n";
    std::string deepXml = "<datafile>\n<game name=\"ok\"/>\n";
    for (int i = 0; i < 100; ++i) deepXml += "<a>";
    std::string deepText = "game ( name ok )\ngame ( name deep\n";
    for (int i = 0; i < 100; ++i) deepText += "x ( ";
    // libxml2 hands over nothing of the stretch it was parsing when it met the error: the games
    // before it count when they lie some way back.
    const std::string padding = "<!--" + std::string(8192, ' ') + "-->";
    // The UTF-16 case passes its length of 6, since a string built from the bare literal would end
    // at the first zero byte. In the unclosed quote case the value ends at the line break, so the
    // bracket on the next line still closes the game and both games are read.
    const Case cases[] = {
        {"XML cut short inside a game keeps the games before it", true,
         "<datafile>\n<game name=\"a\"><description>A</description></game>" + padding +
             "\n<game name=\"b\">\n<rom name=\"b\"",
         DatStatus::Broken, 4, 1},
        {"XML malformed midway", true,
         "<datafile>\n<game name=\"a\"/>" + padding + "\n<game name=\"b\" & />\n</datafile>\n", DatStatus::Broken, 3,
         1},
        {"XML malformed at once is still a DAT when it says so", true, "<datafile>\n<game name=\"b\" & />\n",
         DatStatus::Broken, 2, 0},
        {"billion laughs is refused before any game", true, laughs, DatStatus::Refused, 0, 0},
        {"an external entity is refused", true, external, DatStatus::Refused, 0, 0},
        {"deep XML nesting is refused", true, deepXml, DatStatus::Refused, 3, 1},
        {"another XML root is no DAT", true, "<html><body>game</body></html>", DatStatus::NotADat, 1, 0},
        {"UTF-16 is refused, as it would hide a declaration", true, std::string("<\0d\0a\0", 6), DatStatus::Refused, 0,
         0},
        {"text cut short inside a game keeps the games before it", false,
         "game ( name a rom ( name a crc 00000000 ) )\ngame ( name b\nrom ( name b", DatStatus::Broken, 3, 1},
        {"an unclosed quote ends at its line", false, "game ( name \"a\n)\ngame ( name b )\n", DatStatus::Read, 0, 2},
        {"a stray value at the top", false, "game ( name a )\nbanana\n", DatStatus::Broken, 2, 1},
        {"deep text nesting is refused", false, deepText, DatStatus::Refused, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Read read = c.xml ? readXml(c.text) : readText(c.text);
        EXPECT_EQ(read.result.status, c.status) << read.result.message;
        if (c.line != 0) {
            EXPECT_EQ(read.result.line, c.line) << read.result.message;
        }
        EXPECT_EQ(read.games.size(), c.games);
    }
}

TEST(DatFile, TellsTheKindByTheFirstBytes)
{
    struct Case {
        std::string head;
        DatFormat format;
    };
    // An XML file is known by its markup even after a byte order mark and blank space. The text
    // format needs both a known first word and an opening bracket: "hello ( world )" fails on the
    // word and "game name x" on the bracket.
    const Case cases[] = {
        {"<?xml version=\"1.0\"?><datafile>", DatFormat::LogiqxXml},
        {"\xEF\xBB\xBF\r\n  <datafile>", DatFormat::LogiqxXml},
        {"clrmamepro (\n\tname \"x\"\n)", DatFormat::ClrMamePro},
        {"game(name x)", DatFormat::ClrMamePro},
        {"SLPS01234,Title,,,,,,PS,,", DatFormat::None},
        {"hello ( world )", DatFormat::None},
        {"game name x", DatFormat::None},
        {"", DatFormat::None},
    };
    for (const Case& c : cases) EXPECT_EQ(datFormatOf(c.head), c.format) << c.head;
}

TEST(DatFile, ReadsAFileOfEitherKindAndNoFifo)
{
    test::TempFolder folder;
    test::writeBytes(folder / "x.dat", kLogiqx);
    test::writeBytes(folder / "t.dat", "clrmamepro ( name x )\ngame ( name a )\n");
    test::writeBytes(folder / "db.txt", "SLPS01234,Title,,,,,,PS,,\r\n");
    size_t games = 0;
    const auto count = [&](DatGame&&) { ++games; };
    EXPECT_EQ(readDatFile(folder / "x.dat", count).status, DatStatus::Read);
    EXPECT_EQ(readDatFile(folder / "t.dat", count).status, DatStatus::Read);
    // The counter runs on over both files: three games from the XML and one from the text.
    EXPECT_EQ(games, 4u);
    EXPECT_EQ(readDatFile(folder / "db.txt", count).status, DatStatus::NotADat);
    EXPECT_EQ(readDatFile(folder / "missing.dat", count).status, DatStatus::Unreadable);
    // A plain open of a FIFO for reading waits until someone opens it for writing. Nobody does
    // here, so a reader that did not turn it away would hang the test.
    ASSERT_EQ(::mkfifo((folder / "fifo.dat").c_str(), 0600), 0);
    EXPECT_EQ(readDatFile(folder / "fifo.dat", count).status, DatStatus::Unreadable);
}

TEST(DatRecord, TakesTheRegionAndLanguageTagsOfTheTitle)
{
    struct Case {
        const char* title;
        const char* tags;
    };
    // Region and language tags are joined with a space and keep their inner commas, so "(USA,
    // Europe) (En,Fr,De) (Rev 1)" gives "USA, Europe En,Fr,De". Revision, disc and status tags are
    // passed over, and a bracket that never closes gives nothing.
    const Case cases[] = {
        {"Game (Japan)", "Japan"},
        {"Game (Japan) (En,Ja)", "Japan En,Ja"},
        {"Game, The (USA, Europe) (En,Fr,De) (Rev 1)", "USA, Europe En,Fr,De"},
        {"Game (World) (Zh-Hant,Pt-BR) (Beta)", "World Zh-Hant,Pt-BR"},
        {"Game (Rev 1) (Disc 1)", ""},
        {"Game (Unl) (Proto)", ""},
        {"Game (Japan", ""},
        {"伝説の剣 (Japan)", "Japan"},
    };
    for (const Case& c : cases) EXPECT_EQ(regionAndLanguageTags(c.title), c.tags) << c.title;
}

TEST(DatRecord, KeepsOnlyAWholeCalendarDay)
{
    struct Case {
        const char* date;
        const char* kept;
    };
    // The separators must match each other, and the day must exist: 2001-02-30 is dropped. A bare
    // year is dropped too, so the year of a ClrMamePro game leaves the date column empty.
    const Case cases[] = {
        {"2001-03-21", "20010321"}, {"2001/03/21", "20010321"}, {"20010321", "20010321"}, {"1998", ""},
        {"2001-02-30", ""},         {"2001-03/21", ""},         {"21.03.2001", ""},       {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(datReleaseDate(c.date), c.kept) << c.date;
}

TEST(DatRecord, MakesTheLineFromTheDescriptionOrTheName)
{
    DatGame game;
    game.name = "name (Japan)";
    game.date = "1998-07-08";
    // With no description the name becomes the title. The line has ten columns: the tags go in the
    // third, the date in the seventh and the machine code in the eighth.
    EXPECT_EQ(datRecord(game, "ABCJ", "GBA").toLine(), "ABCJ,name (Japan),Japan,,,,19980708,GBA,,");
    game.description = "Alpha, Beta & Gamma (Japan) (En,Ja)";
    game.date.clear();
    // The description now takes the place of the name. Both the title and the tags hold a comma,
    // so both are quoted.
    EXPECT_EQ(datRecord(game, "ABCJ", "GBA").toLine(),
              "ABCJ,\"Alpha, Beta & Gamma (Japan) (En,Ja)\",\"Japan En,Ja\",,,,,GBA,,");
}

}  // namespace
}  // namespace bq
