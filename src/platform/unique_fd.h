#pragma once

#include <sys/types.h>

#include <unistd.h>

#include <utility>

namespace bq {

// Owns one POSIX file descriptor; move-only.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other) reset(std::exchange(other.fd_, -1));
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Gives the descriptor up to another owner.
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1)
    {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// Writes the whole buffer, retrying after short writes and interruptions.
bool writeAll(int fd, const char* data, size_t size);
// Reads exactly size bytes from the offset on, retrying short reads; false when the file ends
// first or a read fails.
bool readAllAt(int fd, char* data, size_t size, off_t offset);

}  // namespace bq
