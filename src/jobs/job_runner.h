#pragma once

#include "jobs/job_outcome.h"
#include "jobs/job_settings.h"

#include <future>

namespace bq {

using JobFunction = JobOutcome (*)(const JobSettings&, JobState&);

// Runs the job on a worker thread with its own copy of the settings, so that later changes in
// the front end never reach it; the job shares settings.jobState with the front end. Only one
// job may run at a time.
std::future<JobOutcome> startJob(JobFunction job, const JobSettings& settings);

}  // namespace bq
