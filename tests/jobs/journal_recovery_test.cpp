// A set a killed run left half moved is found from its journal's set-begin line without an end
// line: finished when every move it lacks can be done, else moved back, and recorded so that
// the next run leaves it alone.

#include "jobs/job_run.h"
#include "jobs/journal_contents.h"
#include "jobs/journal_recovery.h"
#include "jobs/rename_batch_writer.h"
#include "platform/folder_lock_set.h"
#include "platform/json_value.h"
#include "support/file_bytes.h"
#include "support/recording_host.h"
#include "support/temp_folder.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bq {
namespace {

namespace fs = std::filesystem;
using test::readBytes;
using test::RecordingHost;
using test::TempFolder;
using test::writeBytes;

using Files = std::map<std::string, std::string>;

Files filesOf(const fs::path& folder)
{
    Files files;
    for (const auto& entry : fs::directory_iterator(folder)) files[entry.path().filename()] = readBytes(entry.path());
    return files;
}

// A move as a run journals it: with the stamp of the file it moves, found here under either name,
// or of a file gone since.
JsonValue stampedMove(const fs::path& folder, const std::string& from, const std::string& to)
{
    JsonValue::Object move{{"from", from}, {"to", to}, {"dev", 1}, {"ino", 1}, {"size", 0}, {"mtime", 0}};
    struct stat status {};
    if (::stat((folder / from).c_str(), &status) == 0 || ::stat((folder / to).c_str(), &status) == 0) {
        move["dev"] = static_cast<std::int64_t>(status.st_dev);
        move["ino"] = static_cast<std::int64_t>(status.st_ino);
        move["size"] = static_cast<std::int64_t>(status.st_size);
        move["mtime"] = std::int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec;
    }
    return move;
}

class JournalRecovery : public ::testing::Test {
protected:
    JournalRecovery()
    {
        fs::create_directories(images());
        fs::create_directories(start() / "log/journal");
    }

    fs::path start() const { return root_ / "start"; }
    fs::path images() const { return root_ / "images"; }
    fs::path journal() const { return start() / "log/journal/20240501-120000.jsonl"; }

    // A journal whose run was killed inside the set moving X.gba and X.sav to Y.
    void writeJournal(const std::string& setBegin)
    {
        const std::string folder = JsonValue(images().string()).serialized();
        writeBytes(journal(), "{\"record\":\"run\",\"started\":\"2024-05-01 12:00:00\",\"folder\":" + folder +
                                  ",\"machine\":\"GBA\"}\n" + setBegin + "\n");
    }

    std::string setBeginOfXToY() const
    {
        const JsonValue::Array moves{stampedMove(images(), "X.gba", "Y.gba"), stampedMove(images(), "X.sav", "Y.sav")};
        return JsonValue(JsonValue::Object{{"record", "set-begin"},
                                           {"set", 1},
                                           {"folder", images().string()},
                                           {"base", "X"},
                                           {"moves", moves},
                                           {"files", JsonValue::Array{}}})
            .serialized();
    }

    // Runs the recovery as a job of the start folder does before its work.
    bool recover()
    {
        JobSettings settings;
        settings.owner = &host_;
        JobState state;
        JobRun run(settings, state);
        return recoverJournals(run);
    }

    JournalSetState recordedState()
    {
        const auto contents = readJournal(journal());
        if (!contents || contents->sets.size() != 1) return JournalSetState::Unresolved;
        return contents->sets.front().state;
    }

    TempFolder root_;
    RecordingHost host_{root_ / "start"};
};

TEST_F(JournalRecovery, EachHalfMovedStateIsFinishedOrMovedBack)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> leave;  // the folder as the kill left it
        Files expected;
        JournalSetState outcome;
        const char* reportKey;
    };
    const std::vector<Case> cases = {
        {"nothing moved yet",
         [](const fs::path& folder) {
             writeBytes(folder / "X.gba", "image");
             writeBytes(folder / "X.sav", "save");
         },
         {{"Y.gba", "image"}, {"Y.sav", "save"}},
         JournalSetState::Done,
         "Report/JOURNAL_SET_FINISHED"},
        {"first file moved, second not",
         [](const fs::path& folder) {
             writeBytes(folder / "Y.gba", "image");
             writeBytes(folder / "X.sav", "save");
         },
         {{"Y.gba", "image"}, {"Y.sav", "save"}},
         JournalSetState::Done,
         "Report/JOURNAL_SET_FINISHED"},
        {"first file under both names by a hard link",
         [](const fs::path& folder) {
             writeBytes(folder / "X.gba", "image");
             fs::create_hard_link(folder / "X.gba", folder / "Y.gba");
             writeBytes(folder / "X.sav", "save");
         },
         {{"Y.gba", "image"}, {"Y.sav", "save"}},
         JournalSetState::Done,
         "Report/JOURNAL_SET_FINISHED"},
        {"first file moved, the second's new name taken since",
         [](const fs::path& folder) {
             writeBytes(folder / "Y.gba", "image");
             writeBytes(folder / "X.sav", "save");
             writeBytes(folder / "Y.sav", "another file");
         },
         {{"X.gba", "image"}, {"X.sav", "save"}, {"Y.sav", "another file"}},
         JournalSetState::Undone,
         "Report/JOURNAL_SET_MOVED_BACK"},
        {"first file under both names, the second's new name taken since",
         [](const fs::path& folder) {
             writeBytes(folder / "X.gba", "image");
             fs::create_hard_link(folder / "X.gba", folder / "Y.gba");
             writeBytes(folder / "X.sav", "save");
             writeBytes(folder / "Y.sav", "another file");
         },
         {{"X.gba", "image"}, {"X.sav", "save"}, {"Y.sav", "another file"}},
         JournalSetState::Undone,
         "Report/JOURNAL_SET_MOVED_BACK"},
        {"a file of the set under neither name",
         [](const fs::path& folder) { writeBytes(folder / "Y.gba", "image"); },
         {{"Y.gba", "image"}},
         JournalSetState::Unresolved,
         "Report/JOURNAL_SET_UNRESOLVED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(images());
        fs::create_directories(images());
        host_.reports.clear();
        c.leave(images());
        writeJournal(setBeginOfXToY());

        ASSERT_TRUE(recover());

        EXPECT_EQ(filesOf(images()), c.expected);
        EXPECT_EQ(recordedState(), c.outcome);
        ASSERT_EQ(host_.reports.size(), 1u);
        EXPECT_EQ(host_.reports.front().text.rfind(c.reportKey, 0), 0u) << host_.reports.front().text;
        EXPECT_NE(host_.reports.front().text.find(images().string() + "/X"), std::string::npos);

        // Seen to once: the next run finds nothing left to do.
        const std::string journalAfter = readBytes(journal());
        host_.reports.clear();
        ASSERT_TRUE(recover());
        EXPECT_TRUE(host_.reports.empty());
        EXPECT_EQ(readBytes(journal()), journalAfter);
    }
}

// A set of one file is journalled before its move, which refuses a name taken by another file: a
// kill between the two leaves a begun set whose file never moved. The recovery finds the file at
// home, the name still taken, and leaves both as they are.
TEST_F(JournalRecovery, AOneFileSetWhoseMoveFoundTheNameTakenStaysAsItIs)
{
    writeBytes(images() / "X.gba", "image");
    writeBytes(images() / "Y.gba", "another file");
    const JsonValue::Array moves{stampedMove(images(), "X.gba", "Y.gba")};
    writeJournal(JsonValue(JsonValue::Object{{"record", "set-begin"},
                                             {"set", 1},
                                             {"folder", images().string()},
                                             {"base", "X"},
                                             {"new-base", "Y"},
                                             {"moves", moves},
                                             {"files", JsonValue::Array{}}})
                     .serialized());

    ASSERT_TRUE(recover());

    EXPECT_EQ(filesOf(images()), (Files{{"X.gba", "image"}, {"Y.gba", "another file"}}));
    EXPECT_EQ(recordedState(), JournalSetState::Undone);
    const auto contents = readJournal(journal());
    ASSERT_TRUE(contents);
    EXPECT_TRUE(contents->movedAnything());  // put back by a recovery, not by its run
}

TEST_F(JournalRecovery, AFinishedSetHasItsSheetNameTheNewFilesAndItsTimesSet)
{
    constexpr std::int64_t kRelease = 1089212400;
    const std::string oldSheet = "FILE \"X.bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n";
    // Killed after the data file moved, before the sheet did.
    writeBytes(images() / "Y.bin", "data");
    writeBytes(images() / "X.cue", oldSheet);
    JsonValue::Object sheet{
        {"name", "X.cue"}, {"bytes", oldSheet}, {"atime", std::int64_t{5}}, {"mtime", std::int64_t{6}}};
    JsonValue::Object data{{"name", "X.bin"}, {"atime", std::int64_t{7}}, {"mtime", std::int64_t{8}}};
    JsonValue::Object begin{
        {"record", "set-begin"},
        {"set", 1},
        {"folder", images().string()},
        {"base", "X"},
        {"moves", JsonValue::Array{stampedMove(images(), "X.bin", "Y.bin"), stampedMove(images(), "X.cue", "Y.cue")}},
        {"files", JsonValue::Array{data, sheet}},
        {"release", kRelease}};
    writeJournal(JsonValue(begin).serialized());

    ASSERT_TRUE(recover());

    EXPECT_EQ(filesOf(images()), (Files{{"Y.bin", "data"}, {"Y.cue", "FILE \"Y.bin\"" + oldSheet.substr(12)}}));
    struct stat status {};
    ASSERT_EQ(::stat((images() / "Y.bin").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtim.tv_sec, kRelease);
    EXPECT_EQ(recordedState(), JournalSetState::Done);
}

// A run holds its own image folder before it recovers: a journal's folder above or under it is
// locked by the same run, which must neither wait on itself nor let another run in.
TEST_F(JournalRecovery, AJournalsFolderAboveOrUnderTheRunsOwnIsRecoveredWithoutWaitingOnTheRun)
{
    struct Case {
        const char* what;
        fs::path own;  // the run's image folder; the journal's is images()
    };
    const std::vector<Case> cases = {
        {"the run's folder under the journal's", images() / "inner"},
        {"the run's folder above the journal's", root_.path()},
        {"the run's folder is the journal's", images()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(images());
        fs::create_directories(images() / "inner");
        writeBytes(images() / "X.gba", "image");
        writeBytes(images() / "X.sav", "save");
        writeJournal(setBeginOfXToY());
        host_.reports.clear();
        JobSettings settings;
        settings.owner = &host_;
        settings.waitForLocks = false;  // a run waiting on itself would stop at once
        JobState state;
        JobRun run(settings, state);

        ASSERT_TRUE(run.lockFolder(c.own.string()));
        ASSERT_TRUE(recoverJournals(run));

        EXPECT_EQ(readBytes(images() / "Y.gba"), "image");
        EXPECT_EQ(readBytes(images() / "Y.sav"), "save");
        ASSERT_EQ(host_.reports.size(), 1u);
        EXPECT_EQ(host_.reports.front().text.rfind("Report/JOURNAL_SET_FINISHED", 0), 0u) << host_.reports.front().text;
        // Both folders stay the run's until it ends.
        for (const fs::path& folder : {c.own, images()}) {
            FolderLockSet other;
            EXPECT_EQ(other.tryLock(folder), LockResult::Busy) << folder;
        }
    }
}

// Only the tail of a journal is read to learn whether a set was left begun; what it says must
// agree with the whole journal.
TEST_F(JournalRecovery, TheLastLineTellsWhetherASetWasLeftBegun)
{
    const std::string run = "{\"record\":\"run\",\"folder\":\"/x\"}\n";
    // A begun set whose line is longer than the chunks the tail is read in.
    const std::string longBegin = "{\"record\":\"set-begin\",\"set\":1,\"base\":\"" + std::string(200000, 'b') + "\"}";
    struct Case {
        const char* what;
        std::string bytes;
        bool mayHoldBegunSet;
    };
    const std::vector<Case> cases = {
        {"a set begun last", run + setBeginOfXToY() + "\n", true},
        {"a long set-begin line last", run + longBegin + "\n", true},
        {"a set begun and done", run + setBeginOfXToY() + "\n{\"record\":\"set-done\",\"set\":1}\n", false},
        {"a set begun and recovered", run + setBeginOfXToY() + "\n{\"record\":\"recovered\",\"set\":1}\n", false},
        {"folders after the sets", run + "{\"record\":\"folder-done\",\"folder\":1}\n", false},
        {"only the run line", run, false},
        {"a set-begin as the only line", setBeginOfXToY() + "\n", true},
        {"a last line cut short", run + "{\"record\":\"set-do", true},
        {"an empty journal", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(journal(), c.bytes);
        EXPECT_EQ(mayNeedRecovery(journal()), c.mayHoldBegunSet);
    }
}

// A kill after a set's moves and before its log and batch lines, or in the middle of their
// writes (a kill can stop a write between two pages): the recovery writes the lines, marked, in
// place of any part of them, and leaves whole lines alone.
TEST_F(JournalRecovery, AFinishedSetGetsTheLinesAKillCutOffMarked)
{
    const std::string logLineCp932 =
        "\x90\xac\x8c\xf7 - ID : AGBJ  \x83\x74\x83\x40\x83\x43\x83\x8b\x83\x5e\x83\x43\x83\x67\x83\x8b : Y";
    const std::string mark = "\x20\x20\x28\x92\x86\x92\x66\x8c\xe3\x82\xc9\x95\x9c\x8b\x8c\x29";  // "  (中断後に復旧)"
    const std::string batchLine = bq::batchLine("X", "Y").text;
    const std::string logBefore = "earlier\r\n";
    const std::string batchBefore = "\"W.*\" \"V.*\"\r\n";
    const std::string recoveredLog = logBefore + logLineCp932 + mark + "\r\n";
    const std::string recoveredBatch = batchBefore + "REM recovered after a stopped run\r\n" + batchLine + "\r\n";
    struct Case {
        const char* what;
        std::string log;
        std::string batch;
        std::string logAfter;
        std::string batchAfter;
    };
    const std::vector<Case> cases = {
        {"neither line written", logBefore, batchBefore, recoveredLog, recoveredBatch},
        {"the log line cut short", logBefore + logLineCp932.substr(0, 9), batchBefore, recoveredLog, recoveredBatch},
        {"the log line whole, the batch line cut short", logBefore + logLineCp932 + "\r\n",
         batchBefore + batchLine.substr(0, 5), logBefore + logLineCp932 + "\r\n", recoveredBatch},
        {"both lines whole", logBefore + logLineCp932 + "\r\n", batchBefore + batchLine + "\r\n",
         logBefore + logLineCp932 + "\r\n", batchBefore + batchLine + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(images());
        fs::create_directories(images());
        writeBytes(images() / "Y.gba", "image");
        writeBytes(images() / "Y.sav", "save");
        writeBytes(start() / "log.txt", c.log);
        writeBytes(start() / "RenameBatch.bat", c.batch);
        std::optional<JsonValue> begin = JsonValue::parse(setBeginOfXToY());
        ASSERT_TRUE(begin && begin->object());
        JsonValue::Object record = *begin->object();
        record["new-base"] = "Y";
        record["id"] = "AGBJ";
        record["log-size"] = static_cast<std::int64_t>(logBefore.size());
        record["batch-size"] = static_cast<std::int64_t>(batchBefore.size());
        writeJournal(JsonValue(record).serialized());

        ASSERT_TRUE(recover());

        EXPECT_EQ(recordedState(), JournalSetState::Done);
        EXPECT_EQ(readBytes(start() / "log.txt"), c.logAfter);
        EXPECT_EQ(readBytes(start() / "RenameBatch.bat"), c.batchAfter);
    }
}

}  // namespace
}  // namespace bq
