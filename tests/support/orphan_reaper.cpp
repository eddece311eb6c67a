/*
 * Uses Linux's child subreaper setting to adopt orphaned descendants, so that waitpid works on a
 * grandchild.
 */
#include "support/orphan_reaper.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

namespace bq::test {

OrphanReaper::OrphanReaper()
{
    if (::prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) throw std::runtime_error("cannot become a subreaper");
}

OrphanReaper::~OrphanReaper()
{
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

std::optional<int> OrphanReaper::awaitEnd(pid_t pid, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid) return status;
        // A pid that is not a child of this process ends the wait at once, without the kill below.
        if (got < 0 && errno != EINTR) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    // Blocks until the killed process is reaped; a signal that interrupts the wait must not leave
    // a zombie.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return std::nullopt;
}

}  // namespace bq::test
