#include "naming/folder_rename_plan.h"

#include "platform/file_system.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace bq {
namespace {

std::string withoutTrailingSeparators(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return std::string(path);
}

bool isScanFolder(const FolderRenamePlan& plan, std::string_view folder)
{
    return withoutTrailingSeparators(folder) == withoutTrailingSeparators(plan.scanFolder);
}

// Strictly below the scan folder by the path's own words; the walk that found the images
// enters no linked folder, so no path of it leads elsewhere.
bool isBelowScanFolder(const FolderRenamePlan& plan, std::string_view folder)
{
    const std::string scan = withoutTrailingSeparators(plan.scanFolder);
    if (scan.empty()) return false;
    const std::string prefix = scan == "/" ? scan : scan + "/";
    const std::string path = withoutTrailingSeparators(folder);
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
           path.find("/../") == std::string::npos && !path.ends_with("/..");
}

// A link in a folder's place would be renamed instead of the folder it stands for.
bool isRealFolder(const std::string& folder)
{
    struct stat status {};
    return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Neighbouring entries of one folder collapse into the first; a folder's count is over all entries.
std::vector<FolderRenameEntry> keptEntries(const FolderRenamePlan& plan)
{
    std::unordered_map<std::string, size_t> imagesPerFolder;
    for (const FolderRenameEntry& entry : plan.entries) ++imagesPerFolder[entry.oldFolder];
    std::vector<FolderRenameEntry> kept;
    for (size_t i = 0; i < plan.entries.size(); ++i) {
        if (i > 0 && plan.entries[i].oldFolder == plan.entries[i - 1].oldFolder) continue;
        FolderRenameEntry entry = plan.entries[i];
        if (imagesPerFolder[entry.oldFolder] > 1) {
            // Only the folder's own name: a marker in a parent's name must not send it elsewhere.
            entry.newFolder = childPath(parentFolder(entry.newFolder), stripDiscMarker(lastComponent(entry.newFolder)));
        }
        kept.push_back(std::move(entry));
    }
    return kept;
}

bool isRenamed(const FolderRenamePlan& plan, const FolderRenameEntry& entry)
{
    return !isScanFolder(plan, entry.oldFolder) && entry.oldFolder != entry.newFolder;
}

bool pathExists(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

using FolderIdentity = std::pair<dev_t, ino_t>;

// Every folder that holds one of the paths, from the path itself (or the folder of a file) up
// to the root, by identity: a folder reached by another spelling ("tools/..", a link) is the same.
// Taken at once before the pass, as nothing is renamed yet.
std::set<FolderIdentity> foldersHolding(const std::vector<std::string>& paths)
{
    std::set<FolderIdentity> holding;
    for (const std::string& path : paths) {
        std::error_code error;
        std::filesystem::path folder = std::filesystem::weakly_canonical(path, error);
        if (error || folder.empty()) continue;
        for (;;) {
            struct stat status {};
            if (::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
                holding.insert({status.st_dev, status.st_ino});
            if (folder == folder.root_path() || !folder.has_parent_path()) break;
            folder = folder.parent_path();
        }
    }
    return holding;
}

bool holdsRunPath(const std::set<FolderIdentity>& holding, const std::string& folder)
{
    struct stat status {};
    return ::lstat(folder.c_str(), &status) == 0 && holding.contains({status.st_dev, status.st_ino});
}

}  // namespace

void recordFolderRename(FolderRenamePlan& plan, std::string_view imageBasePath, std::string_view newName,
                        std::optional<std::int64_t> releaseTime, std::string playable)
{
    const std::string folder = parentFolder(imageBasePath);
    if (folder.empty() || !isBelowScanFolder(plan, folder)) return;
    plan.entries.push_back({folder, childPath(parentFolder(folder), newName),
                            plan.setTimes ? releaseTime : std::nullopt, std::move(playable)});
}

std::vector<MultiDiscFolder> multiDiscFolders(const FolderRenamePlan& plan)
{
    std::vector<MultiDiscFolder> folders;
    std::unordered_map<std::string, size_t> at;
    for (const FolderRenameEntry& entry : plan.entries) {
        const auto [found, added] = at.try_emplace(entry.oldFolder, folders.size());
        if (added) folders.push_back({entry.oldFolder, stripDiscMarker(lastComponent(entry.newFolder)), {}});
        folders[found->second].images.push_back(entry);
    }
    std::erase_if(folders, [](const MultiDiscFolder& folder) { return folder.images.size() < 2; });
    return folders;
}

std::vector<FolderRenameFailure> applyFolderRenames(const FolderRenamePlan& plan, const FolderRenameRecorder* recorder)
{
    std::vector<FolderRenameFailure> failures;
    const std::vector<FolderRenameEntry> kept = keptEntries(plan);
    const std::set<FolderIdentity> holding = foldersHolding(plan.runPaths);
    std::unordered_set<std::string> moved;  // a folder met again later has gone already
    for (const FolderRenameEntry& entry : kept) {
        if (!isRenamed(plan, entry) || moved.contains(entry.oldFolder)) continue;
        if (holdsRunPath(holding, entry.oldFolder)) {
            failures.push_back({entry, {}, true});
            continue;
        }
        if (!isRealFolder(entry.oldFolder)) {
            failures.push_back({entry, std::make_error_code(std::errc::not_a_directory), false});
            continue;
        }
        if (recorder && recorder->before && !recorder->before(entry)) {
            failures.push_back({entry, std::make_error_code(std::errc::io_error), false});
            continue;
        }
        const std::error_code error = moveNoReplace(entry.oldFolder, entry.newFolder);
        if (recorder && recorder->after) recorder->after(entry, error);
        if (error) {
            failures.push_back({entry, error, false});
        } else {
            moved.insert(entry.oldFolder);
        }
    }
    if (!plan.setTimes) return failures;
    for (const FolderRenameEntry& entry : kept) {
        if (!isScanFolder(plan, entry.oldFolder) && entry.releaseTime)
            setFileTimes(entry.newFolder, *entry.releaseTime);
    }
    return failures;
}

FolderRenamePreview previewFolderRenames(const FolderRenamePlan& plan)
{
    FolderRenamePreview preview;
    const std::set<FolderIdentity> holding = foldersHolding(plan.runPaths);
    std::unordered_set<std::string> moved;
    std::unordered_set<std::string> taken;  // new names of the renames before
    for (const FolderRenameEntry& entry : keptEntries(plan)) {
        if (!isRenamed(plan, entry) || moved.contains(entry.oldFolder)) continue;
        if (holdsRunPath(holding, entry.oldFolder)) {
            preview.failures.push_back({entry, {}, true});
        } else if (!isRealFolder(entry.oldFolder)) {
            preview.failures.push_back({entry, std::make_error_code(std::errc::not_a_directory), false});
        } else if (taken.contains(entry.newFolder) ||
                   (pathExists(entry.newFolder) && !moved.contains(entry.newFolder))) {
            preview.failures.push_back({entry, std::make_error_code(std::errc::file_exists), false});
        } else {
            moved.insert(entry.oldFolder);
            taken.insert(entry.newFolder);
            preview.renames.push_back(entry);
        }
    }
    return preview;
}

}  // namespace bq
