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
class ImageFile;
class ImageSet;

// What a job hands to every reader, the same for each image of the run.
struct ImageContext {
    std::string daemonToolsPath;  // virtual-drive program; only for the machines that use one
    std::string daemonDrive;
    bool includeArchives = false;     // look into archives among the set's files
    bool useCrc = false;              // the whole image's CRC-32 becomes identifier 0
    MessageSink showMessage;          // archive errors reach the user through it; may be empty
    std::string archiveLowSpaceText;  // says an archive would leave the temporary folder's disk too full
    // The job's abort flag: an unpacking in progress stops when it is set; may be null.
    const std::atomic<bool>* abortRequested = nullptr;
    FolderIndex* folders = nullptr;  // the job's folder listings; required
};

// What the identification of one set found.
struct Identification {
    // In the order the job tries them; the whole file's checksum first when the job asks for it.
    std::vector<std::string> ids;
    // The ids name the image. A reader may read some and still not vouch for them (a virtual
    // drive that could not be emptied), and a header counts even when its fields are blank.
    bool identified = false;
    std::string image;  // the file chosen as the image, or the one read for it; empty when none
    // The image is a FIFO, socket or device (or a link to one): it is passed over unread.
    bool imageNotAFile = false;
    bool fromArchive = false;  // the image was unpacked from an archive of the set
    // Not identified while the set holds an archive the job was not asked to look into:
    // the user most likely forgot to turn reading archives on.
    bool archiveNotRead = false;
    // The job was stopped while the image was read (a mount cut short): nothing is known of it.
    bool aborted = false;
    // Why the image did not open as what the reader reads (a disc image's reason); empty when it
    // opened or no reason is known.
    std::string failure;

    bool imageFound() const { return !image.empty() && !imageNotAFile; }
    // The identifier at index, or the empty text past the end.
    const std::string& idAt(size_t index) const;
};

// Turns one set into identifiers: identify() unpacks an archive of the set when asked, chooses
// the image, has the machine's reader read it, and puts the whole file's checksum first when
// asked. Construction only keeps what it is given: the context must outlive the reader. Owns the archive bridge, and
// with it the temporary folder an image may lie in, until it goes. Lives for one set; not shared between threads.
class IdReader {
public:
    IdReader(const ImageContext& context, const MachineInfo& machine);
    virtual ~IdReader();
    IdReader(const IdReader&) = delete;
    IdReader& operator=(const IdReader&) = delete;

    // Once per reader. The set must outlive the call.
    Identification identify(const ImageSet& set);

    // Where an archive was unpacked; empty when none was.
    const std::string& tempFolder() const { return tempFolder_; }
    const MachineInfo& machine() const { return machine_; }

protected:
    // Reads the machine's identifiers of the chosen image into found: appends to ids and sets
    // identified and failure; may name in image another file it read instead.
    virtual void readIds(ImageFile& image, Identification& found) = 0;

    // Whether the identification holds an identifier: one in ids, or the whole file's checksum
    // that comes first when the job asks for it.
    bool holdsAnyId(ImageFile& image, const std::vector<std::string>& ids) const;

    const ImageContext& context() const { return context_; }
    FolderIndex& folders() const { return *context_.folders; }

private:
    // Has the machine's reader read the chosen image, and puts its checksum first when asked.
    void readImage(Identification& found);
    // Whether the set holds an archive that the job was not asked to look into.
    bool holdsUnreadArchive();
    // False when an archive was found that no bridge serves.
    bool unpackArchive(const std::vector<std::string>& extensions, Identification& found);
    // The first file of the first extension found among the set's files or, after unpacking,
    // in the temporary folder; empty when there is none.
    std::string chooseImage(const std::vector<std::string>& extensions, bool fromArchive);
    const ImageSet& imageSet() const { return *set_; }

    const ImageContext& context_;  // the job's, which outlives every reader
    const MachineInfo& machine_;
    std::string tempFolder_;
    std::unique_ptr<ArchiveBridge> archiveBridge_;
    const ImageSet* set_ = nullptr;  // while identify() runs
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
