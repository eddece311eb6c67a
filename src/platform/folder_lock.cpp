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

FolderLock FolderLock::onFolder(std::filesystem::path folder, LockMode mode)
{
    return FolderLock(std::move(folder), true, false, mode);
}

FolderLock FolderLock::onFile(std::filesystem::path file, bool create)
{
    return FolderLock(std::move(file), false, create, LockMode::Exclusive);
}

FolderLock::FolderLock(std::filesystem::path path, bool isFolder, bool create, LockMode mode)
    : path_(std::move(path)), isFolder_(isFolder), create_(create), mode_(mode)
{
}

LockResult FolderLock::open()
{
    if (!isFolder_) return openFile();
    fd_.reset(::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd_) return LockResult::Taken;
    return errno == ENOENT ? LockResult::Missing : fail(errno);
}

LockResult FolderLock::openFile()
{
    constexpr int kFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // A file another run makes or removes between the two opens is looked at again.
    for (int attempt = 0; attempt < 3 && !fd_; ++attempt) {
        fd_.reset(::open(path_.c_str(), kFlags));
        if (fd_) break;
        if (errno == ENOENT && create_) {
            // O_EXCL makes the file at the name itself, never where a dangling link points.
            fd_.reset(::open(path_.c_str(), kFlags | O_CREAT | O_EXCL, 0666));
            if (fd_ || errno == EEXIST) continue;
            return fail(errno);
        }
        if (errno == ENOENT) {
            struct stat link {};
            return ::lstat(path_.c_str(), &link) == 0 ? LockResult::NotRegular : LockResult::Missing;
        }
        // A socket, or a loop of links.
        if (errno == ENXIO || errno == ENODEV || errno == ELOOP) return LockResult::NotRegular;
        return fail(errno);
    }
    // The name is there and still opens as nothing: a dangling link.
    if (!fd_) return LockResult::NotRegular;
    struct stat status {};
    if (::fstat(fd_.get(), &status) != 0) return fail(errno);
    if (S_ISREG(status.st_mode)) return LockResult::Taken;
    fd_.reset();
    return LockResult::NotRegular;
}

LockResult FolderLock::fail(int error)
{
    error_ = error;
    return LockResult::Failed;
}

LockResult FolderLock::tryLock()
{
    if (held_) return LockResult::Taken;
    for (;;) {
        if (!fd_) {
            const LockResult opened = open();
            if (opened != LockResult::Taken) return opened;
        }
        if (::flock(fd_.get(), (mode_ == LockMode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            return errno == EWOULDBLOCK ? LockResult::Busy : fail(errno);
        }
        if (!replaced()) break;
        // The lock guards what nobody opens by this name any more: lock what the name holds now.
        fd_.reset();
    }
    held_ = true;
    return LockResult::Taken;
}

void FolderLock::setMode(LockMode mode)
{
    if (mode == mode_) return;
    mode_ = mode;
    held_ = false;
}

bool FolderLock::replaced() const
{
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
