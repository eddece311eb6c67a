// Databases that are hard to read or to rewrite: a line too long to hold, bytes with more than one
// Unicode twin, a database reached through a symbolic link.

#include "e2e/cli_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace bq {
namespace {

using test::contains;

using test::CliTest;
using test::crlfLines;
using test::databaseLine;
using test::writeBytes;

// A line of 2 MiB, far past what a database line may hold.
std::string longDatabaseLine()
{
    // The title alone is 2,097,152 bytes, twice the 1 MiB named in the messages the tests look
    // for, so the exact length of the other columns does not matter.
    return databaseLine("LONG", std::string(2 * 1024 * 1024, 'T'), "GBA");
}

using LongDatabaseLine = CliTest;

// Only the oversized line may be lost: the title after it is found only if reading picks up again
// at the next line, and the one before it must not be dropped either.
TEST_F(LongDatabaseLine, RenameFindsTitlesBeforeAndAfterItAndNamesItsLine)
{
    writeBytes(images() / "a.gba", test::gbaImage("ALPHA", "AAAJ", "01"));
    writeBytes(images() / "z.gba", test::gbaImage("ZULU", "ZZZJ", "99"));
    const std::string database = writeDatabase({";titles", databaseLine("AAAJ", "Alpha Title", "GBA"),
                                                longDatabaseLine(), databaseLine("ZZZJ", "Zulu Title", "GBA")});

    const test::ProgramResult result = runRename("GBA", database);

    // The error text is cut to 2000 characters in failure output, so that a program echoing the
    // long line would not flood the test log with megabytes.
    ASSERT_EQ(result.exitStatus, 0) << result.err.substr(0, 2000);
    EXPECT_TRUE(std::filesystem::exists(images() / "Alpha Title.gba"));
    EXPECT_TRUE(std::filesystem::exists(images() / "Zulu Title.gba"));
    EXPECT_TRUE(contains(result.err, "Line 3 is longer than 1 MiB and was skipped : " + (start() / database).string()))
        << result.err.substr(0, 2000);
}

TEST_F(LongDatabaseLine, GenerateNamesItsLineAndStillAppends)
{
    writeBytes(images() / "a.gba", test::gbaImage("ALPHA", "AAAJ", "01"));
    const std::string existing = crlfLines({databaseLine("OLDJ", "Old", "GBA"), longDatabaseLine()});
    writeBytes(start() / "list.txt", existing);

    const test::ProgramResult result = run({"generate", "-m", "GBA", "-f", images().string(), "-d", "list.txt"});

    ASSERT_EQ(result.exitStatus, 0) << result.err.substr(0, 2000);
    EXPECT_TRUE(contains(result.err, "Line 2 is longer than 1 MiB and was skipped")) << result.err.substr(0, 2000);
    // The line is skipped for reading only. Its bytes stay in the file, and the new line goes
    // after them.
    EXPECT_EQ(startFile("list.txt"), existing + crlfLines({"AAAJ," + imagesInCp932() + "/a,,,,,,GBA,,"}));
}

// Unlike generate, which appends, merge writes the database anew, so skipping a line it cannot
// hold would delete it. It must refuse instead, whichever of the two files has the line.
TEST_F(LongDatabaseLine, MergeStopsWithAnErrorAndLeavesTheDatabaseUnchanged)
{
    struct Case {
        const char* name;
        bool inDatabase;
    };
    const std::string withLongLine = crlfLines({databaseLine("AAAJ", "A", "GBA"), longDatabaseLine()});
    // The keys are out of order on purpose: even a rewrite that added nothing would sort BBBJ
    // before ZZZJ and show up as a change.
    const std::string plain = crlfLines({databaseLine("ZZZJ", "Z", "GBA"), databaseLine("BBBJ", "B", "GBA")});
    for (const Case& c : {Case{"in the database", true}, Case{"in the add file", false}}) {
        SCOPED_TRACE(c.name);
        resetFolders();
        const std::string database = c.inDatabase ? withLongLine : plain;
        writeBytes(start() / "main.txt", database);
        writeBytes(start() / "add.txt", c.inDatabase ? plain : withLongLine);

        const test::ProgramResult result = run({"merge", "-d", "main.txt", "-a", "add.txt"});

        EXPECT_EQ(result.exitStatus, 1) << result.err;
        // The message must name the file that holds the long line, by its full path although the
        // command was given a relative name. The line is second in either role, so the number
        // stays 2.
        const std::string holder = (start() / (c.inDatabase ? "main.txt" : "add.txt")).string();
        EXPECT_TRUE(contains(result.err, "Not merged, line 2 is longer than 1 MiB : " + holder)) << result.err;
        EXPECT_EQ(startFile("main.txt"), database);
    }
}

using MergeFaithful = CliTest;

// merge must write through the link into the shared file, and carry over the database's lines as
// bytes. Decoding them to Unicode and encoding them again would settle each pair of twins on one
// code and change the other.
TEST_F(MergeFaithful, ALinkedDatabaseKeepsItsLinkAndItsLinesBytes)
{
    namespace fs = std::filesystem;
    // NEC and IBM rows whose characters have a standard-row twin; only the bytes tell them apart.
    const std::string kept = crlfLines({
        ";\xED\x40\x87\x90\xFA\x40 \xFA\x5C\x81\xE0\xEE\xEF",
        databaseLine("AAAJ", "\xED\x40 and \xFA\x5C", "GBA") + "extra,columns",
        databaseLine("CCCJ", "\x87\x90 and \x81\xE0, \xFA\x40 and \xEE\xEF", "GBA"),
    });
    fs::create_directories(root() / "shared");
    writeBytes(root() / "shared" / "titles.txt", kept);
    // A relative target is resolved from the folder the link lies in, so this relies on start()
    // being directly below root(), beside "shared".
    fs::create_symlink("../shared/titles.txt", start() / "main.txt");
    writeBytes(start() / "add.txt", crlfLines({databaseLine("BBBJ", "Added", "GBA")}));

    const test::ProgramResult result = run({"merge", "-d", "main.txt", "-a", "add.txt"});

    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // Writing a new file and moving it over main.txt would leave a regular file here and the
    // shared database without the merged line.
    EXPECT_TRUE(fs::is_symlink(start() / "main.txt"));
    EXPECT_EQ(fs::read_symlink(start() / "main.txt"), fs::path("../shared/titles.txt"));
    // BBBJ is sorted in between the old lines, which are otherwise untouched. AAAJ even keeps
    // "extra,columns": a line already in the database is not cut to nine columns, as the added
    // MMMJ line is in the merge test with eleven columns.
    EXPECT_EQ(test::readBytes(root() / "shared" / "titles.txt"),
              crlfLines({
                  ";\xED\x40\x87\x90\xFA\x40 \xFA\x5C\x81\xE0\xEE\xEF",
                  databaseLine("AAAJ", "\xED\x40 and \xFA\x5C", "GBA") + "extra,columns",
                  databaseLine("BBBJ", "Added", "GBA"),
                  databaseLine("CCCJ", "\x87\x90 and \x81\xE0, \xFA\x40 and \xEE\xEF", "GBA"),
              }));
}

}  // namespace
}  // namespace bq
