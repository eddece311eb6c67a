/*
 * Starts real programs, mostly small shell scripts written into a temporary folder, and checks the
 * returned ChildRun together with the files the scripts leave behind. Every test runs once for
 * each ChildWait value. Three helper classes change what a child could inherit or what disturbs
 * the wait (standard descriptors, signal state, a stream of signals); each does so in its
 * constructor and undoes it in its destructor, so the block around a run sets how long the change
 * lasts. Results are checked after that block has closed.
 */
#include "platform/child_process.h"
#include "support/file_bytes.h"
#include "support/orphan_reaper.h"
#include "support/script_file.h"
#include "support/temp_folder.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>

namespace bq {
namespace {

using namespace std::chrono_literals;
using test::OrphanReaper;
using test::readBytes;
using test::readLines;
using test::shellQuoted;
using test::TempFolder;
using test::writeBytes;
using test::writeScript;

// Both ways of waiting are run everywhere, the sleep loop too, which only kernels without
// process descriptors would take otherwise.
class ChildProcessTest : public ::testing::TestWithParam<ChildWait> {
protected:
    // Passes no abort flag; tests that need one call runChildProcess themselves. The default limit
    // only has to be longer than any script that ends by itself.
    ChildRun run(const std::vector<std::string>& argv, std::chrono::milliseconds limit = 20s)
    {
        return runChildProcess(argv, limit, GetParam());
    }

    TempFolder folder;
};

// The suffixes keep the test names readable; gtest accepts only letters, digits and underscores in
// them, and they must differ.
INSTANTIATE_TEST_SUITE_P(Waits, ChildProcessTest, ::testing::Values(ChildWait::processDescriptor, ChildWait::sleepLoop),
                         [](const auto& info) {
                             return info.param == ChildWait::processDescriptor ? "ProcessDescriptor" : "SleepLoop";
                         });

TEST_P(ChildProcessTest, EachArgumentArrivesAsItIsAndNothingElseRuns)
{
    // The program's own path holds a space, quotes, a semicolon and a command substitution, so a
    // command line put together for a shell would break on the program name already.
    const std::filesystem::path program = folder / "tool dir" / "a \"tool\"; $(x)";
    std::filesystem::create_directory(folder / "tool dir");
    // One line for each argument, then the name the program was started by.
    writeScript(program, "printf '%s\\n' \"$@\" \"$0\" > " + shellQuoted((folder / "log").string()));
    const std::string pwned = (folder / "pwned").string();
    // None of these holds a line break, so the log has one line for each: twelve arguments and
    // then the program's name, thirteen lines. The empty string must show up as an empty line.
    // Were a shell to read the arguments, "*" would turn into file names and either touch command
    // would create the pwned file.
    const std::vector<std::string> arguments = {"plain",
                                                "with  two spaces",
                                                "\"double\" and 'single'",
                                                "semi;colon && true",
                                                "$(touch " + pwned + ")",
                                                "`touch " + pwned + "`",
                                                "",
                                                "back\\slash",
                                                "*",
                                                "-mount",
                                                "0,/a b/c.iso",
                                                "ünïcödé"};
    std::vector<std::string> argv = {program.string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());

    const ChildRun result = run(argv);

    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(result.exitCode, 0);
    std::vector<std::string> expected = arguments;
    expected.push_back(program.string());
    EXPECT_EQ(readLines(folder / "log"), expected);
    EXPECT_FALSE(std::filesystem::exists(pwned));
}

TEST_P(ChildProcessTest, HowTheProgramEnded)
{
    writeScript(folder / "exit0", "exit 0");
    writeScript(folder / "exit3", "exit 3");
    // The shell kills itself, so there is no exit status: the exit code stays -1 and the signal is
    // reported on its own.
    writeScript(folder / "killed", "kill -KILL $$");
    // The content is a valid script, so only the missing execute permission can keep it from
    // starting.
    writeBytes(folder / "not-executable", "#!/bin/sh\nexit 0\n");
    std::filesystem::create_directory(folder / "a folder");
    struct Case {
        std::vector<std::string> argv;
        ChildRun expected;
    };
    // The expected values are the flags started and ended, then the exit code and the signal. An
    // exit code of -1 stands wherever the program did not exit by itself, so it can't be taken for
    // success.
    const std::vector<Case> cases = {
        {{(folder / "exit0").string()}, {true, true, 0, 0}},
        {{(folder / "exit3").string()}, {true, true, 3, 0}},
        {{(folder / "killed").string()}, {true, true, -1, SIGKILL}},
        {{"sh", "-c", "exit 7"}, {true, true, 7, 0}},  // a bare name found on PATH
        {{(folder / "missing").string()}, {false, false, -1, 0}},
        {{(folder / "not-executable").string()}, {false, false, -1, 0}},
        {{(folder / "a folder").string()}, {false, false, -1, 0}},
        {{"barrowquint-no-such-program"}, {false, false, -1, 0}},
        {{""}, {false, false, -1, 0}},
        {{}, {false, false, -1, 0}},
    };
    for (const Case& c : cases) {
        const ChildRun result = run(c.argv);
        // An empty argv has no front element to name the case by.
        const std::string what = c.argv.empty() ? "(no argv)" : c.argv.front();
        EXPECT_EQ(result.started, c.expected.started) << what;
        EXPECT_EQ(result.ended, c.expected.ended) << what;
        EXPECT_EQ(result.exitCode, c.expected.exitCode) << what;
        EXPECT_EQ(result.endSignal, c.expected.endSignal) << what;
    }
}

// Points one of our standard descriptors at a file for as long as it lives.
class RedirectedFd {
public:
    // The original is duplicated before dup2 replaces it. O_CLOEXEC applies to the short-lived
    // target only: dup2 does not copy that flag, so the redirected descriptor can still be
    // inherited by a child.
    RedirectedFd(int fd, const std::filesystem::path& file, int flags) : fd_(fd), saved_(::dup(fd))
    {
        const int target = ::open(file.c_str(), flags | O_CLOEXEC, 0600);
        ::dup2(target, fd_);
        ::close(target);
    }
    // dup2 closes the file on fd_ and puts the original back in one step; after that the duplicate
    // is no longer needed.
    ~RedirectedFd()
    {
        ::dup2(saved_, fd_);
        ::close(saved_);
    }
    // A copy would restore and close the same saved descriptor a second time.
    RedirectedFd(const RedirectedFd&) = delete;
    RedirectedFd& operator=(const RedirectedFd&) = delete;

private:
    int fd_;
    int saved_;
};

constexpr int kWriteNew = O_WRONLY | O_CREAT | O_TRUNC;

TEST_P(ChildProcessTest, ReadsNothingAndWritesToOurErrorStream)
{
    const std::string log = shellQuoted((folder / "log").string());
    // The link is read through the shell's own number $$; /proc/self would show the input of
    // readlink instead.
    writeScript(folder / "tool", "readlink /proc/$$/fd/0 > " + log + "\necho out\necho err >&2");
    // Gives our own input a real file, so that an inherited one would show up in the log as this
    // path and not as /dev/null.
    writeBytes(folder / "our-in", "input\n");
    ChildRun result;
    {
        // The block ends before the first expectation, as gtest would otherwise print its failures
        // into these files.
        const RedirectedFd in(STDIN_FILENO, folder / "our-in", O_RDONLY);
        const RedirectedFd out(STDOUT_FILENO, folder / "our-out", kWriteNew);
        const RedirectedFd err(STDERR_FILENO, folder / "our-err", kWriteNew);
        result = run({(folder / "tool").string()});
    }
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(readLines(folder / "log"), std::vector<std::string>{"/dev/null"});
    EXPECT_EQ(readBytes(folder / "our-out"), "");
    // Both streams must share one open file and thus one write position. Two separate opens
    // without O_APPEND would each start at 0, and "err" would overwrite "out".
    EXPECT_EQ(readBytes(folder / "our-err"), "out\nerr\n");
}

// As in the console front end: SIGINT and SIGTERM blocked in this thread, and SIGPIPE ignored.
class ConsoleSignalState {
public:
    ConsoleSignalState()
    {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGINT);
        sigaddset(&blocked, SIGTERM);
        ::pthread_sigmask(SIG_BLOCK, &blocked, &savedMask_);
        struct sigaction ignore {};
        // Ignoring survives exec, whereas a caught signal falls back to its default there, so this
        // is the disposition a child could really inherit. SIGTERM is ignored as well as blocked,
        // so a child has to undo both.
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &savedPipe_);
        ::sigaction(SIGTERM, &ignore, &savedTerm_);
    }
    ~ConsoleSignalState()
    {
        ::sigaction(SIGTERM, &savedTerm_, nullptr);
        ::sigaction(SIGPIPE, &savedPipe_, nullptr);
        ::pthread_sigmask(SIG_SETMASK, &savedMask_, nullptr);
    }
    ConsoleSignalState(const ConsoleSignalState&) = delete;
    ConsoleSignalState& operator=(const ConsoleSignalState&) = delete;

private:
    sigset_t savedMask_{};
    struct sigaction savedPipe_ {};
    struct sigaction savedTerm_ {};
};

// The mask or set of a "SigBlk:" or "SigIgn:" line of /proc/PID/status.
std::uint64_t signalSet(const std::vector<std::string>& lines, std::string_view label)
{
    for (const std::string& line : lines) {
        // What follows the label is white space, which stoull skips, and then the set in
        // hexadecimal.
        if (line.starts_with(label)) return std::stoull(line.substr(label.size()), nullptr, 16);
    }
    ADD_FAILURE() << "no " << label << " line";
    // All bits set, so that a caller expecting an empty set fails too.
    return ~0ULL;
}

TEST_P(ChildProcessTest, TheProgramGetsAnEmptyMaskAndDefaultSignals)
{
    // Read by cat itself: a shell clears its mask when it starts and blocks signals while it forks.
    ChildRun statusRun;
    ChildRun termRun;
    // If SIGTERM were still blocked or ignored, the script would live on to its exit 0 and no end
    // signal would be reported.
    writeScript(folder / "tool", "kill -TERM $$\nexit 0");
    {
        const ConsoleSignalState console;
        {
            // The child's standard output goes to our error stream, so this is where the output of
            // cat arrives.
            const RedirectedFd err(STDERR_FILENO, folder / "status", kWriteNew);
            statusRun = run({"cat", "/proc/self/status"});
        }
        termRun = run({(folder / "tool").string()});
    }
    ASSERT_TRUE(statusRun.ended);
    const std::vector<std::string> status = readLines(folder / "status");
    EXPECT_EQ(signalSet(status, "SigBlk:"), 0U);
    // Signal n has bit n - 1 in these sets: SIGINT (2) is 0x2, SIGPIPE (13) 0x1000 and SIGTERM
    // (15) 0x4000, together 0x5002.
    const std::uint64_t ours = (1ULL << (SIGINT - 1)) | (1ULL << (SIGTERM - 1)) | (1ULL << (SIGPIPE - 1));
    EXPECT_EQ(signalSet(status, "SigIgn:") & ours, 0U);
    EXPECT_TRUE(termRun.ended);
    EXPECT_EQ(termRun.endSignal, SIGTERM);
}

// The process group in a copy of /proc/PID/stat.
pid_t processGroupIn(const std::string& stat)
{
    // After the name in parentheses: state, parent, process group.
    std::istringstream fields(stat.substr(stat.rfind(')') + 1));
    std::string state;
    pid_t parent = 0;
    pid_t group = 0;
    // For "12 (tool) S 10 12 ..." this reads S, 10 and 12 and returns 12. The search for the last
    // parenthesis is needed because the name may hold spaces and parentheses itself. An empty text
    // leaves the group at 0, which equals no child's process number.
    fields >> state >> parent >> group;
    return group;
}

TEST_P(ChildProcessTest, AtTheTimeLimitTheWholeGroupIsKilledAndReaped)
{
    const auto path = [&](const char* name) { return shellQuoted((folder / name).string()); };
    // The tool records its own number and stat line, then starts a sleep that stays in its group,
    // and waits. Killing the tool alone would leave the sleep running.
    writeScript(folder / "tool", "echo $$ > " + path("pid") + "\ncat /proc/$$/stat > " + path("stat") +
                                     "\nsleep 600 &\necho $! > " + path("sleeper") + "\nwait");
    // Must exist before the run: once the tool is dead its sleep is an orphan, and only the
    // process that adopts it can collect how it ended.
    OrphanReaper reaper;
    const auto start = std::chrono::steady_clock::now();

    const ChildRun result = run({(folder / "tool").string()}, 1s);

    // Generous for a slow machine, yet far below the 600 seconds that waiting for the sleep itself
    // would take.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
    EXPECT_TRUE(result.started);
    EXPECT_FALSE(result.ended);
    const pid_t pid = std::stoi(readBytes(folder / "pid"));
    const pid_t sleeper = std::stoi(readBytes(folder / "sleeper"));
    EXPECT_EQ(processGroupIn(readBytes(folder / "stat")), pid);  // a group of its own
    const std::optional<int> sleeperEnd = reaper.awaitEnd(sleeper, 10s);
    ASSERT_TRUE(sleeperEnd) << "the sleep outlived the time limit";
    EXPECT_TRUE(WIFSIGNALED(*sleeperEnd) && WTERMSIG(*sleeperEnd) == SIGKILL);
    // Reaped: a zombie would still answer.
    EXPECT_EQ(::kill(pid, 0), -1);
    // A negative number addresses the whole group, which still answers while any member is left,
    // even a zombie. The sleep must therefore have been collected by awaitEnd first.
    EXPECT_EQ(::kill(-pid, 0), -1);
    // errno is that of the kill just before, so no other call may come between them.
    EXPECT_EQ(errno, ESRCH);
}

// A stopped job must not wait out the limit on a program that hangs: the abort ends the wait,
// and the program with everything it started.
TEST_P(ChildProcessTest, AnAbortEndsTheWaitAndKillsTheWholeGroup)
{
    const auto path = [&](const char* name) { return shellQuoted((folder / name).string()); };
    // The number is written under another name and then renamed, so the file appears complete.
    // With a direct redirection the stopper could see it while still empty, and stoi would later
    // throw.
    writeScript(folder / "tool", "sleep 600 &\necho $! > " + path("sleeper.tmp") + "\nmv " + path("sleeper.tmp") + " " +
                                     path("sleeper") + "\nwait");
    OrphanReaper reaper;
    std::atomic<bool> abort{false};
    // Waits until the sleep is known to run, so the abort meets a program that already has a child
    // of its own.
    std::thread stopper([&] {
        while (!std::filesystem::exists(folder / "sleeper")) std::this_thread::sleep_for(10ms);
        abort = true;
    });

    // Far beyond any test's bound: only the abort can end this wait in time.
    const ChildRun result = runChildProcess({(folder / "tool").string()}, 10min, GetParam(), &abort);
    stopper.join();

    EXPECT_TRUE(result.started);
    EXPECT_FALSE(result.ended);
    // At the time limit ended is false as well; this flag shows that the abort was the cause.
    EXPECT_TRUE(result.aborted);
    const std::optional<int> sleeperEnd = reaper.awaitEnd(std::stoi(readBytes(folder / "sleeper")), 10s);
    ASSERT_TRUE(sleeperEnd) << "the program outlived the abort";
    EXPECT_TRUE(WIFSIGNALED(*sleeperEnd) && WTERMSIG(*sleeperEnd) == SIGKILL);
}

// An abort flag that stays down changes nothing: the program ends by itself.
TEST_P(ChildProcessTest, AnUnsetAbortFlagLetsTheProgramEnd)
{
    // The short sleep makes the wait really go on for a while with the flag present.
    writeScript(folder / "tool", "sleep 0.2\nexit 3");
    const std::atomic<bool> abort{false};
    const ChildRun result = runChildProcess({(folder / "tool").string()}, 20s, GetParam(), &abort);
    EXPECT_TRUE(result.ended);
    EXPECT_FALSE(result.aborted);
    EXPECT_EQ(result.exitCode, 3);
}

// An empty handler is needed: an ignored signal would interrupt nothing, and the default action of
// SIGUSR1 ends the process.
void ignoreSignal(int) {}

// Sends SIGUSR1 to the thread that made it, again and again, for as long as it lives, so that
// every wait of that thread is interrupted.
class SignalStorm {
public:
    // Has to be made in the thread that will wait, since that is the one it signals.
    SignalStorm() : target_(::pthread_self())
    {
        struct sigaction interrupt {};
        interrupt.sa_handler = ignoreSignal;  // no SA_RESTART: calls fail with EINTR
        ::sigaction(SIGUSR1, &interrupt, &saved_);
        // Started only after the handler is in place, and after all members the thread reads have
        // been initialized.
        sender_ = std::thread([this] {
            while (!stop_) {
                ::pthread_kill(target_, SIGUSR1);
                std::this_thread::sleep_for(2ms);
            }
        });
    }
    ~SignalStorm()
    {
        // The sender must be joined before the old action returns; a SIGUSR1 sent after that could
        // end the test process.
        stop_ = true;
        sender_.join();
        ::sigaction(SIGUSR1, &saved_, nullptr);
    }
    SignalStorm(const SignalStorm&) = delete;
    SignalStorm& operator=(const SignalStorm&) = delete;

private:
    pthread_t target_;
    struct sigaction saved_ {};
    std::atomic<bool> stop_{false};
    std::thread sender_;
};

TEST_P(ChildProcessTest, InterruptedWaitsGoOn)
{
    // At one signal about every 2 ms, a sleep of 0.3 seconds is interrupted up to some 150 times.
    // Exit code 4 can't be confused with a default value.
    writeScript(folder / "tool", "sleep 0.3\nexit 4");
    ChildRun result;
    {
        const SignalStorm storm;
        result = run({(folder / "tool").string()});
    }
    EXPECT_TRUE(result.started);
    EXPECT_TRUE(result.ended);
    EXPECT_EQ(result.exitCode, 4);
}

}  // namespace
}  // namespace bq
