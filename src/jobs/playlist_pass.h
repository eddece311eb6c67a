#pragma once

// The playlists of a rename run's multi-disc games: written after the sets and before the folder
// pass, each in its discs' folder, so that it goes along when the pass renames that folder; the
// names inside are relative and stay valid there.

namespace bq {

class JobRun;
class RunJournal;
struct FolderRenamePlan;

// Writes the playlist of every multi-disc game of the plan, never over an existing file, each
// journalled before it is written; with no journal (a preview) it says what it would write.
// Each playlist that could not be written is reported.
void writePlaylists(JobRun& run, const FolderRenamePlan& plan, RunJournal* journal);

}  // namespace bq
