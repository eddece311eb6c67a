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

class FolderIndex;
class FolderSheets;
class ImageSet;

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
    FolderSheets* sheets = nullptr;  // the job's sheets of each folder; none: the reader reads its own
    // The set of basePath, as the job gathered it; none: the reader gathers it.
    const ImageSet* imageSet = nullptr;
};

// Turns one entry into identifiers. The base construction finds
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
    // Why the image gave no identifier, when it did not open; empty otherwise.
    const std::string& failure() const { return failure_; }

    const std::string& basePath() const { return basePath_; }
    const std::string& imagePath() const { return imagePath_; }
    const std::string& tempFolder() const { return tempFolder_; }
    bool fromArchive() const { return fromArchive_; }
    bool imageFound() const { return imageFound_; }
    // The file chosen as the image is a FIFO, socket or device (or a link to one): it is passed
    // over unread, and imagePath names it.
    bool imageNotAFile() const { return imageNotAFile_; }

protected:
    // Sets imagePath to the first file of the first extension found among the set's files or,
    // after unpacking, in the temporary folder; false when there is none.
    bool selectImage();

    const ImageContext& context() const { return context_; }
    const MachineInfo& machine() const { return machine_; }
    FolderIndex& folders() const { return *context_.folders; }

    std::vector<std::string> ids_;
    bool hasIds_ = false;
    std::string imagePath_;
    std::string failure_;

private:
    // False when an archive was found that no bridge serves.
    bool unpackArchive();
    const ImageSet& imageSet();

    ImageContext context_;
    const MachineInfo& machine_;
    std::string basePath_;
    std::string tempFolder_;
    std::vector<std::string> extensions_;
    bool fromArchive_ = false;
    bool imageFound_ = false;
    bool imageNotAFile_ = false;
    std::unique_ptr<ArchiveBridge> archiveBridge_;
    std::unique_ptr<ImageSet> ownSet_;  // when the job gave none
    std::unique_ptr<FolderSheets> ownSheets_;
};

// Full paths of the files named base + "." + one of the extensions, extension order first,
// name order second, without regard to case. A "*" extension stands for any; the base name is
// taken literally.
std::vector<std::string> findByExtensions(std::string_view basePath, const std::vector<std::string>& extensions,
                                          FolderIndex& folders);

// The same for a folder and a name pattern in which "*" stands for any run of characters.
std::vector<std::string> findByPattern(const std::string& folder, std::string_view namePattern,
                                       const std::vector<std::string>& extensions, FolderIndex& folders);

}  // namespace bq
