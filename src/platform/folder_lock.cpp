#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace bq {

FolderLock FolderLock::onFolder(std::filesystem::path folder)
{
    return FolderLock(std::move(folder), true, false);
}

FolderLock FolderLock::onFile(std::filesystem::path file, bool create)
{
    return FolderLock(std::move(file), false, create);
}

FolderLock::FolderLock(std::filesystem::path path, bool isFolder, bool create)
    : path_(std::move(path)), isFolder_(isFolder), create_(create), fd_(openTarget())
{
}

int FolderLock::openTarget() const
{
    if (isFolder_) return ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | (create_ ? O_CREAT : 0), 0666);
}

LockResult FolderLock::tryLock()
{
    if (held_) return LockResult::Taken;
    for (;;) {
        if (!fd_) fd_.reset(openTarget());
        if (!fd_) return LockResult::Failed;
        if (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            return errno == EWOULDBLOCK ? LockResult::Busy : LockResult::Failed;
        }
        if (!replaced()) break;
        // The lock guards a file nobody opens any more: lock the one the name holds now.
        fd_.reset();
    }
    held_ = true;
    return LockResult::Taken;
}

bool FolderLock::replaced() const
{
    if (isFolder_) return false;
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd_.get(), &opened) != 0 || ::stat(path_.c_str(), &named) != 0) return true;
    return opened.st_dev != named.st_dev || opened.st_ino != named.st_ino;
}

std::optional<pid_t> FolderLock::holder() const
{
    struct stat status {};
    if (!fd_ || ::fstat(fd_.get(), &status) != 0) return std::nullopt;
    // The kernel names a locked file as major:minor:inode, the device numbers in hex.
    char file[64];
    std::snprintf(file, sizeof file, "%02x:%02x:%llu", major(status.st_dev), minor(status.st_dev),
                  static_cast<unsigned long long>(status.st_ino));
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:5678 0 EOF"; a waiter's line has "->" after the number.
        std::istringstream words(line);
        std::string number, kind, mode, access, device;
        long pid = 0;
        if (!(words >> number >> kind >> mode >> access >> pid >> device)) continue;
        if (kind == "FLOCK" && device == file && pid > 0) return static_cast<pid_t>(pid);
    }
    return std::nullopt;
}

}  // namespace bq
