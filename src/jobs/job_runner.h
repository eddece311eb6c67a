#pragma once

#include "jobs/job_outcome.h"
#include "jobs/job_settings.h"

#include <functional>
#include <thread>

namespace bq {

using JobFunction = JobOutcome (*)(const JobSettings&, JobState&);
// Called on the worker thread as the job's last act; a front end carries it to its own thread.
using JobFinished = std::function<void(JobOutcome)>;

// Runs one job at a time on a worker thread with its own copy of the settings, so that later
// changes in the front end never reach it; the job shares settings.jobState with the front
// end. Owned by the front end; joins the worker when destroyed.
class JobRunner {
public:
    JobRunner() = default;
    ~JobRunner();
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // False, with nothing started, while a job still runs.
    bool start(JobFunction job, const JobSettings& settings, JobFinished finished);
    bool running() const;
    // Waits for the worker, once it has called its completion.
    void join();

private:
    std::thread worker_;
    std::atomic<bool> running_{false};
};

}  // namespace bq
