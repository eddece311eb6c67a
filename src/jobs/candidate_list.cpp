#include "jobs/candidate_list.h"

#include "platform/file_system.h"
#include "platform/folder_index.h"
#include "platform/wildcard.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <utility>

namespace bq {
namespace {

std::string_view withoutExtension(std::string_view name)
{
    return name.substr(0, name.rfind('.'));
}

// Entries come in byte order of their names.
bool byName(const FolderEntry& entry, const std::string& name)
{
    return entry.name < name;
}

class CandidateWalk {
public:
    CandidateWalk(bool includeSubfolders, SheetKinds followed, FolderIndex& folders, FolderSheets& sheets)
        : includeSubfolders_(includeSubfolders), followed_(followed), folders_(folders), sheets_(sheets)
    {
    }

    void walk(const std::string& folder)
    {
        // A link back up the tree must not send the walk round for ever.
        struct stat status {};
        if (::stat(folder.c_str(), &status) != 0 || !visited_.insert({status.st_dev, status.st_ino}).second) return;
        // A file the set of an earlier candidate holds is no candidate of its own: X.BIN and
        // x.cue are one set, GAME.gba and game.gba two.
        const std::vector<FolderEntry> entries = folders_.entries(folder);
        std::vector<bool> inSets(entries.size());
        const auto markInSet = [&](const std::vector<std::string>& names) {
            for (const std::string& name : names) {
                const auto at = std::lower_bound(entries.begin(), entries.end(), name, byName);
                if (at != entries.end() && at->name == name) inSets[static_cast<size_t>(at - entries.begin())] = true;
            }
        };
        markInSet(trackFilesOfFolder(folder, followed_, folders_, sheets_));
        for (size_t i = 0; i < entries.size(); ++i) {
            const FolderEntry& entry = entries[i];
            if (!entry.isFolder) {
                if (inSets[i]) continue;
                ImageSet set = ImageSet::gather(folder, withoutExtension(entry.name), followed_, folders_, sheets_);
                markInSet(set.ownFiles());
                markInSet(set.trackFiles());
                add(std::move(set));
            } else if (includeSubfolders_ && !entry.isLink) {
                // A linked folder is never entered: it may lead out of the chosen folder, and one
                // inside it is walked where it really stands.
                walk(childPath(folder, entry.name));
            }
        }
    }

    std::vector<ImageSet> take() { return std::move(candidates_); }

private:
    void add(ImageSet set)
    {
        if (!candidates_.empty() && candidates_.back().baseName() == set.baseName() &&
            candidates_.back().folder() == set.folder())
            return;
        candidates_.push_back(std::move(set));
    }

    bool includeSubfolders_;
    SheetKinds followed_;
    FolderIndex& folders_;
    FolderSheets& sheets_;
    std::set<std::pair<dev_t, ino_t>> visited_;
    std::vector<ImageSet> candidates_;
};

}  // namespace

std::string absoluteFolder(const std::string& folder)
{
    std::error_code error;
    std::string path = std::filesystem::absolute(folder, error).lexically_normal().string();
    if (error) path = folder;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::vector<ImageSet> listCandidates(const std::string& folder, bool includeSubfolders, SheetKinds followed,
                                     FolderIndex& folders, FolderSheets& sheets)
{
    CandidateWalk walk(includeSubfolders, followed, folders, sheets);
    walk.walk(absoluteFolder(folder));
    return walk.take();
}

}  // namespace bq
