#pragma once

#include "ident/archive_bridge.h"
#include "jobs/machine_kind.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bq {

class FolderIndex;
class JobHost;

// What a job hands to every reader; only basePath changes from entry to entry.
struct ImageContext {
    std::string basePath;         // folder, "/", file name without extension
    std::string daemonToolsPath;  // virtual-drive program; only for the machines that use one
    std::string daemonDrive;
    bool includeArchives = false;    // look into archives that share the base path
    bool useCrc = false;             // the whole image's CRC-32 becomes identifier 0
    JobHost* host = nullptr;         // shows archive errors; may be null
    FolderIndex* folders = nullptr;  // the job's folder listings; required
};

struct RenameRequest {
    std::string newName;  // without folder and extension
    bool setTimestamp = false;
    std::optional<std::int64_t> releaseTime;  // none: leave the times alone
};

// Turns one entry into identifiers and renames the entry's files. The base construction finds
// the image (unpacking an archive when asked) and adds the whole-file CRC when asked; each
// machine's reader then appends its own identifiers. Owns its archive bridge, and with it the
// temporary folder. Lives for one entry; not shared between threads.
class IdReader {
public:
    IdReader(const ImageContext& context, std::string_view extensionList);
    virtual ~IdReader();
    IdReader(const IdReader&) = delete;
    IdReader& operator=(const IdReader&) = delete;

    // The identifier at index, or the empty text past the end.
    const std::string& idAt(size_t index) const;
    size_t idCount() const { return ids_.size(); }
    const std::vector<std::string>& ids() const { return ids_; }
    bool hasIds() const { return hasIds_; }

    // Renames every file of the set to newName + its extension; true when at least one file
    // moved. Afterwards basePath names the renamed set.
    virtual bool rename(const RenameRequest& request);

    const std::string& basePath() const { return basePath_; }
    const std::string& imagePath() const { return imagePath_; }
    const std::string& tempFolder() const { return tempFolder_; }
    bool fromArchive() const { return fromArchive_; }
    bool imageFound() const { return imageFound_; }

protected:
    // Sets imagePath to the first file of the first extension found, beside the entry or, after
    // unpacking, in the temporary folder; false when there is none.
    bool selectImage();
    bool renameSet(const RenameRequest& request);
    // Renames the set and keeps its cue sheet and .mds table naming the files as they are after.
    bool renameWithCompanions(const RenameRequest& request);

    const ImageContext& context() const { return context_; }
    FolderIndex& folders() const { return *context_.folders; }

    std::vector<std::string> ids_;
    bool hasIds_ = false;
    std::string imagePath_;

private:
    // False when an archive was found that no bridge serves.
    bool unpackArchive();
    bool renameSetKeepingCompanions(const RenameRequest& request, bool companions);

    ImageContext context_;
    std::string basePath_;
    std::string tempFolder_;
    std::vector<std::string> extensions_;
    bool fromArchive_ = false;
    bool imageFound_ = false;
    std::unique_ptr<ArchiveBridge> archiveBridge_;
};

// The reader of a machine; none for machines whose reader does not exist (yet) or for None.
std::unique_ptr<IdReader> createReader(MachineKind kind, const ImageContext& context);

// Full paths of the files named base + "." + one of the extensions, extension order first,
// name order second, without regard to case. A "*" extension stands for any; the base name is
// taken literally.
std::vector<std::string> findByExtensions(std::string_view basePath, const std::vector<std::string>& extensions,
                                          FolderIndex& folders);

// The same for a folder and a name pattern in which "*" stands for any run of characters.
std::vector<std::string> findByPattern(const std::string& folder, std::string_view namePattern,
                                       const std::vector<std::string>& extensions, FolderIndex& folders);

}  // namespace bq
