#pragma once

// Runs another program and waits for it for a limited time. No shell is ever involved, so
// whatever an argument holds reaches the program as that one argument.

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace bq {

struct ChildRun {
    bool started = false;  // the program could be started at all
    bool ended = false;    // it ended by itself within the time limit
    int exitCode = -1;     // when it ended by exiting; -1 otherwise
    int endSignal = 0;     // the signal that ended it, when one did
    bool aborted = false;  // the abort flag was set before it ended, and it was killed
};

// How the end of the program is awaited. The process descriptor needs Linux 5.3; the sleep loop
// serves older kernels, and is chosen only by tests, to run it where the descriptor exists.
enum class ChildWait { processDescriptor, sleepLoop };

// Runs argv[0] with the arguments argv holds. A name without "/" is looked up on PATH, a path
// is taken as given. The program reads /dev/null, writes its output to our error stream (ours
// carries the report), gets an empty signal mask and default handling of SIGINT, SIGTERM and
// SIGPIPE, and runs in a process group of its own: when the time limit passes, the whole group
// is killed, and the program reaped before this returns. So it is, within a twentieth of a
// second, once *abort (when given) is set: a stopped job does not wait out the limit.
ChildRun runChildProcess(const std::vector<std::string>& argv, std::chrono::milliseconds timeLimit,
                         ChildWait wait = ChildWait::processDescriptor, const std::atomic<bool>* abort = nullptr);

}  // namespace bq
