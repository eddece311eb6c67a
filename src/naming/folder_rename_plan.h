#pragma once

#include "naming/disc_marker.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace bq {

struct FolderRenameEntry {
    std::string oldFolder;  // the folder that held a renamed image
    std::string newFolder;  // its parent, "/", the image's new name
    std::optional<std::int64_t> releaseTime;
    // The file a player opens for the image (its sheet, or the image), by its name in the folder
    // after the rename; empty when it has none a playlist can name.
    std::string playable = {};
};

// The folders to rename after the images of a job: each folder that held a renamed image takes
// the new name of its first one; a folder that held several (the discs of one game) loses the
// disc marker. Only folders strictly below the scan folder are recorded, and only real folders
// (no link in a folder's place) are moved. Filled and applied by one job.
struct FolderRenamePlan {
    std::string scanFolder;  // absolute; images right in it never rename it, nor any folder outside it
    bool setTimes = false;
    // The run's start and working folders and its own files (database, report): a folder that
    // holds any of them is passed over, so that nothing the run uses moves away under it.
    std::vector<std::string> runPaths;
    std::vector<FolderRenameEntry> entries;
};

void recordFolderRename(FolderRenamePlan& plan, std::string_view imageBasePath, std::string_view newName,
                        std::optional<std::int64_t> releaseTime, std::string playable = {});

// A folder that held several renamed images, the discs of one game as the pass sees them: the
// folder the pass renames without the disc marker.
struct MultiDiscFolder {
    std::string folder;
    std::string title;                      // the first image's new name without its disc marker
    std::vector<FolderRenameEntry> images;  // every entry of the folder, in the order of the renames
};
// The plan's multi-disc folders, in the order of their first image.
std::vector<MultiDiscFolder> multiDiscFolders(const FolderRenamePlan& plan);

struct FolderRenameFailure {
    FolderRenameEntry entry;
    std::error_code error;
    bool holdsRunPath = false;  // passed over for one of the plan's runPaths; error is empty
};

// Told of each folder move before it is tried and of its outcome, so that a job can journal it.
// A move whose record could not be made (before says false) is not tried.
struct FolderRenameRecorder {
    std::function<bool(const FolderRenameEntry&)> before;
    std::function<void(const FolderRenameEntry&, std::error_code)> after;
};

// Moves the folders (never onto an existing one) and sets their times when asked; a failure
// leaves its folder as it was, the pass goes on, and the failures are returned. A folder that
// holds one of the run's paths is passed over and returned among them.
std::vector<FolderRenameFailure> applyFolderRenames(const FolderRenamePlan& plan,
                                                    const FolderRenameRecorder* recorder = nullptr);

// What applyFolderRenames would do, done by none: the renames it would make, and the failures
// it can foresee (a folder that is no real folder or holds one of the run's paths, a new name
// already taken, also by an earlier rename of the pass). For a preview.
struct FolderRenamePreview {
    std::vector<FolderRenameEntry> renames;
    std::vector<FolderRenameFailure> failures;
};
FolderRenamePreview previewFolderRenames(const FolderRenamePlan& plan);

}  // namespace bq
