#include "jobs/add_database_job.h"
#include "jobs/job_runner.h"
#include "support/file_bytes.h"
#include "support/recording_host.h"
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
    std::string seenFolder;
    std::thread::id thread;
};
Gate* gGate = nullptr;

JobOutcome gatedJob(const JobSettings& settings, JobState&)
{
    std::unique_lock lock(gGate->mutex);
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
    EXPECT_FALSE(runner.start(&gatedJob, settings, nullptr));
    {
        std::lock_guard lock(gate.mutex);
        gate.open = true;
    }
    gate.changed.notify_all();
    EXPECT_EQ(finished.get_future().get(), JobOutcome::Failed);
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
        JobRunner runner;
        runner.start(&runAddDatabaseJob, settings, [&](JobOutcome outcome) { finished.set_value(outcome); });
        return finished.get_future().get();
    }

    TempFolder folder;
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
    EXPECT_EQ(host.reports[0].text, "Report/NOT_FOUND : " + (folder / "missing.txt").string());
    EXPECT_EQ(host.shown.at(0).text, "MessageBox/ADD_DATABASE_NOT_FOUND");
    EXPECT_EQ(test::readBytes(folder / "db.txt"), "B,Old,,,,,,GBA,,\r\n");
}

}  // namespace
}  // namespace bq
