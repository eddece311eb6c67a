#include "jobs/candidate_list.h"

#include "ident/image_set.h"
#include "platform/file_system.h"
#include "platform/folder_index.h"
#include "platform/wildcard.h"

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <utility>

namespace bq {
namespace {

std::string withoutExtension(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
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
        const std::vector<std::string> tracks = trackFilesOfFolder(folder, followed_, folders_, sheets_);
        std::set<std::string> inSets(tracks.begin(), tracks.end());
        for (const FolderEntry& entry : entries) {
            if (!entry.isFolder) {
                if (inSets.contains(entry.name)) continue;
                const std::string base = withoutExtension(entry.name);
                const ImageSet set = ImageSet::gather(childPath(folder, base), followed_, folders_, sheets_);
                for (std::string& name : set.files()) inSets.insert(std::move(name));
                add(childPath(folder, base));
            } else if (includeSubfolders_ && !entry.isLink) {
                // A linked folder is never entered: it may lead out of the chosen folder, and one
                // inside it is walked where it really stands.
                walk(childPath(folder, entry.name));
            }
        }
    }

    std::vector<std::string> take() { return std::move(candidates_); }

private:
    void add(std::string candidate)
    {
        if (!candidates_.empty() && candidates_.back() == candidate) return;
        candidates_.push_back(std::move(candidate));
    }

    bool includeSubfolders_;
    SheetKinds followed_;
    FolderIndex& folders_;
    FolderSheets& sheets_;
    std::set<std::pair<dev_t, ino_t>> visited_;
    std::vector<std::string> candidates_;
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

std::vector<std::string> listCandidates(const std::string& folder, bool includeSubfolders, SheetKinds followed,
                                        FolderIndex& folders, FolderSheets& sheets)
{
    CandidateWalk walk(includeSubfolders, followed, folders, sheets);
    walk.walk(absoluteFolder(folder));
    return walk.take();
}

}  // namespace bq
