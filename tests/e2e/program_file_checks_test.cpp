// What a rename must write besides the images (its report, the start folder's log, batch file,
// lists and history) and the template it names them by are checked before the first set moves:
// a run that found out only at its end would have renamed everything without the record it was
// asked for. Anything but a regular file at such a name is refused unopened, so that a FIFO or a
// device never holds the run; and a stop ends a run that waits on a disc-emulation program.

#include "e2e/cli_fixture.h"
#include "support/read_only_folder.h"
#include "support/script_file.h"
#include "support/special_files.h"

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bq {
namespace {

using test::contains;

using test::CliTest;
using test::databaseLine;
using test::treeOf;
using test::writeBytes;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Far beyond any run here: a run still going by then is held by something it opened.
constexpr auto kWatchdog = 60s;

class ProgramFileChecks : public CliTest {
protected:
    void writeCollection()
    {
        writeBytes(images() / "a.gba", test::gbaImage("GAME", "GAMJ", "01"));
        writeBytes(images() / "a.sav", "save a");
        writeDatabase({databaseLine("GAMJ", "Game", "GBA")});
    }

    // Run with a watchdog: a run held by a FIFO is killed and shows as ended by a signal.
    test::ProgramResult runGuarded(const std::vector<std::string>& extra)
    {
        std::vector<std::string> arguments{"rename", "-m", "GBA", "-f", images().string(), "-d", "titles.txt"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return test::RunningProgram(BARROWQUINT_BINARY, start(), arguments, environment()).finish(kWatchdog);
    }

    // No line of the run reached the log: it is missing, empty, or what stood there is no file.
    bool logUntouched() const
    {
        const fs::path log = start() / "log.txt";
        std::error_code error;
        return !fs::is_regular_file(log, error) || fs::file_size(log, error) == 0;
    }

    size_t journals() const
    {
        std::error_code error;
        size_t count = 0;
        for (const auto& entry : fs::directory_iterator(start() / "log/journal", error)) {
            count += entry.is_regular_file(error) ? 1 : 0;
        }
        return count;
    }
};

TEST_F(ProgramFileChecks, BadFilesAndTemplatesAreRefusedBeforeAnythingMoves)
{
    struct Row {
        std::string what;
        std::function<bool()> make;  // puts what the run meets in place
        std::vector<std::string> arguments;
        int exitStatus;
        std::function<std::string()> message;  // a part of the error output
        std::optional<fs::path> readOnly;      // a folder that refuses new names during the run
    };
    const auto special = [](test::SpecialKind kind, std::function<fs::path()> at) {
        return [kind, at] { return test::makeSpecialFile(at(), kind); };
    };
    const auto inStart = [this](const char* name) { return [this, name] { return start() / name; }; };
    const auto nothing = [] { return true; };
    const auto says = [](std::string words, std::function<fs::path()> at) {
        return [words, at] { return words + " : " + at().string(); };
    };
    const std::string notAFile = "Cannot write, not a regular file";
    const std::string folderMissing = "Cannot write, its folder is missing";
    const std::string folderReadOnly = "Cannot write, its folder may not be written";
    const auto report = [this](const char* name) { return [this, name] { return root() / name; }; };
    const auto reportArguments = [this](const char* name, bool dryRun) {
        std::vector<std::string> arguments{"--report", (root() / name).string()};
        if (dryRun) arguments.push_back("--dry-run");
        return arguments;
    };

    std::vector<Row> rows = {
        {"a report whose folder is missing",
         nothing,
         reportArguments("none/r.csv", false),
         2,
         says(folderMissing, report("none/r.csv")),
         {}},
        {"a report whose folder is missing, in a preview",
         nothing,
         reportArguments("none/r.json", true),
         2,
         says(folderMissing, report("none/r.json")),
         {}},
        {"a report in a read-only folder", [this] { return fs::create_directory(root() / "kept"); },
         reportArguments("kept/r.csv", false), 2, says(folderReadOnly, report("kept/r.csv")), root() / "kept"},
        {"a report that is a folder",
         [this] { return fs::create_directory(root() / "r.csv"); },
         reportArguments("r.csv", false),
         2,
         says(notAFile, report("r.csv")),
         {}},
        {"a report that is a FIFO, in a preview",
         special(test::SpecialKind::Fifo, report("r.json")),
         reportArguments("r.json", true),
         2,
         says(notAFile, report("r.json")),
         {}},
        {"a log that is a folder",
         [this] { return fs::create_directory(start() / "log.txt"); },
         {},
         2,
         says(notAFile, inStart("log.txt")),
         {}},
        {"a batch file that is a FIFO",
         special(test::SpecialKind::Fifo, inStart("RenameBatch.bat")),
         {"--batch"},
         2,
         says(notAFile, inStart("RenameBatch.bat")),
         {}},
        {"an owned list that is a FIFO",
         special(test::SpecialKind::Fifo, inStart("所持リスト(GBA).txt")),
         {},
         2,
         says(notAFile, inStart("所持リスト(GBA).txt")),
         {}},
        {"a missing list that is a FIFO",
         special(test::SpecialKind::Fifo, inStart("未所持リスト(GBA).txt")),
         {},
         2,
         says(notAFile, inStart("未所持リスト(GBA).txt")),
         {}},
        {"an identifier history that is a FIFO",
         [this] {
             return fs::create_directory(start() / "log") &&
                    test::makeSpecialFile(start() / "log/HaveIDGBA.dat", test::SpecialKind::Fifo);
         },
         {},
         2,
         says(notAFile, inStart("log/HaveIDGBA.dat")),
         {}},
        {"a history lock that is a FIFO",
         [this] {
             return fs::create_directory(start() / "log") &&
                    test::makeSpecialFile(start() / "log/.lock", test::SpecialKind::Fifo);
         },
         {},
         1,
         says("Cannot lock, not a regular file", inStart("log/.lock")),
         {}},
        {"a journal folder that is a FIFO",
         [this] {
             return fs::create_directory(start() / "log") &&
                    test::makeSpecialFile(start() / "log/journal", test::SpecialKind::Fifo);
         },
         {},
         1,
         says("Could not write", inStart("log/journal")),
         {}},
        // The history's folder and lock are there, but the start folder takes no new files.
        {"a read-only start folder",
         [this] { return fs::create_directory(start() / "log") && (writeBytes(start() / "log/.lock", ""), true); },
         {},
         2,
         says(folderReadOnly, inStart("log.txt")),
         start()},
        {"an unknown placeholder", nothing, {"--template", "%n %q"}, 2, [] { return std::string("'%q'"); }, {}},
        {"an empty template", nothing, {"--template", ""}, 2, [] { return std::string("name template is empty"); }, {}},
    };
    for (const test::SpecialKind kind : test::specialKinds()) {
        const std::string name = std::string("report-") + test::describe(kind) + ".csv";
        rows.push_back({std::string("a report that is a ") + test::describe(kind),
                        [this, kind, name] { return test::makeSpecialFile(root() / name, kind); },
                        {"--report", (root() / name).string()},
                        2,
                        [this, notAFile, name] { return notAFile + " : " + (root() / name).string(); },
                        {}});
        rows.push_back({std::string("a log that is a ") + test::describe(kind),
                        special(kind, inStart("log.txt")),
                        {},
                        2,
                        says(notAFile, inStart("log.txt")),
                        {}});
    }

    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        resetFolders();
        std::error_code ignored;
        for (const char* name : {"none", "kept", "r.csv", "r.json"}) fs::remove_all(root() / name, ignored);
        for (const auto& entry : fs::directory_iterator(root())) {
            if (entry.path().filename().string().starts_with("report-")) fs::remove(entry.path(), ignored);
        }
        writeCollection();
        ASSERT_TRUE(row.make());
        const test::Tree before = treeOf(images());
        test::ProgramResult result;
        {
            std::optional<test::ReadOnlyFolder> readOnly;
            if (row.readOnly) {
                readOnly.emplace(*row.readOnly);
                if (!readOnly->active()) continue;  // no way to refuse writes here; the other rows still run
            }
            result = runGuarded(row.arguments);
        }
        EXPECT_EQ(result.signal, 0) << "the run was held until the watchdog killed it";
        EXPECT_EQ(result.exitStatus, row.exitStatus) << result.err;
        EXPECT_TRUE(contains(result.err, row.message())) << result.err;
        EXPECT_EQ(treeOf(images()), before);
        EXPECT_TRUE(logUntouched());
        EXPECT_EQ(journals(), 0u);
    }
}

// A file merely not made yet is no obstacle: the first run in a bare start folder, with a batch
// file and a report, makes every one of them.
TEST_F(ProgramFileChecks, FilesNotMadeYetAreMade)
{
    writeCollection();
    const test::ProgramResult result = runGuarded({"--batch", "--report", (root() / "new.csv").string()});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(fs::exists(images() / "Game.gba"));
    for (const fs::path& file :
         {start() / "log.txt", start() / "RenameBatch.bat", start() / "log/HaveIDGBA.dat",
          start() / "所持リスト(GBA).txt", start() / "未所持リスト(GBA).txt", root() / "new.csv"}) {
        EXPECT_TRUE(fs::is_regular_file(file)) << file;
    }
}

// A stop asked for while the disc-emulation program still mounts an image ends the wait for it at
// once: the program is ended, the image counts as not processed, and the run ends as any stopped
// run does, with its lists and log.
TEST_F(ProgramFileChecks, AStopEndsAWaitForTheMountProgram)
{
    const fs::path drive = root() / "drive";
    const fs::path marker = root() / "mounting";
    fs::create_directories(drive);
    const fs::path program = root() / "mounter";
    // Mounting never ends by itself within the run's own limit for the program (a minute).
    test::writeScript(program, "[ \"$1\" = -mount ] || exit 0\n: > " + test::shellQuoted(marker.string()) +
                                   "\nexec sleep 600\n");
    writeBytes(images() / "held.iso", "image bytes");
    writeDatabase({databaseLine("SLPS25001", "Title", "PS2")});

    test::RunningProgram run(BARROWQUINT_BINARY, start(),
                             {"rename", "-m", "PS2", "-f", images().string(), "-d", "titles.txt",
                              "--virtual-drive-program", program.string(), "--virtual-drive", drive.string()},
                             environment());
    ASSERT_TRUE(run.waitUntil([&] { return fs::exists(marker) || run.ended(); })) << run.err();
    ASSERT_FALSE(run.ended()) << run.err();
    run.sendSignal(SIGTERM);
    // Half the watchdog: the program's own limit would end the mount only after a minute.
    const test::ProgramResult result = run.finish(30s);

    EXPECT_EQ(result.signal, 0) << "the stop did not end the wait";
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(contains(result.out, test::renameSummary({.notProcessed = 1}))) << result.out;
    EXPECT_TRUE(fs::exists(images() / "held.iso"));
    EXPECT_TRUE(fs::is_regular_file(start() / "所持リスト(PS2).txt"));
}

}  // namespace
}  // namespace bq
