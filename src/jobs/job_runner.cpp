#include "jobs/job_runner.h"

namespace bq {

std::future<JobOutcome> startJob(JobFunction job, const JobSettings& settings)
{
    return std::async(std::launch::async, [job, copy = settings]() { return job(copy, *copy.jobState); });
}

}  // namespace bq
