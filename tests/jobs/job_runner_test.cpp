/*
 * Runs jobs against real files in a temporary folder and checks three things: the outcome, what
 * the host was told, and what is left on disk. A gated job holds the runner's worker still while
 * the test probes it. The add-database tests fill the settings first and then go through run(),
 * which waits for the completion; the rename check calls its job directly. RecordingHost keeps the
 * reports, message boxes and control switches that a window would otherwise show.
 */
#include "jobs/add_database_job.h"
#include "jobs/job_runner.h"
#include "jobs/rename_job.h"
#include "support/file_bytes.h"
#include "support/recording_host.h"
#include "support/rom_builder.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace bq {
namespace {

using test::RecordingHost;
using test::TempFolder;

// A job that waits for the test's word, so that the test can act while it runs.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    // The job writes this and the thread id before it returns; the test reads them without the
    // mutex, which is sound only after join().
    std::string seenFolder;
    std::thread::id thread;
};
// The job is passed as a plain function and can capture nothing, so it finds its gate here. Set it
// before start() and clear it only once the job has ended.
Gate* gGate = nullptr;

JobOutcome gatedJob(const JobSettings& settings, JobState&)
{
    std::unique_lock lock(gGate->mutex);
    // The predicate covers a gate opened before the wait began as well as a spurious wakeup.
    gGate->changed.wait(lock, [] { return gGate->open; });
    gGate->seenFolder = settings.text(TextSlot::Folder);
    gGate->thread = std::this_thread::get_id();
    return JobOutcome::Failed;
}

TEST(JobRunner, RunsOneJobAtATimeOnItsOwnCopyAndCallsTheCompletionWithItsOutcome)
{
    Gate gate;
    gGate = &gate;
    JobState state;
    JobSettings settings;
    settings.jobState = &state;
    settings.text(TextSlot::Folder) = "before";
    std::promise<JobOutcome> finished;
    JobRunner runner;
    ASSERT_TRUE(runner.start(&gatedJob, settings, [&](JobOutcome outcome) { finished.set_value(outcome); }));
    settings.text(TextSlot::Folder) = "after";  // the front end's later change never reaches the job
    EXPECT_TRUE(runner.running());
    // The gate is still closed, so the first job cannot have ended and the refusal does not depend
    // on timing.
    EXPECT_FALSE(runner.start(&gatedJob, settings, nullptr));
    {
        // Changing the flag under the mutex keeps the worker from missing the notification between
        // its test of the flag and its sleep.
        std::lock_guard lock(gate.mutex);
        gate.open = true;
    }
    gate.changed.notify_all();
    EXPECT_EQ(finished.get_future().get(), JobOutcome::Failed);
    // The completion can deliver the outcome while the worker is still finishing, so running() is
    // asked only after the join.
    runner.join();
    EXPECT_FALSE(runner.running());
    EXPECT_EQ(gate.seenFolder, "before");
    EXPECT_NE(gate.thread, std::this_thread::get_id());
    gGate = nullptr;
}

class AddDatabaseJob : public ::testing::Test {
protected:
    JobOutcome run()
    {
        settings.owner = &host;
        settings.jobState = &state;
        std::promise<JobOutcome> finished;
        // Declared after the promise and so destroyed before it, since the completion refers to
        // the promise.
        JobRunner runner;
        runner.start(&runAddDatabaseJob, settings, [&](JobOutcome outcome) { finished.set_value(outcome); });
        return finished.get_future().get();
    }

    TempFolder folder;
    // Built from the folder's path, so it must stay declared after the folder.
    RecordingHost host{folder.path()};
    JobState state;
    JobSettings settings;
};

TEST_F(AddDatabaseJob, MergesOnTheWorkerAndSaysSo)
{
    test::writeBytes(folder / "db.txt", "B,Old,,,,,,GBA,,\r\n");
    test::writeBytes(folder / "add.txt", "A,New,,,,,,GBA,,\r\nB,Newer,,,,,,GBA,,\r\n");
    settings.text(TextSlot::Database) = "db.txt";
    settings.text(TextSlot::DatabaseToAdd) = "add.txt";
    EXPECT_EQ(run(), JobOutcome::Completed);
    // B is in both files and keeps its old row; only A is taken from the added file, and it lands
    // before B.
    EXPECT_EQ(test::readBytes(folder / "db.txt"), "A,New,,,,,,GBA,,\r\nB,Old,,,,,,GBA,,\r\n");
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].text, "MessageBox/ADD_COMPLETE");
    EXPECT_EQ(host.controlsEnabled, (std::vector<bool>{false, true}));
}

TEST_F(AddDatabaseJob, AMissingAddFileStopsAtTheCheckAndNamesThePath)
{
    test::writeBytes(folder / "db.txt", "B,Old,,,,,,GBA,,\r\n");
    settings.text(TextSlot::Database) = "db.txt";
    settings.text(TextSlot::DatabaseToAdd) = "missing.txt";
    EXPECT_EQ(run(), JobOutcome::StoppedAtCheck);
    ASSERT_EQ(host.reports.size(), 1u);
    EXPECT_EQ(host.reports[0].level, ReportLevel::Error);
    // The setting holds a bare file name, but the report gives the full path under the host's
    // folder.
    EXPECT_EQ(host.reports[0].text, "Report/NOT_FOUND : " + (folder / "missing.txt").string());
    EXPECT_EQ(host.shown.at(0).text, "MessageBox/ADD_DATABASE_NOT_FOUND");
    EXPECT_EQ(test::readBytes(folder / "db.txt"), "B,Old,,,,,,GBA,,\r\n");
}

// The window hands the job its template as typed: the job itself refuses one that cannot make
// names, before it reads or moves anything, and says which placeholder it does not know.
TEST(RenameJobChecks, ATemplateThatCannotMakeNamesStopsTheJobAtTheCheck)
{
    struct Row {
        const char* pattern;
        const char* report;
    };
    for (const Row& row :
         {Row{"%n %q", "Report/WRONG_TEMPLATE_PLACEHOLDER : %q"}, Row{"", "Report/WRONG_TEMPLATE_EMPTY"}}) {
        SCOPED_TRACE(row.pattern);
        TempFolder folder;
        std::filesystem::create_directory(folder / "images");
        test::writeBytes(folder / "images/a.gba", test::gbaImage("GAME", "GAMJ", "01"));
        test::writeBytes(folder / "db.txt", "GAMJ,Game,,,,,,GBA,,\r\n");
        RecordingHost host{folder.path()};
        JobState state;
        JobSettings settings;
        settings.owner = &host;
        settings.jobState = &state;
        // The index is one below the kind's value.
        settings.machineIndex = static_cast<std::int32_t>(MachineKind::Gba) - 1;
        settings.text(TextSlot::Folder) = "images";
        settings.text(TextSlot::Database) = "db.txt";
        settings.text(TextSlot::NameTemplate) = row.pattern;

        EXPECT_EQ(runRenameJob(settings, state), JobOutcome::StoppedAtCheck);

        ASSERT_EQ(host.reports.size(), 1u);
        EXPECT_EQ(host.reports[0].level, ReportLevel::Error);
        // Only %q is named, so %n passes; an empty template has its own report but shares the
        // message box.
        EXPECT_EQ(host.reports[0].text, row.report);
        ASSERT_EQ(host.shown.size(), 1u);
        EXPECT_EQ(host.shown[0].text, "MessageBox/WRONG_TEMPLATE");
        EXPECT_TRUE(std::filesystem::exists(folder / "images/a.gba"));
        EXPECT_FALSE(std::filesystem::exists(folder / "log.txt"));
        EXPECT_FALSE(std::filesystem::exists(folder / "log"));
    }
}

}  // namespace
}  // namespace bq
