#pragma once

// The playlists of a rename run's multi-disc games: written after the sets and before the folder
// pass, each in its discs' folder, so that it goes along when the pass renames that folder; the
// names inside are relative and stay valid there.

#include <set>
#include <string>

namespace bq {

class JobRun;
class RunJournal;
struct FolderRenamePlan;

// Writes the playlist of every multi-disc game of the plan, never over an existing file, each
// journalled before it is written; with no journal (a preview) it says what it would write.
// A folder of unnamedDiscFolders gets none: a playlist lacking a disc would stand in the way of
// the whole one a later run writes. Each playlist not written is reported.
void writePlaylists(JobRun& run, const FolderRenamePlan& plan, const std::set<std::string>& unnamedDiscFolders,
                    RunJournal* journal);

}  // namespace bq
