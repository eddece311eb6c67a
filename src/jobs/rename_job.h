#pragma once

#include "jobs/job_outcome.h"
#include "jobs/job_settings.h"

namespace bq {

// Renames every identified image of the folder after its title, then renames the folders,
// writes the owned-identifier log and lists, the batch file when asked and the log. Reports
// only through the settings' host. Runs on a worker thread; stops before the next candidate
// when abortRequested is set, and finishes normally.
JobOutcome runRenameJob(const JobSettings& settings, JobState& state);

}  // namespace bq
