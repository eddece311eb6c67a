/*
 * Mounts a small tmpfs and uses up its room. A refused mount is kept as a flag and a reason rather
 * than thrown, so mounted() must be checked before filling: without the mount, the filler would
 * eat into the disk that holds the folder.
 */
#include "support/small_disk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace bq::test {

namespace {

// tmpfs hands out room a page at a time.
constexpr std::uint64_t kPage = 4096;

}  // namespace

SmallDisk::SmallDisk(std::filesystem::path folder, std::uint64_t bytes) : folder_(std::move(folder))
{
    std::error_code ignored;
    std::filesystem::create_directories(folder_, ignored);
    const std::string options = "size=" + std::to_string(bytes);
    mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted_) error_ = std::strerror(errno);
}

SmallDisk::~SmallDisk()
{
    // Detached, so that a descriptor a killed program's child still holds cannot keep it.
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

std::uint64_t SmallDisk::fillLeaving(std::uint64_t freePages) const
{
    const std::filesystem::path file = folder_ / "filler";
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return freeBytes();
    const std::string page(kPage, 'f');
    // Whole pages go first, then single bytes for a last part page, until a write fails.
    while (::write(fd, page.data(), page.size()) > 0) {
    }
    while (::write(fd, page.data(), 1) > 0) {
    }
    struct stat status {};
    if (freePages > 0 && ::fstat(fd, &status) == 0) {
        const std::uint64_t pages = static_cast<std::uint64_t>(status.st_size) / kPage;
        // Truncating at a page boundary gives whole pages back: with 16 pages written and 2 to
        // free, 14 stay, or 57344 bytes. Asking for more than were written empties the file.
        const std::uint64_t kept = pages > freePages ? pages - freePages : 0;
        [[maybe_unused]] const int ignored = ::ftruncate(fd, static_cast<off_t>(kept * kPage));
    }
    ::close(fd);
    return freeBytes();
}

std::uint64_t SmallDisk::freeBytes() const
{
    struct statvfs status {};
    if (::statvfs(folder_.c_str(), &status) != 0) return 0;
    return static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize;
}

}  // namespace bq::test
