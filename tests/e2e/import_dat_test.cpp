// import-dat end to end: DAT files of both kinds imported by the real program, then images
// renamed by the database they made.

#include "e2e/disc_cli_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bq {
namespace {

using test::contains;
using test::crlfLines;
using test::databaseLine;
using test::DiscCliTest;
using test::Files;
using test::readBytes;
using test::writeBytes;

// Imports always go to titles.txt, named relative to the start folder, where the tests also put
// their DAT files and read the result back.
class ImportDat : public DiscCliTest {
protected:
    // The options go before the DAT files, which end the command line in the order given; that
    // order matters to tests with several files.
    test::ProgramResult import(const std::string& machine, const std::vector<std::string>& dats,
                               const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> arguments{"import-dat", "-m", machine, "-d", "titles.txt"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.insert(arguments.end(), dats.begin(), dats.end());
        return run(arguments);
    }
};

// The exact sentence a run prints, so a test pins all four counts at once. A game whose identifier
// already has a line counts as kept, also when that line came from the same DAT.
std::string summary(size_t added, size_t replaced, size_t kept, size_t skipped)
{
    return "The DAT files have been imported. Lines added:" + std::to_string(added) +
           " Replaced:" + std::to_string(replaced) + " Kept:" + std::to_string(kept) +
           " Skipped:" + std::to_string(skipped);
}

std::string lower(std::string text)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Each machine's DATs, in both formats, with commas, ampersands, Japanese names and a game listed
// twice: imported into a new database, then a rename by it gives each image its DAT's title; a
// second import changes no byte of the database.
TEST_F(ImportDat, ImportedDatsNameTheImagesAndASecondImportChangesNothing)
{
    const test::CrcImage nes = test::fcNesImage(41);
    const test::CrcImage nes2 = test::fcNesImage(42);
    // This checksum covers the header too, unlike nes2.id, so only a rename with --crc can match
    // it.
    const std::string nesWholeCrc = test::zlibCrcText(nes2.bytes);
    // The disc names itself SLUS_005.94 while the DATs below say SLUS-00594: the PS cases pass
    // only if both spellings lead to the same identifier.
    const Files psSet = test::stored(test::DiscLayout::CueBin, psDisc("SLUS_005.94", 43))("X");
    // added and kept are the counts of the first import. renamed is the folder expected after the
    // rename; the PS cases leave it empty, as their expected files are put together in the loop.
    struct Case {
        std::string what;
        std::string machine;
        std::string dat;
        Files images;
        Files renamed;
        size_t added, kept;
        std::vector<std::string> renameOptions;
    };
    // The first and third games share the serial AGB-ABCJ-JPN, so three games make two lines added
    // and one kept, and the first title wins. The &amp; must reach the file name as a plain
    // ampersand, and the commas must survive the comma-separated database.
    const std::string gbaXml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<datafile>\n<header><name>GBA</name></header>\n"
        "<game name=\"Alpha, Beta &amp; Gamma (Japan) (En,Ja)\">\n"
        "  <description>Alpha, Beta &amp; Gamma (Japan) (En,Ja)</description>\n"
        "  <rom name=\"a.gba\" size=\"1024\" crc=\"12345678\" serial=\"AGB-ABCJ-JPN\"/>\n</game>\n"
        "<game name=\"伝説の剣 (Japan)\">\n  <description>伝説の剣 (Japan)</description>\n"
        "  <rom name=\"d.gba\" size=\"1024\" crc=\"87654321\" serial=\"AGB-DNSJ-JPN\"/>\n</game>\n"
        "<game name=\"Alpha again (Japan)\">\n  <rom name=\"b.gba\" size=\"1024\" crc=\"11111111\" "
        "serial=\"AGB-ABCJ-JPN\"/>\n</game>\n</datafile>\n";
    // The same three games as in the XML, but here the ampersand stands as it is and the last game
    // has no rom at all: the serial alone has to identify it.
    const std::string gbaText =
        "clrmamepro (\n\tname \"GBA\"\n)\n\n"
        "game (\n\tname \"Alpha, Beta & Gamma (Japan) (En,Ja)\"\n\tserial \"AGB-ABCJ-JPN\"\n"
        "\trom ( name a.gba size 1024 crc 12345678 )\n)\n"
        "game (\n\tname \"伝説の剣 (Japan)\"\n\tserial \"AGB-DNSJ-JPN\"\n\trom ( name d.gba size 1024 crc 87654321 "
        ")\n)\n"
        "game (\n\tname \"Alpha again (Japan)\"\n\tserial \"AGB-ABCJ-JPN\"\n)\n";
    // The images carry the four-letter codes ABCJ and DNSJ, the middle parts of the DATs' serials;
    // the rename depends on the import cutting them out.
    const Files gbaImages = {{"a.gba", test::gbaImage("ALPHA", "ABCJ", "01")},
                             {"d.gba", test::gbaImage("DENSETSU", "DNSJ", "01")}};
    const Files gbaRenamed = {{"Alpha, Beta & Gamma (Japan) (En,Ja).gba", gbaImages.at("a.gba")},
                              {"伝説の剣 (Japan).gba", gbaImages.at("d.gba")}};
    // Only the data file can be listed with its old bytes. The cue sheet's text changes with the
    // rename, so it is handled after the run.
    Files psRenamed;
    for (const auto& [name, bytes] : psSet) {
        if (name.ends_with(".bin")) psRenamed["Saru, Get You & Me (Japan).bin"] = bytes;
    }
    const std::vector<Case> cases = {
        {"GBA, Logiqx XML", "GBA", gbaXml, gbaImages, gbaRenamed, 2, 1, {}},
        {"GBA, clrmamepro text", "GBA", gbaText, gbaImages, gbaRenamed, 2, 1, {}},
        {"PS, Logiqx XML with a serial element",
         "PS",
         "<datafile>\n<game name=\"Saru, Get You &amp; Me (Japan)\">\n<serial>SLUS-00594</serial>\n"
         "<rom name=\"x.bin\" size=\"1\" crc=\"00000001\"/>\n</game>\n</datafile>\n",
         psSet,
         {},
         1,
         0,
         {}},
        {"PS, clrmamepro text",
         "PS",
         "game ( name \"Saru, Get You & Me (Japan)\" serial \"SLUS-00594\" )\n",
         psSet,
         {},
         1,
         0,
         {}},
        // A Famicom DAT of ROMs without their 16-byte header matches what the reader sums.
        {"FC, headerless CRCs",
         "FC",
         "game ( name \"Famicom & Co (Japan)\" rom ( name x.nes size 4096 crc " + lower(nes.id) + " ) )\n",
         {{"x.nes", nes.bytes}},
         {{"Famicom & Co (Japan).nes", nes.bytes}},
         1,
         0,
         {}},
        // One of whole .nes files, header and all, matches only the whole file's checksum.
        {"FC, CRCs of whole files with their header",
         "FC",
         "<datafile><game name=\"Famicom, Whole (Japan)\"><rom name=\"x.nes\" size=\"4112\" crc=\"" + nesWholeCrc +
             "\"/></game></datafile>",
         {{"x.nes", nes2.bytes}},
         {{"Famicom, Whole (Japan).nes", nes2.bytes}},
         1,
         0,
         {"--crc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from fresh folders; a titles.txt left by the case before would turn
        // added lines into kept ones.
        resetFolders();
        writeBytes(start() / "game.dat", c.dat);
        for (const auto& [name, bytes] : c.images) writeBytes(images() / name, bytes);

        const test::ProgramResult first = import(c.machine, {"game.dat"});
        ASSERT_EQ(first.exitStatus, 0) << first.err;
        EXPECT_TRUE(contains(first.out, summary(c.added, 0, c.kept, 0))) << first.out;
        // Taken before the repeated imports, as the bytes both of them must leave unchanged.
        const std::string database = startFile("titles.txt");
        // The second import must change nothing, with or without --overwrite. For the GBA cases
        // all 2 + 1 = 3 games are then kept and none replaced, so even with --overwrite the
        // repeated serial's later title does not displace the first.
        for (const bool overwrite : {false, true}) {
            const test::ProgramResult again =
                import(c.machine, {"game.dat"},
                       overwrite ? std::vector<std::string>{"--overwrite"} : std::vector<std::string>{});
            ASSERT_EQ(again.exitStatus, 0) << again.err;
            EXPECT_TRUE(contains(again.out, summary(0, 0, c.added + c.kept, 0))) << again.out;
            EXPECT_EQ(startFile("titles.txt"), database);
        }

        const test::ProgramResult renamed = runRename(c.machine, "titles.txt", c.renameOptions);
        ASSERT_EQ(renamed.exitStatus, 0) << renamed.err;
        Files expected = c.renamed;
        if (c.machine == "PS") {
            // The cue sheet moves with its data file and is rewritten to name it.
            for (const auto& entry : test::treeOf(images())) {
                // The sheet's bytes are taken from the folder as found, so the comparison below
                // does not test them; the assertion after this loop checks that the sheet has its
                // new name.
                if (entry.first.ends_with(".cue")) expected[entry.first] = entry.second.bytes;
            }
            ASSERT_TRUE(test::treeOf(images()).count("Saru, Get You & Me (Japan).cue"));
            for (const auto& [name, bytes] : psRenamed) expected[name] = bytes;
        }
        // The whole tree is compared, so an image left under its old name fails the case as surely
        // as a missing new one.
        EXPECT_EQ(test::treeOf(images()), test::asTree(expected));
    }
}

// The Famicom's two kinds of DAT told apart by what rename finds without --crc.
TEST_F(ImportDat, AWholeFileChecksumIsNotWhatTheFamicomReaderSums)
{
    const test::CrcImage nes = test::fcNesImage(44);
    writeBytes(images() / "x.nes", nes.bytes);
    // The checksum is taken over the whole file, header included. The import accepts it, as any
    // eight hexadecimal digits will do; the mismatch shows only when the rename, run without
    // --crc, finds no title and leaves x.nes where it is.
    writeBytes(start() / "whole.dat",
               "game ( name Whole rom ( name x.nes crc " + test::zlibCrcText(nes.bytes) + " ) )\n");
    ASSERT_EQ(import("FC", {"whole.dat"}).exitStatus, 0);
    const test::ProgramResult renamed = runRename("FC", "titles.txt");
    EXPECT_TRUE(std::filesystem::exists(images() / "x.nes")) << renamed.out;
}

// Bad and hostile files: each reported with its file and line or game, nothing of it imported,
// the rest of the run going on; the database unchanged where nothing valid was read.
TEST_F(ImportDat, ReportsWhatItPassesOverAndLeavesTheDatabaseAloneWhenNothingWasRead)
{
    // Each text in reported is searched for on its own, so their order on standard error is free.
    // The exit status is 1 where a DAT was recognised but something in it was passed over or
    // refused, and 2 where the file is no DAT.
    struct Case {
        std::string what;
        std::string machine;
        std::string dat;
        int exitStatus;
        std::vector<std::string> reported;  // on standard error
        std::vector<std::string> added;     // database lines the run adds
    };
    // Entity a is 16 characters long, and each one from b to l is 16 references to the one before:
    // b expands to 256 characters and l to 16^12, about 281 trillion. The run can only end if it
    // refuses the file instead of expanding the name.
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile [\n<!ENTITY a \"aaaaaaaaaaaaaaaa\">\n";
    for (char c = 'b'; c <= 'l'; ++c) {
        laughs += std::string("<!ENTITY ") + c + " \"";
        for (int i = 0; i < 16; ++i) laughs += std::string("&") + static_cast<char>(c - 1) + ";";
        laughs += "\">\n";
    }
    laughs += "]>\n<datafile><game name=\"&l;\"><serial>AGB-ABCJ-JPN</serial></game></datafile>\n";
    // 5000 elements opened and never closed. The expected report is about the nesting, not about a
    // file cut short, so the depth has to be noticed before the end of the input.
    std::string deep = "<datafile>\n<game name=\"deep\"><serial>AGB-ABCJ-JPN</serial>";
    for (int i = 0; i < 5000; ++i) deep += "<x>";
    // libxml2 hands over nothing of the stretch it was parsing at an error: padding puts the good
    // game some way before it.
    const std::string good =
        "<game name=\"Good (Japan)\"><serial>AGB-GOOJ-JPN</serial></game><!--" + std::string(8192, ' ') + "-->\n";
    // The identifier is the middle part of AGB-GOOJ-JPN, and the line holds Japan in a field of
    // its own besides the title.
    const std::string goodLine = databaseLine("GOOJ", "Good (Japan)", "GBA", "", "Japan");
    const std::vector<Case> cases = {
        {"not a DAT", "GBA", "A,Title,,,,,,GBA,,\r\n", 2, {"Not a DAT file", "game.dat"}, {}},
        {"XML cut short before any game ended",
         "GBA",
         "<datafile>\n<game name=\"x\">\n<serial>AGB-",
         1,
         {"DAT file cut short or malformed", "game.dat:3:"},
         {}},
        {"XML cut short after a game",
         "GBA",
         "<datafile>\n" + good + "<game name=\"x\">\n<serial>AGB",
         1,
         {"game.dat:4:"},
         {goodLine}},
        {"a game without name",
         "GBA",
         "<datafile>\n<game><serial>AGB-NONJ-JPN</serial></game>\n" + good + "</datafile>\n",
         1,
         {"Game without a name, skipped : ", "game.dat:2:"},
         {goodLine}},
        {"a CRC of 7 digits",
         "FC",
         "game ( name \"Bad CRC\" rom ( name x.nes crc 1234567 ) )\n",
         1,
         {"CRC is not 8 hexadecimal digits, skipped : ", "game.dat:1: Bad CRC [1234567]"},
         {}},
        {"a serial that gives no identifier",
         "GBA",
         "<datafile>\n" + good + "<game name=\"Odd\"><serial>AGB-TOOLONG</serial></game>\n</datafile>\n",
         1,
         {"Serial gives no identifier for this machine, skipped : ", "game.dat:3: Odd [AGB-TOOLONG]"},
         {goodLine}},
        {"a game without any serial",
         "GBA",
         "<datafile>\n<game name=\"Bare\"/>\n</datafile>\n",
         1,
         {"Game gives no identifier for this machine, skipped : ", "game.dat:2: Bare"},
         {}},
        {"a name with a line break",
         "GBA",
         "<datafile>\n<game name=\"x\"><description>Two\nlines</description><serial>AGB-TWOJ</serial></game>"
         "\n</datafile>\n",
         1,
         {"control character", "game.dat:2:"},
         {}},
        {"billion laughs", "GBA", laughs, 1, {"DAT file refused", "entities"}, {}},
        {"an external entity",
         "GBA",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE datafile [<!ENTITY x SYSTEM \"/etc/passwd\">]>\n"
         "<datafile><game name=\"&x;\"><serial>AGB-ABCJ-JPN</serial></game></datafile>\n",
         1,
         {"DAT file refused", "entities"},
         {}},
        {"deep nesting", "GBA", deep, 1, {"DAT file refused", "nested"}, {}},
    };
    // A comment line and an entry of another game, so that each case shows whether an import keeps
    // what the database already held.
    const std::string existing = crlfLines({";kept", databaseLine("OLDJ", "Old", "GBA")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetFolders();
        writeBytes(start() / "titles.txt", existing);
        writeBytes(start() / "game.dat", c.dat);
        const test::ProgramResult result = import(c.machine, {"game.dat"});
        EXPECT_EQ(result.exitStatus, c.exitStatus) << result.err;
        for (const std::string& part : c.reported) EXPECT_TRUE(contains(result.err, part)) << result.err;
        // The closing summary is printed even when the whole file was refused.
        EXPECT_TRUE(contains(result.out, "Skipped:")) << result.out;
        std::vector<std::string> lines = {";kept"};
        lines.insert(lines.end(), c.added.begin(), c.added.end());
        lines.push_back(databaseLine("OLDJ", "Old", "GBA"));
        // A new line is expected between the comment and the old entry, GOOJ before OLDJ. With
        // nothing added, the file must equal the old one byte for byte.
        EXPECT_EQ(startFile("titles.txt"), c.added.empty() ? existing : crlfLines(lines));
    }
}

// A DAT that is refused or no DAT does not keep the files after it from being imported.
TEST_F(ImportDat, GoesOnWithTheNextFileAndSaysHowManyItemsItPassedOver)
{
    // The file that is no DAT comes first and the absent one last, so the good game between them
    // is imported only if the run survives the first failure, and is saved only if the last one
    // does not undo it.
    writeBytes(start() / "a.dat", "hello\n");
    writeBytes(start() / "b.dat",
               "game ( name \"Good (Japan)\" serial AGB-GOOJ-JPN )\ngame ( name Bad serial AGB-X )\n"
               "game ( name NoSerial )\n");
    const test::ProgramResult result = import("GBA", {"a.dat", "b.dat", "missing.dat"});
    // The graver status wins: the unusable games in b.dat alone would give 1.
    EXPECT_EQ(result.exitStatus, 2) << result.err;
    // Two of the three skipped are b.dat's games Bad, whose serial gives no identifier, and
    // NoSerial; the count therefore reaches beyond that file's games.
    EXPECT_TRUE(contains(result.out, summary(1, 0, 0, 3))) << result.out;
    EXPECT_TRUE(contains(result.err, "missing.dat")) << result.err;
    EXPECT_EQ(startFile("titles.txt"), crlfLines({databaseLine("GOOJ", "Good (Japan)", "GBA", "", "Japan")}));
}

TEST_F(ImportDat, RefusesAMachineNoDatCanNameWithoutWholeFileChecksums)
{
    const std::string dat = "game ( name Disc rom ( name x.bin crc 0a1b2c3d ) )\n";
    writeBytes(start() / "game.dat", dat);
    // The DAT offers nothing but a CRC, which for PCECD counts as an identifier only with --crc.
    // The refused run goes first, so the check that no titles.txt exists also proves that a
    // refusal creates no empty database.
    const test::ProgramResult refused = import("PCECD", {"game.dat"});
    EXPECT_EQ(refused.exitStatus, 2) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(start() / "titles.txt"));
    const test::ProgramResult taken = import("PCECD", {"game.dat"}, {"--crc"});
    EXPECT_EQ(taken.exitStatus, 0) << taken.err;
    // The CRC becomes the identifier in capitals: 0a1b2c3d in the DAT is 0A1B2C3D in the database.
    EXPECT_EQ(startFile("titles.txt"), crlfLines({databaseLine("0A1B2C3D", "Disc", "PCECD")}));
}

}  // namespace
}  // namespace bq
