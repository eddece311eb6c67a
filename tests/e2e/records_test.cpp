// The log, the batch file and the database lines keep pace with the files: names the batch
// file could never run get no line, a full disk leaves whole lines only, and temporaries a
// killed run left are cleared by the next.

#include "e2e/cli_fixture.h"
#include "platform/unique_fd.h"
#include "support/small_disk.h"

#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace bq::test {
namespace {

// "成功 - ID : " lines of a log.
size_t successLines(const std::string& log)
{
    size_t count = 0;
    for (size_t at = log.find(cp932::kSuccessId); at != std::string::npos; at = log.find(cp932::kSuccessId, at + 1))
        ++count;
    return count;
}

// Every line ends in CR LF, nothing follows the last, and no line holds a lone CR or LF.
::testing::AssertionResult wholeLines(const std::string& text)
{
    for (size_t at = 0; at < text.size(); ++at) {
        const bool pairStart = text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n';
        if (pairStart) {
            ++at;
        } else if (text[at] == '\r' || text[at] == '\n') {
            return ::testing::AssertionFailure() << "lone line break at byte " << at;
        }
    }
    if (!text.empty() && !text.ends_with("\r\n")) return ::testing::AssertionFailure() << "cut last line";
    return ::testing::AssertionSuccess();
}

// A text as the program prints it: each control byte as \xNN.
std::string printed(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
            continue;
        }
        char escape[5];
        std::snprintf(escape, sizeof escape, "\\x%02X", byte);
        out += escape;
    }
    return out;
}

class RecordsTest : public CliTest {};

TEST_F(RecordsTest, NameTheBatchFileCouldNotRunGetsNoBatchLineButTheSetMoves)
{
    struct Set {
        std::string oldName;
        std::string code;
        std::string title;
    };
    const std::vector<Set> sets{
        {"plain", "AAAJ", "Plain Title"},
        {"line\r\nbreak", "AABJ", "Line Break"},
        {"x\n&del *.*", "AACJ", "Deleter"},
        {"tab\there", "AADJ", "Tab Here"},
        {"emoji \xF0\x9F\x8E\xAE", "AAEJ", "Emoji"},
    };
    std::vector<std::string> database;
    for (const Set& set : sets) {
        writeBytes(images() / (set.oldName + ".gba"), gbaImage("GAME", set.code, "01"));
        writeBytes(images() / (set.oldName + ".sav"), "save of " + set.code);
        database.push_back(databaseLine(set.code, set.title, "GBA"));
    }
    const ProgramResult result = runRename("GBA", writeDatabase(database), {"--batch"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;

    Tree expected;
    for (const Set& set : sets) {
        expected[set.title + ".gba"] = gbaImage("GAME", set.code, "01");
        expected[set.title + ".sav"] = "save of " + set.code;
    }
    EXPECT_EQ(treeOf(images()), expected);
    EXPECT_EQ(startFile("RenameBatch.bat"), "\"plain.*\" \"Plain Title.*\"\r\n");
    const std::string log = startFile("log.txt");
    EXPECT_TRUE(wholeLines(log));
    EXPECT_EQ(successLines(log), sets.size());
    // "バッチ行なし - " once for each name held back
    const std::string noBatchLine = "\x83\x6f\x83\x62\x83\x60\x8d\x73\x82\xc8\x82\xb5\x20\x2d\x20";
    size_t heldBack = 0;
    for (size_t at = log.find(noBatchLine); at != std::string::npos; at = log.find(noBatchLine, at + 1)) ++heldBack;
    EXPECT_EQ(heldBack, 4u) << log;
    for (const Set& set : sets) {
        const std::string control = "No batch line, a name holds a line break or another control character : ";
        const std::string codePage = "No batch line, a name holds a character CP932 cannot hold : ";
        const std::string subject = printed((images() / set.oldName).string()) + " -> " + set.title;
        const bool hasControl = set.oldName.find_first_of("\r\n\t") != std::string::npos;
        const bool hasEmoji = set.code == "AAEJ";
        EXPECT_EQ(result.err.find(control + subject) != std::string::npos, hasControl) << result.err;
        EXPECT_EQ(result.err.find(codePage + subject) != std::string::npos, hasEmoji) << result.err;
    }
}

// The id of a process that has ended and been reaped: the writer of a killed run's temporaries.
pid_t deadPid()
{
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

TEST_F(RecordsTest, NextRunRemovesOnlyTheTemporariesOfTheFilesItRewrites)
{
    writeBytes(images() / "a.gba", gbaImage("GAME", "AAAJ", "01"));
    const std::string database = writeDatabase({databaseLine("AAAJ", "Title", "GBA")});
    const std::string dead = ".barrowquint-" + std::to_string(deadPid()) + "-";
    const std::string live = ".barrowquint-" + std::to_string(::getpid()) + "-";
    const std::vector<std::filesystem::path> strays{
        "log/.HaveIDGBA.dat" + dead + "AbC123.tmp", "log/.HaveIDGBA.dat" + dead + "000000.tmp",
        ".所持リスト(GBA).txt" + dead + "x1Y2z3.tmp", ".未所持リスト(GBA).txt" + dead + "QQQQQQ.tmp"};
    // Among them the old form of a temporary, ".NAME.XXXXXX", which a user's file may bear.
    const std::vector<std::filesystem::path> others{"log/.HaveIDGBA.dat.AbC123",
                                                    "log/.HaveIDGBA.dat.backup",
                                                    "log/.HaveIDGBA.dat" + live + "AbC123.tmp",
                                                    "log/.HaveIDGBA.dat" + dead + "AbC12.tmp",
                                                    "log/.HaveIDN64.dat" + dead + "AbC123.tmp",
                                                    "log/HaveIDGBA.dat" + dead + "AbC123.tmp",
                                                    ".titles.txt" + dead + "AbC123.tmp",
                                                    ".titles.txt.backup",
                                                    ".log.txt" + dead + "AbC123.tmp",
                                                    ".所持リスト(GBA).txt" + dead + "x1Y2-3.tmp",
                                                    ".所持リスト(GBA).txt.x1Y2z3",
                                                    ".所持リスト(GBA).txt"};
    for (const auto& name : strays) writeTree(start(), {{name.string(), "stray"}});
    for (const auto& name : others) writeTree(start(), {{name.string(), "other"}});

    const ProgramResult result = runRename("GBA", database);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    for (const auto& name : strays) EXPECT_FALSE(std::filesystem::exists(start() / name)) << name;
    for (const auto& name : others) EXPECT_EQ(startFile(name), "other") << name;
    EXPECT_EQ(startFile("log/HaveIDGBA.dat"), "AAAJ\r\n");
}

// Whole CR LF lines of the given length in all, a few bytes short of a page: the next line
// is cut where the page ends.
std::string linesNearlyAPage(std::string_view firstLine = "earlier")
{
    std::string text = std::string(firstLine) + "\r\n";
    const std::string line(98, 'e');
    while (text.size() + 100 <= 4090) text += line + "\r\n";
    text += std::string(4090 - text.size() - 2, 'e') + "\r\n";
    return text;
}

TEST_F(RecordsTest, FullDiskCutsNoLineAndFailsTheRun)
{
    enum class Target { Log, Batch, Database };
    for (const Target target : {Target::Log, Target::Batch, Target::Database}) {
        SCOPED_TRACE(static_cast<int>(target));
        resetFolders();
        SmallDisk disk(root() / "disk");
        if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.error();
        const std::filesystem::path diskFolder = root() / "disk";
        writeBytes(images() / "a.gba", gbaImage("GAME", "AAAJ", "01"));
        writeBytes(images() / "b.gba", gbaImage("GAME", "AABJ", "01"));
        const std::string databaseText =
            target == Target::Database
                ? linesNearlyAPage(databaseLine("ZZZJ", "Old", "GBA"))
                : crlfLines({databaseLine("AAAJ", "Title A", "GBA"), databaseLine("AABJ", "Title B", "GBA")});
        const std::filesystem::path database = (target == Target::Database ? diskFolder : start()) / "titles.txt";
        writeBytes(database, databaseText);
        const std::filesystem::path full = target == Target::Database ? database
                                           : target == Target::Log    ? diskFolder / "log.txt"
                                                                      : diskFolder / "RenameBatch.bat";
        const std::string before = target == Target::Database ? databaseText : linesNearlyAPage();
        if (target == Target::Batch) writeBytes(diskFolder / "log.txt", "earlier\r\n");  // its page has room
        writeBytes(full, before);
        // A rename journals each set in the start folder before the set moves: the journal takes
        // the one page left, and the next line of the log or batch file finds no room.
        disk.fillLeaving(target == Target::Database ? 0 : 1);

        const std::string command = target == Target::Database ? "generate" : "rename";
        std::vector<std::string> arguments{command, "-m", "GBA", "-f", images().string(), "-d", database.string()};
        if (target != Target::Database) arguments.insert(arguments.end(), {"--start-folder", diskFolder.string()});
        if (target == Target::Batch) arguments.emplace_back("--batch");
        const ProgramResult result = run(arguments);

        EXPECT_EQ(result.exitStatus, 1) << result.err;
        EXPECT_NE(result.err.find("Could not write : " + full.string()), std::string::npos) << result.err;
        EXPECT_EQ(readBytes(full), before);
        if (target != Target::Database) {
            // The work itself is done; the log holds whole lines of it as far as it could.
            EXPECT_TRUE(std::filesystem::exists(images() / "Title A.gba"));
            EXPECT_TRUE(std::filesystem::exists(images() / "Title B.gba"));
            EXPECT_TRUE(wholeLines(readBytes(diskFolder / "log.txt")));
        }
        if (target == Target::Batch) {
            EXPECT_EQ(successLines(readBytes(diskFolder / "log.txt")), 2u);
        }
    }
}

}  // namespace
}  // namespace bq::test
