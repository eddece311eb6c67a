/*
 * Opens first and checks afterwards: type, size and stamp come from one fstat on the descriptor
 * already held, so they describe the very file that will be read, even if the path is replaced
 * meanwhile.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace bq {

ReadOpen openRegularForReading(int folderFd, const char* name, int extraFlags)
{
    ReadOpen result;
    // O_NONBLOCK lets the open of a FIFO return without waiting for a writer; O_NOCTTY keeps a
    // terminal from becoming the process's controlling one.
    result.fd.reset(::openat(folderFd, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | extraFlags));
    if (!result.fd) {
        result.error = errno;
        return result;
    }
    struct stat status {};
    if (::fstat(result.fd.get(), &status) != 0) {
        // Saved before the reset, whose close could change errno.
        result.error = errno;
        result.fd.reset();
        return result;
    }
    if (!S_ISREG(status.st_mode)) {
        result.fd.reset();
        result.status = ReadOpenStatus::NotRegular;
        return result;
    }
    // The flag stays: reads of a regular file never block, nor answer EAGAIN, whatever it says.
    result.size = static_cast<std::uint64_t>(status.st_size);
    constexpr std::int64_t kNsPerSecond = 1'000'000'000;
    // A modification time of 2 s and 5 ns becomes 2000000005.
    result.stamp = FileStamp{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                             result.size, status.st_mtim.tv_sec * kNsPerSecond + status.st_mtim.tv_nsec};
    result.status = ReadOpenStatus::Opened;
    return result;
}

UniqueFd openRegularFile(const std::filesystem::path& file)
{
    return std::move(openRegularForReading(AT_FDCWD, file.c_str()).fd);
}

bool isRegularFile(const std::filesystem::path& file)
{
    return openRegularForReading(AT_FDCWD, file.c_str()).status == ReadOpenStatus::Opened;
}

}  // namespace bq
