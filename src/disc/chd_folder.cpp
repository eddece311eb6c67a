#include "disc/chd_folder.h"

#include "disc/chd_file.h"
#include "platform/folder_listing.h"

namespace bq {

std::optional<std::filesystem::path> ChdFolder::fileWith(const ChdSha1& sha1)
{
    if (!bySha1_) index();
    const auto found = bySha1_->find(sha1);
    if (found == bySha1_->end()) return std::nullopt;
    return found->second;
}

void ChdFolder::index()
{
    bySha1_.emplace();
    const auto entries = listFolder(folder_);
    if (!entries) return;
    // Name order: the first file of a SHA-1 stays when copies share it.
    for (const FolderEntry& entry : *entries) {
        if (entry.isFolder || entry.isSpecial || !hasChdExtension(entry.name)) continue;
        const std::filesystem::path path = folder_ / entry.name;
        const auto source = FileByteSource::open(path);
        std::string ignored;
        const auto header = source ? readChdHeader(*source, ignored) : std::nullopt;
        if (header) bySha1_->emplace(header->sha1, path);
    }
}

}  // namespace bq
