#pragma once

// Opening a file to read it, where the file could be anything the folder holds: a FIFO, a socket
// or a device named like an image must neither hold the program on its open nor feed it bytes
// for ever.

#include "platform/file_system.h"
#include "platform/unique_fd.h"

#include <cstdint>
#include <filesystem>

namespace bq {

enum class ReadOpenStatus {
    Opened,      // a regular file, open for reading
    NotRegular,  // opened, but a FIFO, socket, device or folder: closed again, never read
    Failed,      // could not be opened; the system's error is kept
};

struct ReadOpen {
    UniqueFd fd;
    ReadOpenStatus status = ReadOpenStatus::Failed;
    int error = 0;           // errno when Failed
    std::uint64_t size = 0;  // the file's size when Opened, from the check it passed
    FileStamp stamp;         // the file's stamp when Opened, from the same check
};

// Opens name (relative to folderFd, or a whole path with AT_FDCWD) for reading with an open that
// cannot block, then keeps it only when fstat shows a regular file. extraFlags adds to O_RDONLY | O_NONBLOCK | O_NOCTTY
// | O_CLOEXEC (O_NOATIME, O_NOFOLLOW).
ReadOpen openRegularForReading(int folderFd, const char* name, int extraFlags = 0);

// The same for a whole path; an empty descriptor unless it is a regular file.
UniqueFd openRegularFile(const std::filesystem::path& file);

// True when the path names a regular file (a link counts as what it points to), judged on the
// open file.
bool isRegularFile(const std::filesystem::path& file);

}  // namespace bq
