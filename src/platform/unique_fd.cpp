/*
 * Loops over POSIX write and pread until the whole buffer has moved, so callers get one success or
 * failure instead of partial counts.
 */
#include "platform/unique_fd.h"

#include <cerrno>

namespace bq {

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            // Bytes written in earlier rounds stay in the file, so failure can leave a partial
            // write.
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool readAllAt(int fd, char* data, size_t size, off_t offset)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, data + done, size - done, offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

}  // namespace bq
