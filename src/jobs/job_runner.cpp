/*
 * Runs a job on a worker thread, with an atomic flag that admits one at a time and a join before
 * the thread object is used again.
 */
#include "jobs/job_runner.h"

namespace bq {

JobRunner::~JobRunner()
{
    join();
}

bool JobRunner::start(JobFunction job, const JobSettings& settings, JobFinished finished)
{
    if (running_.exchange(true)) return false;
    join();  // the worker before has called its completion and is ending
    worker_ = std::thread([this, job, copy = settings, finished = std::move(finished)]() {
        const JobOutcome outcome = job(copy, *copy.jobState);
        // Cleared before the completion call, so that a front end told of the end finds the runner
        // free.
        running_ = false;
        if (finished) finished(outcome);
    });
    return true;
}

bool JobRunner::running() const
{
    return running_.load();
}

void JobRunner::join()
{
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

}  // namespace bq
