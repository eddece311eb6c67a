#pragma once

#include "jobs/job_outcome.h"
#include "jobs/job_settings.h"

namespace bq {

// Reads the DAT files of settings.datFiles and adds a line per identifier of each game to the
// database (text slot Database) as lines of the machine, by the merge's rules: with
// AddOverwritesSameId the DAT's line replaces the database's of the same identifier; with CrcAsId
// every ROM's checksum is an identifier too. A database not there yet is made. Every game or
// file passed over is reported and counted. Completed when everything was taken; Failed when
// anything was passed over or the database could not be written; StoppedAtCheck when a file is
// no DAT at all or nothing could be started. Runs on a worker thread like the other jobs.
JobOutcome runImportDatJob(const JobSettings& settings, JobState& state);

}  // namespace bq
