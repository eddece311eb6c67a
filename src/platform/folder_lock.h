#pragma once

// An exclusive flock(2) lock, held for the object's life on an open file description of its
// own: two runs of the program, or two locks in one process, exclude each other, and the lock
// goes when the descriptor closes, also when a run is killed.

#include "platform/unique_fd.h"

#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace bq {

enum class LockResult {
    Taken,   // held now
    Busy,    // another holds it
    Failed,  // cannot be locked at all: missing, not openable, or no locks on this file system
};

class FolderLock {
public:
    // A folder itself, opened read-only: the lock writes nothing into the user's folder.
    static FolderLock onFolder(std::filesystem::path folder);
    // A file; a lock file is made when missing. A file replaced under its name (a database
    // rewritten through a new file) is locked as the file the name holds once the lock is taken.
    static FolderLock onFile(std::filesystem::path file, bool create);

    FolderLock(FolderLock&&) noexcept = default;
    FolderLock& operator=(FolderLock&&) noexcept = default;

    // Takes the lock without waiting.
    LockResult tryLock();
    bool held() const { return held_; }
    // The process holding the lock, as /proc/locks names it; none when unknown.
    std::optional<pid_t> holder() const;
    const std::filesystem::path& path() const { return path_; }

private:
    FolderLock(std::filesystem::path path, bool isFolder, bool create);
    int openTarget() const;
    // True when the path no longer names the file the descriptor holds.
    bool replaced() const;

    std::filesystem::path path_;
    bool isFolder_ = false;
    bool create_ = false;
    bool held_ = false;
    UniqueFd fd_;
};

}  // namespace bq
