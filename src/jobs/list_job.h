#pragma once

#include "jobs/job_outcome.h"
#include "jobs/job_settings.h"

namespace bq {

// Appends a database line (first identifier, the image's path, machine code) to the database
// file for every image of the folder whose identifier can be read. Reports only through the
// settings' host. Runs on a worker thread; stops before the next candidate when abortRequested
// is set.
JobOutcome runListJob(const JobSettings& settings, JobState& state);

}  // namespace bq
