#include "platform/pending_syncs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bq {

PendingSyncs::~PendingSyncs()
{
    syncAll();
}

bool PendingSyncs::add(int folderFd)
{
    struct stat status {};
    if (::fstat(folderFd, &status) != 0) return false;
    if (fileSystems_.contains(status.st_dev)) return true;
    // A descriptor made with O_PATH cannot be synced: the folder is opened again.
    UniqueFd folder(::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return false;
    fileSystems_.emplace(status.st_dev, std::move(folder));
    return true;
}

bool PendingSyncs::syncAll()
{
    bool synced = true;
    for (const auto& [device, folder] : fileSystems_) synced = ::syncfs(folder.get()) == 0 && synced;
    fileSystems_.clear();
    return synced;
}

}  // namespace bq
