/*
 * Drives the identification of one set, leaving the reading of the image itself to the subclass's
 * readIds(). identify() unpacks an archive if asked, picks one image by extension order, refuses
 * special files and passes the rest to readImage(), which runs readIds() and then adds the
 * checksum. The steps share the set pointer, the temporary folder and the archive bridge, so
 * unpacking has to come before the choice of an image.
 */
#include "ident/id_reader.h"

#include "ident/image_file.h"
#include "ident/image_set.h"
#include "platform/crc32.h"
#include "platform/file_system.h"
#include "platform/folder_index.h"
#include "platform/wildcard.h"

#include <array>

namespace bq {
namespace {

std::vector<std::string> splitAtSpaces(std::string_view list)
{
    std::vector<std::string> words;
    while (!list.empty()) {
        const size_t end = list.find(' ');
        // A space at the very front gives an empty word, which is dropped: "cue  iso" with two
        // spaces yields "cue", then nothing, then "iso".
        if (end != 0) words.emplace_back(list.substr(0, end));
        list = end == std::string_view::npos ? std::string_view{} : list.substr(end + 1);
    }
    return words;
}

}  // namespace

std::vector<std::string> findByExtensions(std::string_view basePath, const std::vector<std::string>& extensions,
                                          FolderIndex& folders)
{
    const std::string folder = parentFolder(basePath);
    return pickByExtensions(folder, folders.filesWithBaseName(folder, lastComponent(basePath)), extensions);
}

std::vector<std::string> findByPattern(const std::string& folder, std::string_view namePattern,
                                       const std::vector<std::string>& extensions, FolderIndex& folders)
{
    const std::vector<FolderEntry> entries = folders.entries(folder);
    std::vector<std::string> paths;
    // Extensions form the outer loop so that their order outranks the names: for "cue" then "iso",
    // b.cue comes before a.iso. chooseImage() takes the first path, so this order decides the
    // image.
    for (const std::string& extension : extensions) {
        const std::string pattern = std::string(namePattern) + "." + extension;
        for (const FolderEntry& entry : entries) {
            if (!entry.isFolder && matchesWildcard(entry.name, pattern)) paths.push_back(childPath(folder, entry.name));
        }
    }
    return paths;
}

IdReader::IdReader(const ImageContext& context, const MachineInfo& machine) : context_(context), machine_(machine) {}

IdReader::~IdReader()
{
    // The bridge removes the folder right after this; its listing must not outlive it.
    if (!tempFolder_.empty()) folders().forget(tempFolder_);
}

Identification IdReader::identify(const ImageSet& set)
{
    // Set first, as the helpers below reach the set through imageSet().
    set_ = &set;
    Identification found;
    const std::vector<std::string> extensions = splitAtSpaces(machine_.extensions);
    if (context_.includeArchives && !unpackArchive(extensions, found)) return found;
    found.image = chooseImage(extensions, found.fromArchive);
    if (found.image.empty()) {
        found.archiveNotRead = holdsUnreadArchive();
        return found;
    }
    // Opening a FIFO would hold the job, and a device never ends: the listing tells them apart.
    if (folders().isSpecialFile(found.image)) {
        found.imageNotAFile = true;
        return found;
    }
    readImage(found);
    if (!found.identified) found.archiveNotRead = holdsUnreadArchive();
    return found;
}

void IdReader::readImage(Identification& found)
{
    ImageFile image(found.image, folders(), machine_.largestImage);
    readIds(image, found);
    // Summed after the reader has opened the file, so that a disc image's handle serves it.
    if (context_.useCrc && !found.aborted) {
        std::string crc = image.crcFrom(0);
        // Put in front although computed last, so the reader's identifiers A and B end up at 1 and
        // 2. This leaves identified as the reader set it.
        if (crc != kMissingCrc) found.ids.insert(found.ids.begin(), std::move(crc));
    }
    if (const auto size = image.refusedSize()) {
        // A reason the reader gave is kept, and the size refusal follows it.
        if (!found.failure.empty()) found.failure += "; ";
        found.failure += "not checksummed: " + std::to_string(*size) + " bytes, larger than any " +
                         std::string(machine_.label) + " image (" + std::to_string(machine_.largestImage) +
                         " bytes at most)";
    }
}

bool IdReader::holdsUnreadArchive()
{
    return !context_.includeArchives &&
           !pickByExtensions(imageSet().folder(), imageSet().ownFiles(), archiveExtensions()).empty();
}

bool IdReader::holdsAnyId(ImageFile& image, const std::vector<std::string>& ids) const
{
    // Readers ask this before the checksum is inserted, so an empty list does not yet mean there
    // is no identifier. The image is summed here only when the list is empty.
    return !ids.empty() || (context_.useCrc && image.crcFrom(0) != kMissingCrc);
}

bool IdReader::unpackArchive(const std::vector<std::string>& extensions, Identification& found)
{
    const std::vector<std::string> archives =
        pickByExtensions(imageSet().folder(), imageSet().ownFiles(), archiveExtensions());
    // Without an archive the search goes on among the set's own files.
    if (archives.empty()) return true;
    UnpackRequest request;
    request.wantedExtensions = extensions;
    request.abortRequested = context_.abortRequested;
    request.lowSpaceText = context_.archiveLowSpaceText;
    // Only the first archive is unpacked. The bridge is kept in a member because the temporary
    // folder lasts no longer than it does.
    archiveBridge_ = createArchiveBridge(archives.front(), context_.showMessage, std::move(request));
    if (!archiveBridge_) return false;  // an archive no bridge serves: no image is chosen
    tempFolder_ = archiveBridge_->outputFolder();
    // If unpacking failed this stays false, and chooseImage() looks among the set's own files
    // instead.
    found.fromArchive = archiveBridge_->succeeded();
    return true;
}

std::string IdReader::chooseImage(const std::vector<std::string>& extensions, bool fromArchive)
{
    const std::vector<std::string> found = fromArchive ? findByPattern(tempFolder_, "*", extensions, folders())
                                                       : imageSet().pathsWithExtensions(extensions);
    return found.empty() ? std::string() : found.front();
}

const std::string& Identification::idAt(size_t index) const
{
    // Static, because the function returns a reference that must outlive the call.
    static const std::string empty;
    return index < ids.size() ? ids[index] : empty;
}

}  // namespace bq
