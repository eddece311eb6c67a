#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>

namespace bq::test {

// While it lives, the processes orphaned below this one become its children, so that a test
// can learn how a grandchild ended. The init of a container may never reap them, and a zombie
// still counts as a member of its process group.
class OrphanReaper {
public:
    OrphanReaper();
    ~OrphanReaper();
    OrphanReaper(const OrphanReaper&) = delete;
    OrphanReaper& operator=(const OrphanReaper&) = delete;

    // The wait status of the adopted process once it has ended. None when it is still running
    // after the bound; it is then killed and reaped, so that no test leaves it behind.
    std::optional<int> awaitEnd(pid_t pid, std::chrono::milliseconds bound);
};

}  // namespace bq::test
