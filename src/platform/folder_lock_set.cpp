#include "platform/folder_lock_set.h"

#include <system_error>
#include <vector>

namespace bq {
namespace {

// The folders above a real path, the root first.
std::vector<std::filesystem::path> foldersAbove(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> above;
    for (std::filesystem::path at = folder; at.has_relative_path(); at = at.parent_path()) {
        above.insert(above.begin(), at.parent_path());
    }
    return above;
}

}  // namespace

LockResult FolderLockSet::tryLock(const std::filesystem::path& folder)
{
    blocker_ = nullptr;
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(folder, error);
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) {
        return LockResult::Missing;
    }
    // A folder whose real path cannot be known (a part of it may not be searched) is locked by
    // the name given, which then fails with the same cause.
    if (error) return take(folder, LockMode::Exclusive);
    for (const std::filesystem::path& above : foldersAbove(real)) {
        if (take(above, LockMode::Shared) == LockResult::Busy) return LockResult::Busy;
    }
    blocker_ = nullptr;  // a folder above that was passed over stops nothing
    return take(real, LockMode::Exclusive);
}

LockResult FolderLockSet::take(const std::filesystem::path& folder, LockMode mode)
{
    FolderLock& lock = locks_.try_emplace(folder, FolderLock::onFolder(folder, mode)).first->second;
    if (lock.held() && (lock.mode() == LockMode::Exclusive || mode == LockMode::Shared)) return LockResult::Taken;
    if (mode == LockMode::Exclusive) lock.setMode(mode);
    const LockResult result = lock.tryLock();
    const bool stops = result == LockResult::Busy || result == LockResult::Failed;
    blocker_ = stops ? &lock : nullptr;
    return result;
}

}  // namespace bq
