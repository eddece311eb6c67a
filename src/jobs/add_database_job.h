#pragma once

#include "jobs/job_outcome.h"
#include "jobs/job_settings.h"

namespace bq {

// Merges the add file (text slot DatabaseToAdd) into the database file (slot Database) and
// rewrites it; with AddOverwritesSameId checked the add file's record wins an identifier both
// hold. Failed when the database could not be read or rewritten (it then stays as it was).
// Runs on a worker thread like the other jobs.
JobOutcome runAddDatabaseJob(const JobSettings& settings, JobState& state);

}  // namespace bq
