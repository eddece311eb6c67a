// Previews and reports end to end: a dry run over a collection prints what the real run then
// does and changes nothing on disk; --report records every candidate as CSV or JSON.

#include "e2e/cli_fixture.h"
#include "support/archive_builder.h"
#include "support/disc_layout.h"
#include "support/iso_builder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace bq {
namespace {

namespace fs = std::filesystem;
namespace cp932 = test::cp932;
using test::databaseLine;
using test::gbaImage;
using test::readBytes;
using test::renameSummary;
using test::writeBytes;

// What a preview must leave: every entry's name, bytes and modification time, the folders'
// own times included, so that a file made and removed again shows too.
using Snapshot = std::map<std::string, std::tuple<std::string, std::int64_t, std::int64_t>>;

Snapshot snapshotOf(const fs::path& folder)
{
    const auto entry = [](const fs::path& path) {
        struct stat status {};
        EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
        const std::string bytes = S_ISREG(status.st_mode) ? readBytes(path) : std::string();
        return std::make_tuple(bytes, std::int64_t{status.st_mtim.tv_sec}, std::int64_t{status.st_mtim.tv_nsec});
    };
    Snapshot snapshot{{".", entry(folder)}};
    for (const auto& item : fs::recursive_directory_iterator(folder))
        snapshot[fs::relative(item.path(), folder).string()] = entry(item.path());
    return snapshot;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The relative paths of the files and folders under a folder.
std::set<std::string> namesUnder(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        names.insert(fs::relative(item.path(), folder).string() + (item.is_directory() ? "/" : ""));
    return names;
}

// The names a folder would hold after the renames a preview printed: "OLD -> NEW" gives every
// file of the set OLD the base name NEW, and "OLD/ -> NEW/" then renames the folder OLD.
std::set<std::string> namesAfter(const std::set<std::string>& before, const fs::path& folder,
                                 const std::vector<std::string>& previewLines)
{
    std::map<std::string, std::string> names;
    for (const std::string& name : before) names[name] = name;
    const std::string prefix = folder.string() + "/";
    std::vector<std::pair<std::string, std::string>> folderMoves;
    for (const std::string& line : previewLines) {
        const size_t arrow = line.find(" -> ");
        if (arrow == std::string::npos || line.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string from = line.substr(prefix.size(), arrow - prefix.size());
        const std::string to = line.substr(arrow + 4);
        if (from.ends_with('/')) {
            const std::string parent = fs::path(from.substr(0, from.size() - 1)).parent_path().string();
            folderMoves.emplace_back(from, (parent.empty() ? "" : parent + "/") + to);
            continue;
        }
        const std::string parent = fs::path(from).parent_path().string();
        for (auto& [name, now] : names) {
            const fs::path path(name);
            if (!name.ends_with('/') && path.parent_path().string() == parent &&
                path.stem().string() == fs::path(from).filename().string())
                now = (parent.empty() ? "" : parent + "/") + to + path.extension().string();
        }
    }
    for (const auto& [from, to] : folderMoves) {
        for (auto& [name, now] : names) {
            if (now.starts_with(from)) now = to + now.substr(from.size());
        }
    }
    std::set<std::string> after;
    for (const auto& [name, now] : names) after.insert(now);
    return after;
}

class Preview : public test::CliTest {
protected:
    // Previews the rename, checks that it changed nothing, runs it for real, and checks that the
    // real run gave exactly the names the preview printed, with the same summary.
    void previewThenRun(const std::string& machine, const std::string& database, const std::vector<std::string>& extra,
                        const std::vector<std::string>& expectedLines, const test::Tally& tally)
    {
        const Snapshot startBefore = snapshotOf(start());
        const Snapshot imagesBefore = snapshotOf(images());
        const std::set<std::string> namesBefore = namesUnder(images());
        std::vector<std::string> arguments = extra;
        arguments.push_back("--dry-run");

        const test::ProgramResult preview = runRename(machine, database, arguments);

        ASSERT_EQ(preview.exitStatus, 0) << preview.err;
        std::vector<std::string> lines = linesOf(preview.out);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), renameSummary(tally));
        lines.pop_back();
        EXPECT_EQ(lines, expectedLines);
        EXPECT_EQ(snapshotOf(images()), imagesBefore);
        EXPECT_EQ(snapshotOf(start()), startBefore);  // no log, lists, log folder or lock file
        EXPECT_TRUE(fs::is_empty(root() / "tmp"));

        const test::ProgramResult real = runRename(machine, database, extra);

        ASSERT_EQ(real.exitStatus, 0) << real.err;
        EXPECT_EQ(linesOf(real.out).back(), renameSummary(tally));
        EXPECT_EQ(namesUnder(images()), namesAfter(namesBefore, images(), lines));
        EXPECT_NE(namesUnder(images()), namesBefore);
    }

    std::string imagePath(const std::string& relative) const { return (images() / relative).string(); }
};

// Two images that would take one name, one of an identifier the database lacks, one that cannot
// be read, one already named, and one that takes the name another set of the run gives up.
void writeCartridgeCollection(const fs::path& images)
{
    writeBytes(images / "a.gba", gbaImage("GAME", "AAAJ", "01"));
    writeBytes(images / "a.sav", "save");
    writeBytes(images / "b.gba", gbaImage("GAME", "AABJ", "01"));
    writeBytes(images / "c.gba", gbaImage("GAME", "AACJ", "01"));
    writeBytes(images / "d.gba", gbaImage("GAME", "ZZZJ", "01"));
    writeBytes(images / "e.gba", "short");
    writeBytes(images / "f.gba", gbaImage("GAME", "AAEJ", "01"));
    writeBytes(images / "Beta.gba", gbaImage("GAME", "AADJ", "01"));
}

std::vector<std::string> cartridgeDatabase()
{
    return {databaseLine("AAAJ", "Alpha", "GBA"), databaseLine("AABJ", "Same", "GBA"),
            databaseLine("AACJ", "Same", "GBA"), databaseLine("AADJ", "Beta", "GBA"), databaseLine("AAEJ", "b", "GBA")};
}

TEST_F(Preview, ACartridgeCollectionIsPrintedAsTheRealRunThenRenamesIt)
{
    writeCartridgeCollection(images());
    const std::string database = writeDatabase(cartridgeDatabase());
    previewThenRun("GBA", database, {"--timestamps", "--batch"},
                   {
                       imagePath("Beta") + ": Already named", imagePath("a") + " -> Alpha", imagePath("b") + " -> Same",
                       imagePath("c") + ": Not renamed, the name is taken (-> Same)",
                       imagePath("d") + ": Not in the database (ZZZJ / ZZZJ01 / GAME)",
                       imagePath("e") + ": No identifier read",
                       imagePath("f") + " -> b",  // b's name is free once b is Same
                   },
                   {.renamed = 3, .unchanged = 1, .notInDatabase = 1, .noId = 1, .notMoved = 1});
    EXPECT_TRUE(fs::exists(start() / "log.txt"));  // the real run wrote what the preview did not
}

class DiscPreview : public Preview {
protected:
    void SetUp() override
    {
        if (!test::programOnPath("genisoimage")) GTEST_SKIP() << "genisoimage is not installed";
    }

    // A PlayStation disc booting the named file, stored as a cue sheet and its bin.
    std::map<std::string, std::string> psCueBin(const std::string& base, const std::string& bootFile, unsigned seed)
    {
        const fs::path tree = root() / ("iso tree " + bootFile);
        fs::create_directories(tree);
        writeBytes(tree / "SYSTEM.CNF", "BOOT = cdrom:\\" + bootFile + ";1\r\nTCB = 4\r\n");
        writeBytes(tree / bootFile, test::noiseBytes(30000, seed));
        const fs::path iso = root() / (bootFile + ".iso");
        const test::ProgramResult made = test::makeIso(tree, iso);
        EXPECT_EQ(made.exitStatus, 0) << made.err;
        fs::remove_all(tree);
        const std::string data = readBytes(iso);
        fs::remove(iso);
        return test::discSetFiles(base, test::DiscLayout::CueBin, {.data = data, .dataMode = 2});
    }

    void writeSet(const std::string& folder, const std::map<std::string, std::string>& files)
    {
        fs::create_directories(images() / folder);
        for (const auto& [name, bytes] : files) writeBytes(images() / folder / name, bytes);
    }
};

// A loose cue/bin set and a folder holding the two discs of one game, which the folder pass
// renames after the game without its disc number.
TEST_F(DiscPreview, DiscSetsAndTheirFolderArePrintedAsTheRealRunThenRenamesThem)
{
    writeSet(".", psCueBin("x", "SLPS_012.34", 1));
    writeSet("set", psCueBin("a", "SLPS_013.01", 2));
    writeSet("set", psCueBin("b", "SLPS_013.02", 3));
    const std::string database = writeDatabase({databaseLine("SLPS01234", cp932::kGetsumen, "PS"),
                                                databaseLine("SLPS01301", cp932::kDensetsu + " Disc1", "PS"),
                                                databaseLine("SLPS01302", cp932::kDensetsu + " Disc2", "PS")});
    previewThenRun("PS", database, {"--subfolders", "--rename-folders"},
                   {
                       imagePath("set/a") + " -> 伝説の剣 Disc1",
                       imagePath("set/b") + " -> 伝説の剣 Disc2",
                       imagePath("x") + " -> 月面",
                       imagePath("set") + "/ -> 伝説の剣/",
                   },
                   {.renamed = 3});
    EXPECT_TRUE(fs::exists(images() / "伝説の剣" / "伝説の剣 Disc2.cue"));
}

// --- Reports ---------------------------------------------------------------------------------

// Reads a report with Python's own csv or json module and prints one line per record:
// old name, outcome, new name, files and identifiers, the names as their bytes in hex.
constexpr const char* kReadReport = R"(
import csv, json, sys
path = sys.argv[1]
if path.endswith('.csv'):
    with open(path, newline='', encoding='utf-8') as f:
        rows = list(csv.DictReader(f))
    split = lambda text: text.split(' / ') if text else []
    rows = [dict(r, files=split(r['files']), ids=split(r['ids'])) for r in rows]
else:
    with open(path, encoding='utf-8') as f:
        rows = json.load(f)['records']
name = lambda text: text.encode('utf-8', 'surrogateescape').hex()
for r in rows:
    print(name(r['old_name']), r['outcome'], r['new_name'], '|'.join(map(name, r['files'])), '|'.join(r['ids']))
)";

class Report : public test::CliTest {
protected:
    std::vector<std::string> readReport(const fs::path& file)
    {
        const auto python = test::programOnPath("python3");
        if (!python) {
            ADD_FAILURE() << "python3 is not installed";
            return {};
        }
        const test::ProgramResult read = test::runProgram(*python, root(), {"-c", kReadReport, file.string()});
        EXPECT_EQ(read.exitStatus, 0) << read.err;
        return linesOf(read.out);
    }
    static std::string hex(const std::string& text)
    {
        constexpr std::string_view kDigits = "0123456789abcdef";
        std::string out;
        for (const unsigned char c : text) {
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        }
        return out;
    }
};

TEST_F(Report, EveryCandidateHasOneRecordThatPythonReads)
{
    struct Case {
        const char* file;
        bool dryRun;
        const char* renamed;  // the outcome of a set that moves
        const char* notUtf8;  // how a name that is not UTF-8 comes back
    };
    const Case cases[] = {
        {"report.csv", true, "would-rename", "efbfbd"},  // as U+FFFD
        {"report.json", false, "renamed", "ff"},         // whole
        {"REPORT.JSON", true, "would-rename", "ff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        resetFolders();
        writeCartridgeCollection(images());
        writeBytes(images() / "game, \"one\"\n.gba", gbaImage("GAME", "AAFJ", "01"));
        writeBytes(images() / "\xff.gba", "short");
        std::vector<std::string> database = cartridgeDatabase();
        database.push_back(databaseLine("AAFJ", "Quoted \"one\"", "GBA"));
        const fs::path report = root() / c.file;
        std::vector<std::string> extra{"--report", report.string()};
        if (c.dryRun) extra.push_back("--dry-run");

        const test::ProgramResult result = runRename("GBA", writeDatabase(database), extra);

        ASSERT_EQ(result.exitStatus, 0) << result.err;
        const std::string renamed = c.renamed;
        EXPECT_EQ(readReport(report),
                  (std::vector<std::string>{
                      hex("Beta") + " unchanged Beta " + hex("Beta.gba") + " AADJ|AADJ01|GAME",
                      hex("a") + " " + renamed + " Alpha " + hex("a.gba") + "|" + hex("a.sav") + " AAAJ|AAAJ01|GAME",
                      hex("b") + " " + renamed + " Same " + hex("b.gba") + " AABJ|AABJ01|GAME",
                      hex("c") + " not-moved Same " + hex("c.gba") + " AACJ|AACJ01|GAME",
                      hex("d") + " not-in-database  " + hex("d.gba") + " ZZZJ|ZZZJ01|GAME",
                      hex("e") + " no-id  " + hex("e.gba") + " ",
                      hex("f") + " " + renamed + " b " + hex("f.gba") + " AAEJ|AAEJ01|GAME",
                      hex("game, \"one\"\n") + " " + renamed + " Quoted \"one\" " + hex("game, \"one\"\n.gba") +
                          " AAFJ|AAFJ01|GAME",
                      std::string(c.notUtf8) + " no-id  " + c.notUtf8 + hex(".gba") + " ",
                  }));
    }
}

// Found at the start, before anything moves, rather than at the end after every set moved.
TEST_F(Report, AReportThatCannotBeWrittenStopsTheRunBeforeAnythingMoves)
{
    writeBytes(images() / "a.gba", gbaImage("GAME", "AAAJ", "01"));
    const std::string database = writeDatabase({databaseLine("AAAJ", "Alpha", "GBA")});
    for (const bool dryRun : {true, false}) {
        SCOPED_TRACE(dryRun ? "previewed" : "real");
        const fs::path report = root() / "no such folder" / "report.csv";
        std::vector<std::string> extra{"--report", report.string()};
        if (dryRun) extra.push_back("--dry-run");
        const test::ProgramResult result = runRename("GBA", database, extra);
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_NE(result.err.find("Cannot write, its folder is missing : " + report.string()), std::string::npos)
            << result.err;
        EXPECT_TRUE(fs::exists(images() / "a.gba"));
    }
}

TEST_F(Report, AnUnknownExtensionIsAUsageErrorBeforeAnythingIsDone)
{
    writeBytes(images() / "a.gba", gbaImage("GAME", "AAAJ", "01"));
    const std::string database = writeDatabase({databaseLine("AAAJ", "Alpha", "GBA")});
    const Snapshot before = snapshotOf(root());
    for (const char* name : {"report.txt", "report", "report.csv.bak"}) {
        const test::ProgramResult result = runRename("GBA", database, {"--report", (root() / name).string()});
        EXPECT_EQ(result.exitStatus, 2) << name;
        EXPECT_NE(result.err.find(".csv or .json"), std::string::npos) << result.err;
    }
    EXPECT_EQ(snapshotOf(root()), before);
}

}  // namespace
}  // namespace bq
