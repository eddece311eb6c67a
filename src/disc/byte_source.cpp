/*
 * Serves reads at given offsets from a file or a string; no read position is kept, so calls may
 * come in any order.
 */
#include "disc/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace bq {

std::unique_ptr<FileByteSource> FileByteSource::open(const std::filesystem::path& file)
{
    // A FIFO or device must never hold the reader: the open cannot block, and only a regular
    // file is taken.
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    // Asks the open descriptor, not the path, so type and size belong to the file actually read.
    if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return nullptr;
    return std::unique_ptr<FileByteSource>(
        new FileByteSource(std::move(fd), static_cast<std::uint64_t>(status.st_size)));
}

size_t FileByteSource::readAt(std::uint64_t offset, std::span<std::uint8_t> out) const
{
    // A larger offset would not fit off_t in the cast below.
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return 0;
    size_t done = 0;
    while (done < out.size()) {
        // pread may give less than asked, so each turn continues after the bytes already read.
        const ssize_t got = ::pread(fd_.get(), out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

size_t MemoryByteSource::readAt(std::uint64_t offset, std::span<std::uint8_t> out) const
{
    // Also keeps the subtraction from wrapping: of 10 bytes, offset 8 with room for 4 copies 2.
    if (offset >= bytes_.size()) return 0;
    const size_t count = std::min<std::uint64_t>(out.size(), bytes_.size() - offset);
    std::memcpy(out.data(), bytes_.data() + offset, count);
    return count;
}

}  // namespace bq
