#pragma once

#include "ident/archive_bridge.h"
#include "ident/machine_table.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace bq {

class CueSheetIndex;
class FolderIndex;
struct RenameRecorder;

// What a job hands to every reader; only basePath changes from entry to entry.
struct ImageContext {
    std::string basePath;         // folder, "/", file name without extension
    std::string daemonToolsPath;  // virtual-drive program; only for the machines that use one
    std::string daemonDrive;
    bool includeArchives = false;    // look into archives that share the base path
    bool useCrc = false;             // the whole image's CRC-32 becomes identifier 0
    MessageSink showMessage;         // archive errors reach the user through it; may be empty
    std::string archiveLowSpaceText;  // says an archive would leave the temporary folder's disk too full
    // The job's abort flag: an unpacking in progress stops when it is set; may be null.
    const std::atomic<bool>* abortRequested = nullptr;
    FolderIndex* folders = nullptr;  // the job's folder listings; required
    // The job's cue sheets by folder; when none, only a set's own cue sheet follows its moves.
    CueSheetIndex* cueSheets = nullptr;
    // Told of each set's moves before they begin and when they end; may be null.
    const RenameRecorder* recorder = nullptr;
};

struct RenameRequest {
    std::string newName;  // without folder and extension
    bool setTimestamp = false;
    std::optional<std::int64_t> releaseTime;  // none: leave the times alone
    // A preview: the same checks and result, but the moves go only into the job's folder
    // listing, so that later sets of the run meet the names as they would be; no file changes.
    bool dryRun = false;
};

enum class RenameStatus {
    Moved,             // the set now bears the new name
    AlreadyNamed,      // every file of the set already bore it: nothing moved
    NotRenamed,        // this kind of image keeps its name (a loose Neo Geo file)
    NoFiles,           // the set has no file left to move
    NameTaken,         // a file of the new name exists: nothing moved
    PermissionDenied,  // the folder may not be written: nothing moved
    NameTooLong,       // a new name exceeds the file system's limit: nothing moved
    InvalidName,       // empty, or it would leave the folder: nothing moved
    Failed,            // another error, in error: nothing moved
};

// What became of one set. A set moves whole or not at all.
struct RenameResult {
    RenameStatus status = RenameStatus::Failed;
    std::error_code error;  // the system's error, when a move failed
    // Cue sheets and .mds tables whose files moved but which could not be rewritten to say so.
    std::vector<std::string> staleCompanions;

    bool moved() const { return status == RenameStatus::Moved; }
};

// Turns one entry into identifiers and renames the entry's files. The base construction finds
// the image (unpacking an archive when asked) and adds the whole-file CRC when asked; each
// machine's reader then appends its own identifiers. Owns its archive bridge, and with it the
// temporary folder. Lives for one entry; not shared between threads.
class IdReader {
public:
    IdReader(const ImageContext& context, const MachineInfo& machine);
    virtual ~IdReader();
    IdReader(const IdReader&) = delete;
    IdReader& operator=(const IdReader&) = delete;

    // The identifier at index, or the empty text past the end.
    const std::string& idAt(size_t index) const;
    size_t idCount() const { return ids_.size(); }
    const std::vector<std::string>& ids() const { return ids_; }
    bool hasIds() const { return hasIds_; }

    // Renames every file of the set to newName + its extension, as the machine's rename kind
    // says. After a move basePath names the renamed set.
    RenameResult rename(const RenameRequest& request);

    const std::string& basePath() const { return basePath_; }
    const std::string& imagePath() const { return imagePath_; }
    const std::string& tempFolder() const { return tempFolder_; }
    bool fromArchive() const { return fromArchive_; }
    bool imageFound() const { return imageFound_; }
    // The file chosen as the image is a FIFO, socket or device (or a link to one): it is passed
    // over unread, and imagePath names it.
    bool imageNotAFile() const { return imageNotAFile_; }

protected:
    // Sets imagePath to the first file of the first extension found, beside the entry or, after
    // unpacking, in the temporary folder; false when there is none.
    bool selectImage();

    const ImageContext& context() const { return context_; }
    const MachineInfo& machine() const { return machine_; }
    FolderIndex& folders() const { return *context_.folders; }

    std::vector<std::string> ids_;
    bool hasIds_ = false;
    std::string imagePath_;

private:
    // False when an archive was found that no bridge serves.
    bool unpackArchive();
    // The names of the files of the entry's set, listed once for the reader's whole life: nothing
    // moves them before its rename.
    const std::vector<std::string>& setNames();
    // Moves the set and, when asked, keeps its cue sheet and .mds table naming the files as
    // they are after.
    RenameResult renameSet(const RenameRequest& request, bool companions);

    ImageContext context_;
    const MachineInfo& machine_;
    std::string basePath_;
    std::string tempFolder_;
    std::vector<std::string> extensions_;
    bool fromArchive_ = false;
    bool imageFound_ = false;
    bool imageNotAFile_ = false;
    std::unique_ptr<ArchiveBridge> archiveBridge_;
    std::optional<std::vector<std::string>> setNames_;
};

// Full paths of the files named base + "." + one of the extensions, extension order first,
// name order second, without regard to case. A "*" extension stands for any; the base name is
// taken literally.
std::vector<std::string> findByExtensions(std::string_view basePath, const std::vector<std::string>& extensions,
                                          FolderIndex& folders);

// Of the names of one set, the paths of those with one of the extensions, in the same order.
std::vector<std::string> pickByExtensions(const std::string& folder, const std::vector<std::string>& names,
                                          const std::vector<std::string>& extensions);

// The same for a folder and a name pattern in which "*" stands for any run of characters.
std::vector<std::string> findByPattern(const std::string& folder, std::string_view namePattern,
                                       const std::vector<std::string>& extensions, FolderIndex& folders);

}  // namespace bq
