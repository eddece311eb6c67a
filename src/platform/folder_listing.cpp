#include "platform/folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace bq {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

bool isSpecialMode(mode_t mode)
{
    return !S_ISREG(mode) && !S_ISDIR(mode);
}

// The kind of an entry from the listing's own type where it tells, else from the status of what
// a link points to; a stat never opens the file, so a FIFO cannot hold it.
FolderEntry entryOf(DIR* dir, const dirent& entry)
{
    FolderEntry out{entry.d_name};
    switch (entry.d_type) {
        case DT_DIR:
            out.isFolder = true;
            return out;
        case DT_REG:
            return out;
        case DT_FIFO:
        case DT_SOCK:
        case DT_CHR:
        case DT_BLK:
            out.isSpecial = true;
            return out;
        default:
            break;
    }
    struct stat status {};
    if (::fstatat(::dirfd(dir), entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) return out;
    out.isLink = S_ISLNK(status.st_mode);
    // A dangling link stays a plain entry: opening it fails like any missing file.
    if (out.isLink && ::fstatat(::dirfd(dir), entry.d_name, &status, 0) != 0) return out;
    out.isFolder = S_ISDIR(status.st_mode);
    out.isSpecial = isSpecialMode(status.st_mode);
    return out;
}

}  // namespace

std::optional<std::vector<FolderEntry>> listFolder(const std::filesystem::path& folder)
{
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) return std::nullopt;
    std::vector<FolderEntry> entries;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        entries.push_back(entryOf(dir.get(), *entry));
    }
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return entries;
}

}  // namespace bq
