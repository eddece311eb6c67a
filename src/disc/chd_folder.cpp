/*
 * Builds an index from header SHA-1 to file names on the first lookup and answers later lookups
 * from it without touching the disk.
 */
#include "disc/chd_folder.h"

#include "disc/chd_file.h"
#include "platform/folder_listing.h"

namespace bq {

const std::vector<std::string>& ChdFolder::filesWith(const ChdSha1& sha1)
{
    static const std::vector<std::string> none;
    if (!indexed_) index();
    const auto found = bySha1_.find(sha1);
    return found == bySha1_.end() ? none : found->second;
}

void ChdFolder::index()
{
    // Set before listing, so a folder that cannot be listed is not tried again and lookups find
    // nothing.
    indexed_ = true;
    const auto entries = listFolder(folder_);
    if (!entries) return;
    for (const FolderEntry& entry : *entries) {
        if (entry.isFolder || entry.isSpecial || !hasChdExtension(entry.name)) continue;
        const auto source = FileByteSource::open(folder_ / entry.name);
        std::string ignored;
        const auto header = source ? readChdHeader(*source, ignored) : std::nullopt;
        if (header) bySha1_[header->sha1].push_back(entry.name);
    }
}

}  // namespace bq
