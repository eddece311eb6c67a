#pragma once

// The one place where a set's plan changes files: a run's rename, its preview, the recovery of
// a set a killed run left half done, and undo all carry out plans here, so that a set ends the
// same, byte for byte and time for time, whichever way it got there.

#include "ident/set_plan.h"

namespace bq {

class FolderIndex;
class FolderSheets;

enum class PlanMode {
    Fresh,    // a run's own plan: every new name must be free; a failed move puts back the others
    Preview,  // the same checks against the job's listing, which alone takes the moves
    Resume,   // a killed run's plan: the moves it made stay, the rest are made
    Reverse,  // puts back a plan its run carried out: a file found under an old name stops the set
    // Puts back a killed run's plan part done: a file under an old name is the set's own, never moved.
    ReverseHalfDone,
};

struct PlanContext {
    FolderIndex* folders = nullptr;          // the job's listings, kept current; none: whole paths
    FolderSheets* sheets = nullptr;          // the job's sheets, kept current; may be none
    const PlanRecorder* recorder = nullptr;  // told before the first change; may be none
    // A descriptor of the plan's folder that the caller has checked (a folder a journal names,
    // reached without links); -1: the listing's, else whole paths.
    int folderFd = -1;
};

// Carries out the plan, whole or not at all: every move of several is checked before the first;
// a single move is refused by the move itself, which ends its set as undone. Moved
// when every file stands where the plan (or, reversed, the time before it) wants it; AlreadyNamed
// when a fresh plan moves nothing; NameTaken, NoFiles (a file under neither name) or, for a plan
// read back, FileChanged (a file of the set's names that is not the one its run moved) with
// nothing changed; NotRecorded when the recorder could not take a fresh plan. A sheet found neither as the plan left it
// nor as it was before is left alone and named stale, as is one that could not be written.
RenameResult carryOutPlan(const SetPlan& plan, PlanMode mode, const PlanContext& context = {});

// The moves that would put back a plan its run carried out, without making them (a move of a
// file already under both names is left out); none, with the status and the file that stops it,
// when it cannot be.
RenameResult reverseMovesOf(const SetPlan& plan, const PlanContext& context, std::vector<PlannedMove>& moves);

// Puts back the old times of the plan's files, by their old names (a set whose moves its own run
// put back).
void restorePlanTimes(const SetPlan& plan, const PlanContext& context);

// A plan read back from a journal may come from anyone: every name it acts on must be one file
// of its folder, never a path reaching elsewhere.
bool namesStayInFolder(const SetPlan& plan);

// A plan read from a journal that kept only the sheets' bytes before gets the bytes after, as the
// run computed them.
void completeSheetRewrites(SetPlan& plan);

}  // namespace bq
