#pragma once

// Putting a journaled set back under its old names, or finishing a set a killed run left half
// moved. Nothing is ever overwritten: a name held by another file stops the set before any change.

#include "ident/rename_recorder.h"

#include <string>
#include <vector>

namespace bq {

enum class RestoreOutcome {
    Done,       // every file is where it should be, companions and times too
    NameTaken,  // a name is held by another file: nothing was changed
    Missing,    // a file of the set is under neither name: nothing was changed
    Failed,     // a move or write failed part way
};

struct RestoreStep {
    std::string from;  // full path; empty when the step removes a second link
    std::string to;    // the full path that stays
};

// The moves that would put the set back, without doing them; empty with the outcome when it
// cannot be put back.
RestoreOutcome planMoveBack(const SetRenamePlan& plan, std::vector<RestoreStep>& steps);

enum class MoveBack {
    Done,       // the set moved whole: a file under an old name came since, and stops the set
    HalfMoved,  // a killed run's set: a file under an old name is the set's own, never moved
};

// Moves the set's files back to their old names (removing the new name where a move by link left
// the file under both), then puts back the sheets' old bytes and every old time.
RestoreOutcome moveSetBack(const SetRenamePlan& plan, MoveBack kind);

// Does the moves a killed run had not done, when every one of them can be done, then rewrites
// the sheets and sets the times as the run would have; NameTaken or Missing, with nothing
// changed, when some cannot.
RestoreOutcome finishSet(const SetRenamePlan& plan);

// Puts back the old times of a set whose moves were rolled back by its own run.
void restoreTimes(const SetRenamePlan& plan);

}  // namespace bq
