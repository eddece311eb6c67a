// The generate and merge commands end to end: database files written by the real program.

#include "e2e/cli_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace bq {
namespace {

using test::CliTest;
using test::crlfLines;
using test::databaseLine;
using test::readBytes;
using test::writeBytes;
namespace cp932 = test::cp932;

// The lines of a CR LF text, without their ends.
std::vector<std::string> linesOf(const std::string& text)
{
    // Each pass takes the text up to the next CR LF. The loop ends once `at` reaches the size, so
    // a final CR LF adds no empty line: "a\r\nb\r\n" gives "a" and "b", and so does "a\r\nb".
    // Empty text gives no lines, and a lone LF stays inside its line.
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// --- generate --------------------------------------------------------------------------------

using Generate = CliTest;

// Two runs over the same images must leave two copies of the new lines behind the old content:
// generate neither replaces earlier lines nor skips identifiers already present. notes.txt lies
// between the two images by name and must yield no line.
TEST_F(Generate, AppendsALinePerIdentifiedImageOnEveryRun)
{
    struct Case {
        const char* machine;
        std::vector<std::pair<std::string, std::string>> images;  // name, bytes
        std::vector<std::string> lines;                           // without the folder
    };
    const test::CrcImage sfc = test::sfcSmcImage(21);
    const std::vector<Case> cases = {
        // The first identifier (the game code), the image's path without extension, the code.
        {"GBA",
         {{"a.gba", test::gbaImage("ALPHA", "AAAJ", "01")},
          {"notes.txt", "text"},
          {"z.gba", test::gbaImage("ZULU", "ZZZJ", "99")}},
         {"AAAJ,{}/a,,,,,,GBA,,", "ZZZJ,{}/z,,,,,,GBA,,"}},
        // The database calls the Super Famicom SNES.
        {"SFC", {{"rom.smc", sfc.bytes}}, {sfc.id + ",{}/rom,,,,,,SNES,,"}},
    };
    const std::string existing = crlfLines({";kept", databaseLine("OLDJ", "Old", "GBA")});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        // The cases share the fixture's folders; a.gba and z.gba from the first must not lie
        // beside rom.smc in the second.
        resetFolders();
        for (const auto& [name, bytes] : c.images) writeBytes(images() / name, bytes);
        writeBytes(start() / "list.txt", existing);
        std::vector<std::string> expected;
        // The line is taken by value because the replacement changes it. In "AAAJ,{}/a,,,,,,GBA,,"
        // the marker is found at 5 and its two characters give way to the folder, in the encoding
        // the database is written in. Every expected line needs the marker: without one, `find`
        // gives `npos` and `replace` throws.
        for (std::string line : c.lines) expected.push_back(line.replace(line.find("{}"), 2, imagesInCp932()));

        for (int runs = 1; runs <= 2; ++runs) {
            const test::ProgramResult result =
                run({"generate", "-m", c.machine, "-f", images().string(), "-d", "list.txt"});
            // A failed run ends the whole test here, since the comparison below counts on both
            // runs having appended.
            ASSERT_EQ(result.exitStatus, 0) << result.err;
        }

        EXPECT_EQ(startFile("list.txt"), existing + crlfLines(expected) + crlfLines(expected));
        // The images are only read.
        for (const auto& [name, bytes] : c.images) EXPECT_EQ(readBytes(images() / name), bytes) << name;
    }
}

// Appending straight after an unfinished last line would fuse two records into one, losing both
// keys' columns. The expected file has a CR LF put in between, and one after the new line too.
TEST_F(Generate, ADatabaseWhoseLastLineHasNoLineEndKeepsThatLineWhole)
{
    writeBytes(images() / "a.gba", test::gbaImage("ALPHA", "AAAJ", "01"));
    const std::string last = databaseLine("OLDJ", "Old", "GBA");
    writeBytes(start() / "list.txt", last);  // no CR LF after it
    const test::ProgramResult result = run({"generate", "-m", "GBA", "-f", images().string(), "-d", "list.txt"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(startFile("list.txt"), crlfLines({last, "AAAJ," + imagesInCp932() + "/a,,,,,,GBA,,"}));
}

// --- merge -----------------------------------------------------------------------------------

using Merge = CliTest;

// Merges the same two files with and without --overwrite. AAAJ is the only key in both, so its
// line is the only one that differs between the cases: the database's own by default, the added
// one with the option.
TEST_F(Merge, RewritesTheDatabaseWithCommentsFirstAndKeysSorted)
{
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::string sharedKeyLine;  // the line kept for the key both files hold
    };
    const std::vector<Case> cases = {
        {"without --overwrite", {}, databaseLine("AAAJ", "Main A", "GBA")},
        {"with --overwrite", {"--overwrite"}, databaseLine("AAAJ", "Added A", "GBA")},
    };
    // ZZZJ stands before AAAJ here, so output that merely kept the input order would fail the
    // check for sorted keys.
    const std::string main = crlfLines({
        ";main comment",
        databaseLine("ZZZJ", "Zed", "GBA"),
        databaseLine("AAAJ", "Main A", "GBA"),
    });
    const std::string added = crlfLines({
        ";added comment",
        databaseLine("AAAJ", "Added A", "GBA"),
        databaseLine("KKKJ", cp932::kDensetsu, "GBA", "20040708", "Jp"),
        // Eleven columns: the two after the ninth are dropped.
        "MMMJ,Mid,l,s,p,g,20010101,GBA,r,extra1,extra2",
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetFolders();
        // merge writes its result into main.txt, so each case needs the original content again.
        writeBytes(start() / "main.txt", main);
        writeBytes(start() / "add.txt", added);
        std::vector<std::string> arguments{"merge", "-d", "main.txt", "-a", "add.txt"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());

        const test::ProgramResult result = run(arguments);

        ASSERT_EQ(result.exitStatus, 0) << result.err;
        const std::string merged = startFile("main.txt");
        // Guards the `substr` below: with fewer than two bytes, `size() - 2` would wrap round to a
        // huge position and `substr` would throw.
        ASSERT_GE(merged.size(), 2u);
        // Checked on the raw text because linesOf gives the same lines whether or not the last one
        // is ended.
        EXPECT_EQ(merged.substr(merged.size() - 2), "\r\n");
        std::vector<std::string> lines = linesOf(merged);
        // Two comments and four keys, AAAJ counted once. It must be an assertion, as the sort
        // below reaches two elements into the vector.
        ASSERT_EQ(lines.size(), 6u) << merged;
        // Both files' comments lead; their order between the files is not the point here.
        std::sort(lines.begin(), lines.begin() + 2);
        // After the comments come the keys in order: AAAJ, KKKJ, MMMJ, ZZZJ. The MMMJ line keeps
        // its nine columns up to "r" and the comma after them, without "extra1,extra2".
        EXPECT_EQ(lines, (std::vector<std::string>{
                             ";added comment",
                             ";main comment",
                             c.sharedKeyLine,
                             databaseLine("KKKJ", cp932::kDensetsu, "GBA", "20040708", "Jp"),
                             "MMMJ,Mid,l,s,p,g,20010101,GBA,r,",
                             databaseLine("ZZZJ", "Zed", "GBA"),
                         }));
        EXPECT_EQ(startFile("add.txt"), added);
    }
}

}  // namespace
}  // namespace bq
