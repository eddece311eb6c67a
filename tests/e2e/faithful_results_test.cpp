// What the program writes and prints says what the files hold: no control byte reaches the
// database or cuts a printed line, N64 dumps are read in every byte order, CP932 names keep their
// bytes in the program's CP932 files, list headers count what is listed, and an archive left
// unread says which option reads it.

#include "e2e/cli_fixture.h"
#include "support/archive_builder.h"

#include <algorithm>

namespace bq::test {
namespace {

// A control byte anywhere but at a line's end: a line cut short, split or acting on a terminal.
::testing::AssertionResult noControlBytesButLineEnds(const std::string& text)
{
    const auto bad = std::find_if(text.begin(), text.end(), [](char c) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, compare
        // below 0x20 and make every CP932 or UTF-8 name look like a control byte. A carriage
        // return counts as bad too; the line feed alone is let through.
        return c != '\n' && (static_cast<unsigned char>(c) < 0x20 || c == 0x7F);
    });
    if (bad == text.end()) return ::testing::AssertionSuccess();
    // PrintToString escapes what it cannot print, so the failure message does not itself send the
    // offending byte to the terminal. The position is a byte offset from the start of the text.
    return ::testing::AssertionFailure() << "control byte " << static_cast<int>(*bad) << " at " << (bad - text.begin())
                                         << " in " << ::testing::PrintToString(text);
}

// Plain byte search, case and spacing included. An empty part is found in every text, so callers
// must pass the full wording they expect.
bool holds(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The .n64 layout: each 32-bit word of the console's order stored little-endian.
std::string reversedWords(std::string bytes)
{
    // Comparing i + 3 with the size, rather than i with size - 3, keeps a text shorter than three
    // bytes from wrapping the unsigned subtraction. One to three bytes left over at the end stay
    // as they are: ABCDEFGHIJ becomes DCBAHGFEIJ.
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) std::reverse(bytes.begin() + i, bytes.begin() + i + 4);
    return bytes;
}

// --- generate ---------------------------------------------------------------------------------

using GeneratedLines = CliTest;

// Each case puts one image that must be refused beside one that must be listed, so a run that gave
// up at the bad image, or that refused everything, would fail as well.
TEST_F(GeneratedLines, AnIdentifierOrNameHoldingAControlByteGetsNoLineAndTheRunSaysWhy)
{
    struct Case {
        const char* name;
        const char* machine;
        // Kept apart from the file name because the message is expected to show the path without
        // its extension.
        std::string badName;   // base name of the image that must get no line
        std::string badImage;  // its file, extension included
        std::string badBytes;
        std::string goodImage;  // beside it, gets its line
        std::string goodBytes;
        std::string goodLine;  // "{}" stands for the image folder
        std::string reason;
        std::string shownId;  // the identifier as the message shows it
    };
    // Written raw, the CR LF would end the generated line early and the rest would stand as a
    // database line of its own, with the same number of commas as a real one.
    const std::string injected = "a\r\nEVIL,Injected,,,,,,GBA,,";
    const std::vector<Case> cases = {
        {"N64 cartridge with a blank code", "N64", "blank", "blank.z64", n64Z64Image(""), "good.z64",
         n64Z64Image("NGDJ"), "NGDJ,{}/good,,,,,,N64,,", "No database line, the identifier holds a control character",
         "\\x00\\x00\\x00\\x00"},
        {"name holding CR LF and a whole database line", "GBA", injected, injected + ".gba",
         gbaImage("EVIL", "AAAJ", "01"), "good.gba", gbaImage("GOOD", "GDDJ", "01"), "GDDJ,{}/good,,,,,,GBA,,",
         "No database line, the name holds a line break or another control character", "AAAJ"},
        {"name holding a tab", "GBA", "tab\there", "tab\there.gba", gbaImage("TAB", "TABJ", "01"), "good.gba",
         gbaImage("GOOD", "GDDJ", "01"), "GDDJ,{}/good,,,,,,GBA,,",
         "No database line, the name holds a line break or another control character", "TABJ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetFolders();
        writeBytes(images() / c.badImage, c.badBytes);
        writeBytes(images() / c.goodImage, c.goodBytes);
        // A line already in the list shows that the run appends to the file and leaves what it
        // held.
        writeBytes(start() / "list.txt", ";kept\r\n");

        const ProgramResult result = run({"generate", "-m", c.machine, "-f", images().string(), "-d", "list.txt"});

        ASSERT_EQ(result.exitStatus, 0) << result.err;
        std::string good = c.goodLine;
        // The list holds the folder in CP932, while the messages checked below show the path as
        // the file system gives it; hence two different spellings of the same folder.
        good.replace(good.find("{}"), 2, imagesInCp932());
        // The whole file is compared, so a stray or partial line for the refused image fails here
        // even if the good line is right.
        EXPECT_EQ(startFile("list.txt"), crlfLines({";kept", good}));
        std::string shownName = (images() / c.badName).string();
        // The search resumes at the escape just put in, which holds none of the three bytes, so
        // the loop moves on and ends. For a, CR, LF, z the CR at 1 becomes four characters, the LF
        // is then found at 5, and the result is a\x0D\x0Az.
        for (size_t at = 0; (at = shownName.find_first_of("\r\n\t", at)) != std::string::npos;) {
            const std::string escape = shownName[at] == '\r' ? "\\x0D" : shownName[at] == '\n' ? "\\x0A" : "\\x09";
            shownName.replace(at, 1, escape);
        }
        EXPECT_TRUE(holds(result.err, c.reason + " : " + shownName + " [" + c.shownId + "]\n")) << result.err;
        EXPECT_TRUE(holds(result.out, "The list has been made. Lines added:1 No line:1")) << result.out;
        EXPECT_TRUE(noControlBytesButLineEnds(result.out + result.err));
    }
}

// --- N64 byte orders ----------------------------------------------------------------------------

using N64ByteOrders = CliTest;

// Three byte orders under three extensions make nine runs, six of them with an extension that
// belongs to another order, so the identifier can only come out right if the order is taken from
// the bytes.
TEST_F(N64ByteOrders, EveryOrderIsIdentifiedWhateverTheExtension)
{
    struct Layout {
        const char* name;
        std::string bytes;
    };
    const std::vector<Layout> layouts = {
        {"console order", n64Z64Image("NABJ")},
        {"16-bit words swapped", n64V64Image("NABJ")},
        {"32-bit words little-endian", reversedWords(n64Z64Image("NABJ"))},
    };
    for (const Layout& layout : layouts) {
        for (const char* extension : {".z64", ".v64", ".n64"}) {
            SCOPED_TRACE(testing::Message() << layout.name << ", " << extension);
            // The renamed dump of the round before would otherwise still be in the folder and show
            // up in the tree compared below.
            resetFolders();
            writeBytes(images() / (std::string("dump") + extension), layout.bytes);
            const std::string database = writeDatabase({databaseLine("NABJ", "Cart Title", "N64")});

            const ProgramResult result = runRename("N64", database);

            ASSERT_EQ(result.exitStatus, 0) << result.err;
            // Besides the new name this requires that the extension stays, even a mismatched one,
            // and that the dump is not rewritten into another byte order.
            EXPECT_EQ(treeOf(images()), (Tree{{std::string("Cart Title") + extension, layout.bytes}}));
        }
    }
}

// --- printed lines ------------------------------------------------------------------------------

using PrintedLines = CliTest;

TEST_F(PrintedLines, ControlBytesAreShownAsEscapesAndNothingAfterThemIsLost)
{
    struct Case {
        const char* name;
        const char* machine;
        std::string image;  // file name
        std::string bytes;
        std::vector<std::string> options;
        // Picks the one stream searched for the line: the -v cases expect it among the messages on
        // standard error, the -n case on standard output.
        bool onOutput;         // the line is a preview's, on standard output
        std::string expected;  // "{}" stands for the image folder
    };
    // Each expected text goes on after the escape up to the closing bracket and line feed. A print
    // that stopped at the first NUL would lose the end of the first case.
    const std::vector<Case> cases = {
        {"identifier holding NUL bytes",
         "N64",
         "blank.z64",
         n64Z64Image(""),
         {"-v"},
         false,
         "Not in the database : {}/blank (\\x00\\x00\\x00\\x00)\n"},
        {"name holding a line break",
         "GBA",
         "two\nlines.gba",
         gbaImage("TWO", "TWOJ", "01"),
         {"-v"},
         false,
         "Not in the database : {}/two\\x0Alines (TWOJ / TWOJ01 / TWO)\n"},
        {"name holding an escape sequence, in a preview",
         "GBA",
         "red\x1B[31m.gba",
         gbaImage("RED", "REDJ", "01"),
         {"-n"},
         true,
         "{}/red\\x1B[31m: Not in the database (REDJ / REDJ01 / RED)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetFolders();
        writeBytes(images() / c.image, c.bytes);
        // The database lists an identifier that no case's image has, which is what brings out the
        // "Not in the database" line.
        const std::string database = writeDatabase({databaseLine("ZZZJ", "Other", c.machine)});

        const ProgramResult result = runRename(c.machine, database, c.options);

        ASSERT_EQ(result.exitStatus, 0) << result.err;
        std::string expected = c.expected;
        expected.replace(expected.find("{}"), 2, images().string());
        EXPECT_TRUE(holds(c.onOutput ? result.out : result.err, expected)) << result.out << result.err;
        EXPECT_TRUE(noControlBytesButLineEnds(result.out + result.err));
    }
}

// --- CP932 names --------------------------------------------------------------------------------

using Cp932Names = CliTest;

TEST_F(Cp932Names, ANameInCp932KeepsItsBytesInTheLogTheBatchFileAndTheDatabase)
{
    struct Case {
        const char* name;
        std::string baseName;  // raw bytes
        bool batchLine;        // CP932 holds the name
        std::string logName;   // as the log shows it
    };
    // None of these names is valid UTF-8. In the last one 0x81 opens a two-byte CP932 character,
    // but the dot that follows in the file name cannot complete it, so the log shows a question
    // mark in its place.
    const std::vector<Case> cases = {
        {"katakana", "\x83\x51\x81\x5B\x83\x80", true, "\x83\x51\x81\x5B\x83\x80"},
        {"half-width katakana", "\xB9\xDE\xB0\xD1", true, "\xB9\xDE\xB0\xD1"},
        // NEC's selection of an IBM character: decoding and encoding again would give FA 5C.
        {"a character CP932 holds twice, in its NEC form", "\xED\x40", true, "\xED\x40"},
        {"neither UTF-8 nor CP932", "bad\x81", false, "bad?"},
    };
    const std::string database = crlfLines({databaseLine("KANJ", "Title", "GBA")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetFolders();
        const std::string image = gbaImage("KANA", "KANJ", "01");
        writeBytes(images() / (c.baseName + ".gba"), image);
        writeBytes(start() / "titles.txt", database);

        // Generating must come first: the rename takes the old name away, and the list would then
        // record Title instead of the bytes under test.
        const ProgramResult generated = run({"generate", "-m", "GBA", "-f", images().string(), "-d", "titles.txt"});
        // By now titles.txt has two lines for KANJ, the original and the one just generated. The
        // image must still become Title, so the earlier line has to win.
        const ProgramResult renamed = runRename("GBA", "titles.txt", {"--batch"});

        ASSERT_EQ(generated.exitStatus, 0) << generated.err;
        ASSERT_EQ(renamed.exitStatus, 0) << renamed.err;
        EXPECT_EQ(treeOf(images()), (Tree{{"Title.gba", image}}));
        const std::string path = imagesInCp932() + "/" + c.logName;
        EXPECT_EQ(startFile("titles.txt"), database + crlfLines({"KANJ," + path + ",,,,,,GBA,,"}));
        // The CR LF right after the name makes sure that nothing trails it in the log line.
        EXPECT_TRUE(holds(startFile("log.txt"), cp932::kRenameStart + path + "\r\n"));
        if (c.batchLine) {
            EXPECT_EQ(startFile("RenameBatch.bat"), crlfLines({"\"" + c.baseName + ".*\" \"Title.*\""}));
        } else {
            // Only the batch line is given up for such a name; the rename itself has already been
            // checked above for every case.
            EXPECT_EQ(startFile("RenameBatch.bat"), "");
            EXPECT_TRUE(holds(renamed.err, "No batch line, a name holds a character CP932 cannot hold")) << renamed.err;
        }
    }
}

// --- owned and missing lists --------------------------------------------------------------------

using ListHeaders = CliTest;

// Four database lines make three titles: Alpha counts once despite its second line, and Beta once
// despite its two identifiers. The run renames d.gba, so Delta is owned, giving 1 of 3 owned and 2
// of 3 missing.
TEST_F(ListHeaders, EachHeaderCountsTheTitlesListedUnderIt)
{
    writeBytes(images() / "d.gba", gbaImage("DELTA", "DDDJ", "01"));
    // Renamed once under a database that had it: owned, but no title of this one.
    std::filesystem::create_directories(start() / "log");
    // Counting the identifiers on record instead of the titles listed would give two owned, ZZZJ
    // and DDDJ, above a list of one.
    writeBytes(start() / "log" / "HaveIDGBA.dat", "ZZZJ\r\n");
    const std::string database = writeDatabase({
        databaseLine("AAAJ", "Alpha", "GBA"),
        databaseLine("AAAJ", "Alpha again", "GBA"),  // an identifier on a second line
        databaseLine("BBBJ CCCJ", "Beta", "GBA"),    // one title, two identifiers
        databaseLine("DDDJ", "Delta", "GBA"),
    });

    const ProgramResult result = runRename("GBA", database);

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(startFile("所持リスト(GBA).txt"), crlfLines({cp932::listHeader(3, 1), "Delta ()"}));
    EXPECT_EQ(startFile("未所持リスト(GBA).txt"), crlfLines({cp932::missingListHeader(3, 2), "Alpha ()", "Beta ()"}));
}

// --- archives left unread -----------------------------------------------------------------------

using UnreadArchives = CliTest;

TEST_F(UnreadArchives, AnImageThatIsAnArchiveSaysWhichOptionReadsIt)
{
    struct Case {
        const char* machine;
        std::vector<ArchiveItem> items;
        std::string id;
    };
    // Supplies both the bytes packed into the archive and the identifier its database line needs,
    // so the two cannot drift apart.
    const CrcImage m1 = neoGeoRom(7);
    const std::vector<Case> cases = {
        {"NEOGEO", {fileItem("201-m1.m1", m1.bytes), fileItem("201-p1.p1", noiseBytes(2048, 3))}, m1.id},
        {"GBA", {fileItem("game.gba", gbaImage("ZIPPED", "ZIPJ", "01"))}, "ZIPJ"},
    };
    const std::string hint = "No identifier read, the image is an archive: turn on reading archives (--archives)";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        resetFolders();
        writeArchive(images() / "game.zip", ArchiveFormat::Zip, c.items);
        const std::string database = writeDatabase({databaseLine(c.id, "Zipped", c.machine)});
        const std::string shown = hint + " : " + (images() / "game").string() + "\n";

        const ProgramResult unread = runRename(c.machine, database);
        const ProgramResult listed = run({"generate", "-m", c.machine, "-f", images().string(), "-d", "list.txt"});

        ASSERT_EQ(unread.exitStatus, 0) << unread.err;
        EXPECT_TRUE(holds(unread.err, shown)) << unread.err;
        EXPECT_TRUE(holds(unread.out, "No identifier:1")) << unread.out;
        EXPECT_TRUE(holds(listed.err, shown)) << listed.err;
        // The unread archive must keep its name, and the next run needs it still in place.
        EXPECT_TRUE(std::filesystem::exists(images() / "game.zip"));

        // Same folder and database as the first run, so the option alone accounts for the
        // different outcome.
        const ProgramResult read = runRename(c.machine, database, {"--archives"});

        ASSERT_EQ(read.exitStatus, 0) << read.err;
        EXPECT_FALSE(holds(read.err, hint)) << read.err;
        // The archive itself takes the title and keeps its .zip extension.
        EXPECT_TRUE(std::filesystem::exists(images() / "Zipped.zip"));
    }
}

}  // namespace
}  // namespace bq::test
