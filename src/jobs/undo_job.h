#pragma once

#include "jobs/job_outcome.h"
#include "jobs/job_settings.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace bq {

class StartDirectory;

// The run a bare undo takes, for a front end to ask about before it starts the undo.
struct UndoableRun {
    std::filesystem::path journal;
    std::string started;         // local time of the run's start, as its journal says
    std::string folder;          // the image folder it worked in
    size_t sets = 0;             // the sets it moved
    size_t folders = 0;          // the folders it renamed
    bool undoneAlready = false;  // an undo put back all there was
};

// The start folder's latest run that moved anything (journals that cannot be read are passed
// over; the undo job names them); none when there is none.
std::optional<UndoableRun> latestUndoableRun(const StartDirectory& start);

// Puts back what one rename run did, from its journal (settings.undoJournal, else the start
// folder's latest run that moved anything): folder moves first, then each set moved, last
// first. A set one of whose old names another file holds now is skipped whole and reported.
// Completed when it ran, Failed when a set could not be put back, StoppedAtCheck when there is
// no journal, nothing to undo, or the file named is no journal of ours.
JobOutcome runUndoJob(const JobSettings& settings, JobState& state);

// Shows the start folder's journals: when, which folder, how many moves, whether undone.
JobOutcome runJournalListJob(const JobSettings& settings, JobState& state);

}  // namespace bq
