/*
 * Opens the folder a journal names, checks it against the identity the journal recorded, and then
 * reaches inner folders from that open descriptor. The path kept beside it serves for comparing
 * names and for messages.
 */
#include "jobs/journal_run_folder.h"

#include "jobs/journal_contents.h"
#include "platform/folder_beneath.h"

#include <fcntl.h>

namespace bq {

std::optional<JournalRunFolder> JournalRunFolder::open(const JournalContents& contents, std::string& why)
{
    if (contents.folder.empty() || contents.folder.front() != '/') {
        why = "the journal names no image folder";
        return std::nullopt;
    }
    // With no identity to compare, a link as the path's last component is refused; with one, links
    // are followed and the comparison below decides.
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (contents.folderIdentity ? 0 : O_NOFOLLOW);
    UniqueFd fd(::open(contents.folder.c_str(), flags));
    // Taken from the descriptor, not the path, so the folder checked is the one used later.
    const std::optional<FolderIdentity> identity = fd ? folderIdentityOf(fd.get()) : std::nullopt;
    if (!identity) {
        why = "the image folder " + contents.folder + " cannot be opened as a folder";
        return std::nullopt;
    }
    if (contents.folderIdentity && *identity != *contents.folderIdentity) {
        why = "the image folder " + contents.folder + " is not the folder the run worked in";
        return std::nullopt;
    }
    return JournalRunFolder(contents.folder, std::move(fd));
}

UniqueFd JournalRunFolder::openInside(const std::string& folder, std::string& why) const
{
    // The whole path is turned into one relative to the run's folder, because the walk starts at
    // fd_.
    const std::optional<std::string> relative = pathBeneath(path_, folder);
    if (!relative) {
        why = "the folder " + folder + " lies outside the run's folder " + path_;
        return UniqueFd();
    }
    UniqueFd inside = openFolderBeneath(fd_.get(), *relative);
    if (!inside) why = "the folder " + folder + " cannot be reached inside " + path_ + " without a link";
    return inside;
}

}  // namespace bq
