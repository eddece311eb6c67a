#pragma once

// A flock(2) lock, held for the object's life on an open file description of its own: two runs
// of the program, or two locks in one process, exclude each other, and the lock goes when the
// descriptor closes, also when a run is killed.

#include "platform/unique_fd.h"

#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace bq {

enum class LockMode {
    Shared,     // LOCK_SH: any number of shared holders, no exclusive one
    Exclusive,  // LOCK_EX: one holder alone
};

enum class LockResult {
    Taken,       // held now
    Busy,        // another holds it
    Missing,     // nothing by that name, and nothing to be made
    NotRegular,  // a lock file or database that is a folder, FIFO, socket, device or a dangling link
    Failed,      // cannot be opened or made, or the file system takes no locks: error() says why
};

class FolderLock {
public:
    // A folder itself, opened read-only: the lock writes nothing into the user's folder.
    static FolderLock onFolder(std::filesystem::path folder, LockMode mode = LockMode::Exclusive);
    // A regular file, or a link to one; a lock file is made when missing, never through a link.
    // The open cannot block on a FIFO, and what it opens is checked to be a regular file. A file
    // replaced under its name (a database rewritten through a new file) is locked as the file the
    // name holds once the lock is taken.
    static FolderLock onFile(std::filesystem::path file, bool create);

    FolderLock(FolderLock&&) noexcept = default;
    FolderLock& operator=(FolderLock&&) noexcept = default;

    // Takes the lock without waiting.
    LockResult tryLock();
    // Asks for the other mode; the next tryLock converts the lock on the same descriptor. The
    // kernel lets go of the old lock before it takes the new one, so a conversion that finds the
    // lock busy leaves none held.
    void setMode(LockMode mode);
    LockMode mode() const { return mode_; }
    bool held() const { return held_; }
    // The errno of the last Failed.
    int error() const { return error_; }
    // The process holding the lock, as /proc/locks names it; none when unknown.
    std::optional<pid_t> holder() const;
    const std::filesystem::path& path() const { return path_; }

private:
    FolderLock(std::filesystem::path path, bool isFolder, bool create, LockMode mode);
    LockResult open();
    LockResult openFile();
    LockResult fail(int error);
    // True when the path no longer names the file or folder the descriptor holds.
    bool replaced() const;

    std::filesystem::path path_;
    bool isFolder_ = false;
    bool create_ = false;
    LockMode mode_ = LockMode::Exclusive;
    bool held_ = false;
    int error_ = 0;
    UniqueFd fd_;
};

}  // namespace bq
