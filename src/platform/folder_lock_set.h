#pragma once

// The folder locks of one run. Work on a folder F holds LOCK_EX on F and LOCK_SH on each folder
// above it, up to the root, each on a descriptor of the folder opened read-only, so that nothing
// is written into the user's folders. Folders are taken by their real path: a folder reached
// through a link or "..", or named relative to another start folder, meets the same locks.
//
// Two runs, on F and on G:
// - the same folder: both want it exclusively; the second waits.
// - G under F: the run on G wants F shared, which the run on F holds exclusively; whichever
//   comes second waits. This keeps a run over F's whole tree (--subfolders) and a run inside it
//   apart, whichever was started where.
// - G under F, neither searching subfolders: the second waits as well, though the two share no
//   file; a lock on F cannot tell how deep its holder's work goes.
// - F and G side by side (neither under the other): they share the folders above both, and run
//   at once.
// Every run takes its locks from the root down, so two runs never each hold a lock the other
// waits for. A folder above F that the run cannot open (it may not read it) or whose file system
// takes no locks is passed over: another user's run over that folder is then not kept out.
//
// One set holds one lock per folder, as two locks of one process on separate descriptors would
// keep each other out. A folder held exclusively counts as held shared; one held shared and then
// wanted exclusively (a journal's folder above the run's own) is converted on its descriptor.

#include "platform/folder_lock.h"

#include <filesystem>
#include <map>

namespace bq {

class FolderLockSet {
public:
    // Locks what work on the folder needs, without waiting. Taken when all is held; Busy at the
    // first lock another run holds, and a new call goes on from there, keeping what is held;
    // Missing when the folder is not there; Failed when the folder itself cannot be locked.
    LockResult tryLock(const std::filesystem::path& folder);
    // The lock the last call stopped at, Busy or Failed; none after Taken or Missing.
    const FolderLock* blocker() const { return blocker_; }

private:
    LockResult take(const std::filesystem::path& folder, LockMode mode);

    std::map<std::filesystem::path, FolderLock> locks_;
    const FolderLock* blocker_ = nullptr;
};

}  // namespace bq
