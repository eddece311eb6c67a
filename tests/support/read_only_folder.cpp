/*
 * Takes write access from a folder for the object's lifetime and gives the owner's back in the
 * destructor. Root is not held by permission bits, so for root the immutable flag is set instead;
 * active_ records whether the way chosen worked.
 */
#include "support/read_only_folder.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace bq::test {

namespace fs = std::filesystem;

ReadOnlyFolder::ReadOnlyFolder(fs::path folder) : folder_(std::move(folder))
{
    if (::geteuid() == 0) {
        immutable_ = setImmutable(true);
        active_ = immutable_;
        return;
    }
    std::error_code error;
    fs::permissions(folder_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove, error);
    active_ = !error;
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    if (immutable_) {
        setImmutable(false);
    } else if (active_) {
        std::error_code ignored;
        fs::permissions(folder_, fs::perms::owner_write, fs::perm_options::add, ignored);
    }
}

bool ReadOnlyFolder::setImmutable(bool on) const
{
    const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    // The flags are read first so that only the immutable bit changes. A file system without such
    // flags fails here, and the folder then stays writable for root.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

}  // namespace bq::test
