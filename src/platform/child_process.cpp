#include "platform/child_process.h"

#include "platform/unique_fd.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <thread>

extern char** environ;

namespace bq {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kSleepStep = std::chrono::milliseconds(10);

// The start settings of posix_spawn, released however the start ends.
class SpawnSettings {
public:
    SpawnSettings()
    {
        // Both only clear their object in glibc; they cannot fail.
        posix_spawnattr_init(&attributes_);
        posix_spawn_file_actions_init(&actions_);
        ready_ = setSignals() && setStreams();
    }
    ~SpawnSettings()
    {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    bool ready() const { return ready_; }
    const posix_spawnattr_t* attributes() const { return &attributes_; }
    const posix_spawn_file_actions_t* actions() const { return &actions_; }

private:
    // The console front end blocks SIGINT and SIGTERM in every thread to read them from a
    // descriptor; the program must not inherit that, nor an ignored SIGPIPE. Its own group
    // lets a time-out end whatever it started as well.
    bool setSignals()
    {
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int signal : {SIGINT, SIGTERM, SIGPIPE}) sigaddset(&defaults, signal);
        const short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP;
        return posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
               posix_spawnattr_setsigdefault(&attributes_, &defaults) == 0 &&
               posix_spawnattr_setpgroup(&attributes_, 0) == 0 && posix_spawnattr_setflags(&attributes_, flags) == 0;
    }

    // Our standard output carries the report, so the program's output joins our error stream.
    bool setStreams()
    {
        return posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
               posix_spawn_file_actions_adddup2(&actions_, STDERR_FILENO, STDOUT_FILENO) == 0;
    }

    posix_spawnattr_t attributes_{};
    posix_spawn_file_actions_t actions_{};
    bool ready_ = false;
};

// The process id, or -1 when the program could not be started.
pid_t startChild(const std::vector<std::string>& argv)
{
    if (argv.empty() || argv.front().empty()) return -1;
    const SpawnSettings settings;
    if (!settings.ready()) return -1;
    std::vector<char*> pointers;
    for (const std::string& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    // A bare name is looked up on PATH as a desktop user expects; a path is taken as it is.
    const bool onPath = argv.front().find('/') == std::string::npos;
    const auto spawn = onPath ? posix_spawnp : posix_spawn;
    pid_t pid = -1;
    const int failed =
        spawn(&pid, pointers.front(), settings.actions(), settings.attributes(), pointers.data(), environ);
    return failed == 0 ? pid : -1;
}

int millisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, INT_MAX));
}

UniqueFd openProcessDescriptor(pid_t pid)
{
#ifdef SYS_pidfd_open
    return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
    (void)pid;
    return UniqueFd();
#endif
}

// How a wait for the child ended.
enum class WaitEnd { ended, timedOut, aborted };

// How often a wait looks at the abort flag: an abort ends it this soon.
constexpr auto kAbortLook = std::chrono::milliseconds(50);

bool aborted(const std::atomic<bool>* abort)
{
    return abort && abort->load();
}

// The next moment the wait must look up: the deadline, or sooner to see an abort.
Clock::time_point nextLook(Clock::time_point deadline, const std::atomic<bool>* abort)
{
    return abort ? std::min(deadline, Clock::now() + kAbortLook) : deadline;
}

// None when no process descriptor can be had or polled, for the sleep loop to take over.
std::optional<WaitEnd> waitByDescriptor(pid_t pid, Clock::time_point deadline, const std::atomic<bool>* abort)
{
    const UniqueFd process = openProcessDescriptor(pid);
    if (!process) return std::nullopt;
    for (;;) {
        pollfd entry{process.get(), POLLIN, 0};
        const int ready = ::poll(&entry, 1, millisecondsUntil(nextLook(deadline, abort)));
        if (ready > 0) return WaitEnd::ended;
        if (ready < 0 && errno != EINTR) return std::nullopt;
        if (aborted(abort)) return WaitEnd::aborted;
        if (ready == 0 && Clock::now() >= deadline) return WaitEnd::timedOut;
    }
}

// The child is left unreaped (WNOWAIT), so that its id, which is also its group's, cannot be
// taken by another process before the group is killed.
WaitEnd waitBySleeping(pid_t pid, Clock::time_point deadline, const std::atomic<bool>* abort)
{
    for (;;) {
        siginfo_t info{};
        const int result = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (result == 0 && info.si_pid == pid) return WaitEnd::ended;
        if (result != 0 && errno != EINTR) return WaitEnd::ended;  // nothing left to wait for
        if (aborted(abort)) return WaitEnd::aborted;
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) return WaitEnd::timedOut;
        std::this_thread::sleep_for(std::min<Clock::duration>(left, kSleepStep));
    }
}

WaitEnd waitForChild(pid_t pid, Clock::time_point deadline, ChildWait wait, const std::atomic<bool>* abort)
{
    if (wait == ChildWait::processDescriptor) {
        if (const std::optional<WaitEnd> end = waitByDescriptor(pid, deadline, abort)) return *end;
    }
    return waitBySleeping(pid, deadline, abort);
}

// The wait status; none when the child was reaped elsewhere (SIGCHLD ignored).
std::optional<int> reap(pid_t pid)
{
    int status = 0;
    for (;;) {
        if (::waitpid(pid, &status, 0) == pid) return status;
        if (errno != EINTR) return std::nullopt;
    }
}

ChildRun endedRun(std::optional<int> status)
{
    ChildRun run{.started = true, .ended = true};
    if (status && WIFEXITED(*status)) run.exitCode = WEXITSTATUS(*status);
    if (status && WIFSIGNALED(*status)) run.endSignal = WTERMSIG(*status);
    return run;
}

}  // namespace

ChildRun runChildProcess(const std::vector<std::string>& argv, std::chrono::milliseconds timeLimit, ChildWait wait,
                         const std::atomic<bool>* abort)
{
    const Clock::time_point deadline = Clock::now() + timeLimit;
    const pid_t pid = startChild(argv);
    if (pid < 0) return {};
    const WaitEnd end = waitForChild(pid, deadline, wait, abort);
    if (end == WaitEnd::ended) return endedRun(reap(pid));
    // The child itself too, in case it left the group; the blocking reap needs it gone.
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    reap(pid);
    return {.started = true, .aborted = end == WaitEnd::aborted};
}

}  // namespace bq
