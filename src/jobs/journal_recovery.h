#pragma once

#include <filesystem>

namespace bq {

class JobRun;
struct JournalSet;

// Sets that a killed run of this start folder left half moved, found from its journals before
// a job does anything else: each is finished when every move it lacks can be done, else moved
// back, said on the report and recorded in its journal so that it is seen to once. Takes the
// start folder's history lock and each journal's image folder lock; false when one is held by
// another run and the job must stop.
bool recoverJournals(JobRun& run);

// The same for one set of one journal; what became of the set is appended to the journal.
void recoverSet(JobRun& run, const std::filesystem::path& journal, JournalSet& set);

}  // namespace bq
