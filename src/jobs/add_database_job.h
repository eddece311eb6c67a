#pragma once

#include "jobs/job_outcome.h"

#include <string>

namespace bq {

class JobHost;

// Merges the add file into the database file and rewrites it; with overwriteSameId the add
// file's record wins an identifier both hold. Failed when the database could not be read or
// rewritten (it then stays as it was). Runs on the caller's thread.
JobOutcome addDatabase(JobHost& host, const std::string& databasePath, const std::string& addPath,
                       bool overwriteSameId);

}  // namespace bq
