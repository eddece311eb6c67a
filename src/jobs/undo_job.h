#pragma once

#include "jobs/job_outcome.h"
#include "jobs/job_settings.h"

namespace bq {

// Puts back what one rename run did, from its journal (settings.undoJournal, else the start
// folder's latest run that moved anything): folder moves first, then each set moved, last
// first. A set one of whose old names another file holds now is skipped whole and reported.
// Completed when it ran, Failed when a set could not be put back, StoppedAtCheck when there is
// no journal, nothing to undo, or the file named is no journal of ours.
JobOutcome runUndoJob(const JobSettings& settings, JobState& state);

// Shows the start folder's journals: when, which folder, how many moves, whether undone.
JobOutcome runJournalListJob(const JobSettings& settings, JobState& state);

}  // namespace bq
