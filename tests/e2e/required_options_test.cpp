// End to end: a command missing an option it cannot run without is a usage error, told before
// the program reads or writes anything.

#include "e2e/cli_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bq {
namespace {

using test::CliTest;
using test::databaseLine;
using test::Tree;
using test::treeOf;
using test::writeBytes;

using RequiredOptions = CliTest;

// Each case leaves out at least one required option while the files on disk would let a complete
// command do real work, so a run that went ahead would show up in the folder comparisons at the
// end.
TEST_F(RequiredOptions, AMissingOneIsAUsageErrorNamingItAndNothingIsTouched)
{
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        std::string said;  // on standard error
    };
    const std::string folder = images().string();
    const std::string database = "titles.txt";
    // Messages use the long option name even where the command line has the short one. With both
    // merge options missing, the database is the one expected to be named.
    const std::vector<Case> cases = {
        {"merge without the file to add", {"merge", "-d", database}, "--add is required"},
        {"merge without the database", {"merge", "--add", "more.txt"}, "--database is required"},
        {"merge with neither names the first", {"merge"}, "--database is required"},
        {"rename without the machine", {"rename", "-f", folder, "-d", database}, "--machine is required"},
        {"rename without the folder", {"rename", "-m", "GBA", "-d", database}, "--folder is required"},
        {"rename without the database", {"rename", "-m", "GBA", "-f", folder}, "--database is required"},
        {"a dry run without the database", {"rename", "-n", "-m", "GBA", "-f", folder}, "--database is required"},
        {"generate without the machine", {"generate", "-f", folder, "-d", "generated.txt"}, "--machine is required"},
        {"generate without the folder", {"generate", "-m", "GBA", "-d", "generated.txt"}, "--folder is required"},
        {"generate without the database", {"generate", "-m", "GBA", "-f", folder}, "--database is required"},
    };
    const std::string image = test::gbaImage("CHECK", "CHKJ", "01");
    // CHKJ matches the identifier in a.gba, so a rename that went ahead would have a new name to
    // give it: Checked.gba. The file generated.txt is left out on purpose, since generate creating
    // it would make the start folder differ.
    const Tree startFiles = {{database, databaseLine("CHKJ", "Checked", "GBA") + "\r\n"},
                             {"more.txt", databaseLine("MORJ", "More", "GBA") + "\r\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetFolders();
        test::writeTree(start(), startFiles);
        writeBytes(images() / "a.gba", image);

        const test::ProgramResult result = run(c.arguments);

        // A program file that cannot be written also ends a run with 2, so the status alone does
        // not prove a usage error; the message checks do.
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
        // Told by the parser, not found missing by a job: no summary, no "not found".
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.find("not found"), std::string::npos) << result.err;
        // Whole trees are compared, so an added file such as a log fails the test as surely as a
        // changed one.
        EXPECT_EQ(treeOf(start()), startFiles);
        EXPECT_EQ(treeOf(images()), (Tree{{"a.gba", image}}));
    }
}

TEST_F(RequiredOptions, HelpNeedsNoneOfThem)
{
    for (const std::string command : {"rename", "generate", "merge"}) {
        SCOPED_TRACE(command);
        // The required options are missing here too, so status 0 shows that help is answered
        // before their absence counts as an error.
        const test::ProgramResult result = run({command, "--help"});
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_NE(result.out.find("REQUIRED"), std::string::npos) << result.out;
    }
}

}  // namespace
}  // namespace bq
