#pragma once

// The files of one image: the image itself and every file that belongs to it. They are renamed
// together or not at all, and no file of a set is ever a set of its own.

#include "ident/set_plan.h"
#include "ident/set_sheet.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bq {

class FolderIndex;
class FolderSheets;

struct PlanRequest {
    std::string newBase;                      // without folder and extension
    std::optional<std::int64_t> releaseTime;  // none: leave the times alone
};

class ImageSet {
public:
    // The set of a base path (folder, "/", base name): the files of that base name (any one
    // extension, without regard to case; see FolderIndex::filesWithBaseName), and the data files
    // its sheets of the followed kinds name, found in the folder.
    static ImageSet gather(std::string_view basePath, SheetKinds followed, FolderIndex& folders, FolderSheets& sheets);
    static ImageSet gather(const std::string& folder, std::string_view baseName, SheetKinds followed,
                           FolderIndex& folders, FolderSheets& sheets);

    const std::string& folder() const { return folder_; }
    const std::string& baseName() const { return baseName_; }
    std::string basePath() const;

    // The files of the base name, in name order.
    const std::vector<std::string>& ownFiles() const { return own_; }
    // The data files the set's sheets name that are not of its base name, in the sheets' order.
    const std::vector<std::string>& trackFiles() const { return tracks_; }
    // Every file of the set: its own, then its tracks.
    std::vector<std::string> files() const;
    bool empty() const { return own_.empty(); }

    // The paths of the set's own files with one of the extensions ("*" any), extension order
    // first, then name order; when none has one, those of its tracks (a sheet of a machine that
    // reads only its data files).
    std::vector<std::string> pathsWithExtensions(const std::vector<std::string>& extensions) const;

    // The file a player opens for the set, by name: its sheet or container (.cue, .gdi, .ccd,
    // .mds, .cdi, .nrg, .chd, in that order), else the image (a whole path) when it is a file of
    // the set's own; empty when it is neither (an image unpacked from an archive).
    std::string playableName(std::string_view image) const;

    // The name a file of the set takes when the set is named newBase: a file of the base name
    // keeps its extension; a track named as the base name followed by a blank, "(", "[", "_", "-"
    // or "." keeps what follows it ("Game (Track 2).bin" becomes "Title (Track 2).bin"); any
    // other track keeps its name.
    std::string newNameOf(const std::string& name, std::string_view newBase) const;

    // The plan that renames the set: the moves, the set's sheets and every other sheet of the
    // folder that names a moved file rewritten to name it by its new name, and, with a release
    // time, every file of the set dated. Reads the sheets and the old times. InvalidName when a
    // sheet cannot hold a new name.
    struct Planned {
        SetPlan plan;
        RenameStatus refusal = RenameStatus::Moved;  // anything else: the set cannot be renamed so
        std::vector<std::string> unreadableSheets;   // sheets of the set that could not be read
    };
    Planned plan(const PlanRequest& request, FolderIndex& folders, FolderSheets& sheets) const;

private:
    std::string folder_;
    std::string baseName_;
    std::vector<std::string> own_;
    std::vector<std::string> tracks_;
    std::vector<std::string> ownSheets_;  // of the followed kinds
    SheetKinds followed_;
};

// Of the names of files of one folder, the paths of those with one of the extensions ("*" any),
// extension order first, then the names' order.
std::vector<std::string> pickByExtensions(const std::string& folder, const std::vector<std::string>& names,
                                          const std::vector<std::string>& extensions);

// The files of the folder no candidate of its own may start from: the data files the folder's
// sheets of the followed kinds name that are not of the sheet's own base name.
std::vector<std::string> trackFilesOfFolder(const std::string& folder, SheetKinds followed, FolderIndex& folders,
                                            FolderSheets& sheets);

}  // namespace bq
