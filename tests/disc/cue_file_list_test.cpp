// The FILE lines of a cue sheet as the reader and the rewrite of a renamed set both read them:
// names, their places in the sheet, the encoding, and a rewrite the reader then reads back.

#include "disc/cue_file_list.h"
#include "disc/cue_sheet.h"

#include "disc/cd_sector.h"
#include "disc/control_text.h"
#include "disc/disc_test_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace bq {
namespace {

// Names come in sheet order with repeats kept, so comparing the result checks the number and order
// of FILE lines as well as their spelling.
std::vector<std::string> namesOf(const CueFileList& list)
{
    std::vector<std::string> names;
    for (const CueDataFile& file : list.files) names.push_back(file.name);
    return names;
}

// Renames X.bin (in any case) to Y.bin, as a set's moves would.
std::optional<std::string> xToY(std::string_view name)
{
    // These two spellings match exactly; for another name, nullopt tells the rewrite to keep it as
    // written. Old and new names are 5 bytes each, so this rename does not shift the rest of a
    // line.
    if (name == "X.bin" || name == "x.BIN") return std::string("Y.bin");
    return std::nullopt;
}

TEST(CueFileList, FileLinesNameTheirDataFilesAndARewriteChangesOnlyThoseNames)
{
    struct Case {
        const char* what;
        std::string cue;
        std::vector<std::string> files;
        std::string renamed;
    };
    const std::vector<Case> cases = {
        {"quoted, CR LF",
         "FILE \"X.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n",
         {"X.bin"},
         "FILE \"Y.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n"},
        {"bare", "FILE X.bin BINARY\n  TRACK 01 MODE1/2352\n", {"X.bin"}, "FILE Y.bin BINARY\n  TRACK 01 MODE1/2352\n"},
        {"lower-case file after other commands",
         "REM GENRE Game v1.0\r\nCATALOG 0000000000000\r\nfile \"x.BIN\" BINARY\r\n",
         {"x.BIN"},
         "REM GENRE Game v1.0\r\nCATALOG 0000000000000\r\nfile \"Y.bin\" BINARY\r\n"},
        {"several FILE lines, one kept",
         "FILE \"X.bin\" BINARY\nTRACK 01 AUDIO\nFILE \"Track02.bin\" BINARY\nFILE \"X.bin\" BINARY\n",
         {"X.bin", "Track02.bin", "X.bin"},
         "FILE \"Y.bin\" BINARY\nTRACK 01 AUDIO\nFILE \"Track02.bin\" BINARY\nFILE \"Y.bin\" BINARY\n"},
        {"blanks in quotes, no line end",
         "\tFILE \"My Game v1.0.bin\" BINARY",
         {"My Game v1.0.bin"},
         "\tFILE \"My Game v1.0.bin\" BINARY"},
        {"a vertical tab after FILE is a blank", "FILE\vX.bin BINARY\n", {"X.bin"}, "FILE\vY.bin BINARY\n"},
        {"form feed and vertical tab around the name",
         "FILE\f\"X.bin\"\vBINARY\n",
         {"X.bin"},
         "FILE\f\"Y.bin\"\vBINARY\n"},
        {"a type-less or WAVE line still names its file",
         "FILE X.bin\nFILE \"a.wav\" WAVE\n",
         {"X.bin", "a.wav"},
         "FILE Y.bin\nFILE \"a.wav\" WAVE\n"},
        {"FILES, FILE alone and an empty name name nothing",
         "FILES \"X.bin\"\r\nFILE\r\nFILE \"\"\r\n",
         {},
         "FILES \"X.bin\"\r\nFILE\r\nFILE \"\"\r\n"},
        {"a quote inside a name or left open names nothing",
         "FILE a\"X.bin\" BINARY\nFILE \"X.bin\"b BINARY\nFILE \"X.bin BINARY\n",
         {},
         "FILE a\"X.bin\" BINARY\nFILE \"X.bin\"b BINARY\nFILE \"X.bin BINARY\n"},
        {"nothing", "", {}, ""},
    };
    for (const Case& c : cases) {
        const CueFileList list = parseCueFileList(c.cue);
        EXPECT_EQ(namesOf(list), c.files) << c.what;
        for (const CueDataFile& file : list.files) {
            ASSERT_LE(file.nameEnd, c.cue.size()) << c.what;
            // The range leaves the quotes out: in FILE "X.bin" BINARY it runs from 6 to 11. It can
            // be compared with the name directly because these sheets are plain ASCII; in a CP932
            // sheet the bytes can differ from the UTF-8 name.
            EXPECT_EQ(c.cue.substr(file.nameBegin, file.nameEnd - file.nameBegin), file.name) << c.what;
        }
        // The ranges in the list belong to this very text, so parse and rewrite must get the same
        // sheet. Finding nothing to rename is a success that returns the text, not a refusal.
        EXPECT_EQ(rewriteCueFileNames(c.cue, list, xToY), c.renamed) << c.what;
    }
}

TEST(CueFileList, LinesAndTypesAreKept)
{
    const CueFileList list = parseCueFileList("REM\r\n\r\nFILE \"a b.bin\" binary\r\nFILE c.wav WAVE\n");
    ASSERT_EQ(list.files.size(), 2u);
    EXPECT_EQ(list.files[0].line, 3u);
    EXPECT_EQ(list.files[0].type, "binary");
    EXPECT_TRUE(list.files[0].quoted);
    EXPECT_EQ(list.files[1].line, 4u);
    EXPECT_EQ(list.files[1].type, "WAVE");
    EXPECT_FALSE(list.files[1].quoted);
}

// The name was bare in the sheet, but a bare name ends at the first blank: without quotes the new
// one would be read back as My. The rewrite therefore adds the quotes itself.
TEST(CueFileList, ANewNameWithBlanksIsQuoted)
{
    const std::string sheet = "FILE X.bin BINARY\n";
    const auto renamed = rewriteCueFileNames(sheet, parseCueFileList(sheet), [](std::string_view) {
        return std::optional<std::string>("My Game\t(1).bin");
    });
    EXPECT_EQ(renamed, "FILE \"My Game\t(1).bin\" BINARY\n");
}

TEST(CueFileList, KeepsTheEncodingTheSheetHad)
{
    // The new name is handed over in UTF-8 for both sheets; the rewrite has to encode it. In CP932
    // 表 is 0x95 0x5C, whose second byte equals an ASCII backslash.
    const auto toTable = [](std::string_view) -> std::optional<std::string> { return std::string("表.bin"); };
    // ソフト.bin in CP932, then a line that is not UTF-8 either.
    const std::string cp932 = "FILE \"\x83\x5C\x83\x74\x83\x67.bin\" BINARY\r\nREM \x82\xA0\r\n";
    const CueFileList sheet = parseCueFileList(cp932);
    EXPECT_TRUE(sheet.cp932);
    ASSERT_EQ(sheet.files.size(), 1u);
    EXPECT_EQ(sheet.files[0].name, "ソフト.bin");
    // The new name goes in as CP932 while the REM bytes 0x82 0xA0 stay as they were; UTF-8 bytes
    // here would leave a sheet in two encodings.
    EXPECT_EQ(rewriteCueFileNames(cp932, sheet, toTable), "FILE \"\x95\x5C.bin\" BINARY\r\nREM \x82\xA0\r\n");

    const std::string utf8 = "FILE \"ソフト.bin\" BINARY\r\n";
    const CueFileList utf8Sheet = parseCueFileList(utf8);
    EXPECT_FALSE(utf8Sheet.cp932);
    EXPECT_EQ(rewriteCueFileNames(utf8, utf8Sheet, toTable), "FILE \"表.bin\" BINARY\r\n");
}

// No rewrite here could be read back with the names intended, so the result is empty rather than a
// changed sheet.
TEST(CueFileList, ARewriteTheSheetCannotHoldLeavesItAsItWas)
{
    struct Case {
        const char* what;
        std::string sheet;
        std::string newName;
    };
    // 484 bytes. Put in place of X.bin in the 40-byte line that uses it, this gives 40 - 5 + 484 =
    // 519 bytes, more than the 510 of one piece.
    const std::string longName = std::string(480, 'n') + ".bin";
    // In the case of a piece before the last, 18 + 500 bytes stand ahead of TRACK, so the line is
    // cut at byte 510. Ya.bin is one byte longer than X.bin and would push a byte over that cut,
    // changing where the second piece starts.
    const std::vector<Case> cases = {
        {"a double quote", "FILE X.bin BINARY\n", "a\"b.bin"},
        {"a line feed", "FILE X.bin BINARY\n", "a\nb.bin"},
        {"a CR", "FILE X.bin BINARY\n", "a\rb.bin"},
        {"a NUL", "FILE X.bin BINARY\n", std::string("a\0b.bin", 7)},
        {"an empty name", "FILE X.bin BINARY\n", ""},
        {"no UTF-8", "FILE X.bin BINARY\n", "\xff.bin"},
        {"a character CP932 lacks, in a CP932 sheet", "FILE X.bin BINARY\nREM \x82\xA0\n", "\xF0\x9F\x8E\xAE.bin"},
        {"a line longer than a 510-byte piece", "REM\nFILE \"X.bin\" BINARY " + std::string(20, 'x') + "\n", longName},
        {"a piece before the last changing its length",
         "FILE X.bin BINARY " + std::string(500, 'p') + "TRACK 01 AUDIO\n", "Ya.bin"},
        // ﾃｩ in CP932 reads as é in UTF-8: once the name that was no UTF-8 goes, the sheet would be
        // read as UTF-8 and the kept name changed with it.
        {"a CP932 sheet that would read as UTF-8", "FILE \"\x83\x5C.bin\" BINARY\nFILE \"\xC3\xA9.bin\" BINARY\n",
         "a.bin"},
    };
    for (const Case& c : cases) {
        const CueFileList list = parseCueFileList(c.sheet);
        ASSERT_FALSE(list.files.empty()) << c.what;
        const std::string first = list.files[0].name;
        const auto renamed =
            rewriteCueFileNames(c.sheet, list, [&](std::string_view name) -> std::optional<std::string> {
                // Matching by the first name leaves later files alone. The last case depends on
                // this: its second name must be kept, and it is the one that would read
                // differently.
                if (name == first) return c.newName;
                return std::nullopt;
            });
        EXPECT_FALSE(renamed) << c.what;
    }
    // Within a piece, and where the length stays, the same lines take a new name.
    const std::string inPiece = "FILE \"X.bin\" BINARY " + std::string(400, 'x') + "\n";
    EXPECT_TRUE(rewriteCueFileNames(inPiece, parseCueFileList(inPiece), xToY));
    // 532 bytes make two pieces, but Y.bin is as long as X.bin, so the cut at byte 510 stays where
    // it was.
    const std::string longLine = "FILE X.bin BINARY " + std::string(500, 'p') + "TRACK 01 AUDIO\n";
    EXPECT_EQ(rewriteCueFileNames(longLine, parseCueFileList(longLine), xToY),
              "FILE Y.bin BINARY " + std::string(500, 'p') + "TRACK 01 AUDIO\n");
}

TEST(CueFileList, APieceOfALongLineIsALineOfItsOwn)
{
    // The REM fills the first piece; the second begins with FILE and names a file.
    const std::string sheet = "REM " + std::string(506, 'x') + "FILE game.bin BINARY\nFILE b.bin BINARY\n";
    const CueFileList list = parseCueFileList(sheet);
    EXPECT_EQ(namesOf(list), (std::vector<std::string>{"game.bin", "b.bin"}));
    ASSERT_EQ(list.files.size(), 2u);
    EXPECT_EQ(list.files[0].line, 1u);
    EXPECT_EQ(list.files[0].pieceBegin, kLinePieceSize);
    EXPECT_EQ(list.files[1].line, 2u);
}

// The reader reads exactly the names the list gives, before and after a rewrite, whatever blanks
// and quotes the lines use.
TEST(CueFileList, TheReaderReadsTheNamesTheListGives)
{
    const std::string track = "  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
    const std::vector<std::string> sheets = {
        "FILE\v\"X.bin\"\vBINARY\n" + track,
        "file\fX.bin\tbinary\r\n" + track,
        "  FILE \"X.bin\" BINARY\r\n" + track,
        "FILE \"X.bin\" BINARY\nFILE\tX.bin\tBINARY\n" + track,
    };
    // Just these two paths exist, so a name that is read wrongly, before or after the rewrite,
    // makes the parse fail. The size of 100 raw sectors leaves room for the track at 00:00:00.
    const auto lookup =
        test::tableLookup({{"/d/X.bin", 100 * kCdRawSectorBytes}, {"/d/Y.bin", 100 * kCdRawSectorBytes}});
    for (const std::string& sheet : sheets) {
        const CueFileList list = parseCueFileList(sheet);
        ASSERT_FALSE(list.files.empty()) << sheet;
        for (const CueDataFile& file : list.files) EXPECT_EQ(file.name, "X.bin") << sheet;
        const auto before = parseCueSheet(sheet, "/d/game.cue", lookup);
        ASSERT_TRUE(before) << sheet << ": " << before.failure();
        EXPECT_EQ(before->tracks.at(0).fileName, "/d/X.bin");

        const auto renamed = rewriteCueFileNames(sheet, list, xToY);
        ASSERT_TRUE(renamed) << sheet;
        EXPECT_EQ(namesOf(parseCueFileList(*renamed)), std::vector<std::string>(list.files.size(), "Y.bin"));
        const auto after = parseCueSheet(*renamed, "/d/game.cue", lookup);
        ASSERT_TRUE(after) << *renamed << ": " << after.failure();
        EXPECT_EQ(after->tracks.at(0).fileName, "/d/Y.bin");
    }
}

}  // namespace
}  // namespace bq
