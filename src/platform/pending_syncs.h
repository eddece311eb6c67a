#pragma once

#include "platform/unique_fd.h"

#include <sys/types.h>

#include <map>

namespace bq {

// Files a job wrote without waiting for the disk, made durable together: one syncfs for each
// file system they lie on, in place of an fsync per file. A kill of the process loses nothing
// the system was given; only a crash of the system can lose a write not synced yet, and the job
// calls syncAll before it promises anything of what it wrote (a run's journal syncs its last
// line after it). What is left is synced when the ledger goes.
class PendingSyncs {
public:
    PendingSyncs() = default;
    ~PendingSyncs();
    PendingSyncs(const PendingSyncs&) = delete;
    PendingSyncs& operator=(const PendingSyncs&) = delete;

    // A file of the folder (by its descriptor, O_PATH or not) is to be written without a sync;
    // false when its file system cannot be found or opened to be synced later: the write must
    // then wait for the disk itself.
    bool add(int folderFd);
    // Waits until every file written since the last call is on the disk; false when a file
    // system could not be synced.
    bool syncAll();

private:
    std::map<dev_t, UniqueFd> fileSystems_;  // a folder of each, open for syncfs
};

}  // namespace bq
