// The command line: rename, generate, merge, import-dat, undo and journal, each a job run with the terminal as its
// host.

#include "cli/command_line.h"
#include "cli/console_host.h"
#include "jobs/add_database_job.h"
#include "jobs/import_dat_job.h"
#include "jobs/job_runner.h"
#include "jobs/list_job.h"
#include "jobs/rename_job.h"
#include "jobs/undo_job.h"
#include "platform/control_bytes.h"
#include "profile/language_store.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

using namespace bq;

constexpr int kExitCompleted = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;  // also a job stopped at a check: nothing was done

int exitStatus(JobOutcome outcome)
{
    switch (outcome) {
        case JobOutcome::Completed:
            return kExitCompleted;
        case JobOutcome::StoppedAtCheck:
            return kExitUsage;
        case JobOutcome::Failed:
            return kExitFailure;
    }
    return kExitFailure;
}

int usageError(const std::string& message)
{
    const std::string shown = escapeControlBytes(message);  // it may quote an argument
    std::fprintf(stderr, "barrowquint: %.*s\n", static_cast<int>(shown.size()), shown.data());
    return kExitUsage;
}

// Blocks Ctrl-C and termination in every thread (the worker inherits the mask) and delivers
// them through a descriptor that the main thread waits on beside the job's end.
class SignalFd {
public:
    SignalFd()
    {
        sigemptyset(&signals_);
        sigaddset(&signals_, SIGINT);
        sigaddset(&signals_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
        fd_ = ::signalfd(-1, &signals_, SFD_CLOEXEC);
    }
    ~SignalFd()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    SignalFd(const SignalFd&) = delete;
    SignalFd& operator=(const SignalFd&) = delete;

    int fd() const { return fd_; }
    void drain() const
    {
        signalfd_siginfo info{};
        while (::read(fd_, &info, sizeof info) < 0 && errno == EINTR) {
        }
    }

private:
    sigset_t signals_{};
    int fd_ = -1;
};

// Runs the job on its worker thread and waits for its end, which wakes the wait at once. Ctrl-C
// once asks the job to stop after the current file (it still writes its lists and log); a
// second Ctrl-C ends the program at once.
int runJob(JobFunction job, const CommandLine& commandLine, const StartDirectory& start, const LanguageStore& language)
{
    SignalFd interrupts;
    int finished[2];
    if (::pipe2(finished, O_CLOEXEC) != 0) return kExitFailure;

    const Options& options = commandLine.options();
    const Verbosity verbosity = options.quiet     ? Verbosity::Quiet
                                : options.verbose ? Verbosity::Verbose
                                                  : Verbosity::Normal;
    JobState state;
    ConsoleHost host(start, language, &state, verbosity);
    JobSettings settings = commandLine.settings();
    settings.owner = &host;
    settings.jobState = &state;
    JobOutcome outcome = JobOutcome::Failed;
    JobRunner runner;
    runner.start(job, settings, [&outcome, end = finished[1]](JobOutcome result) {
        outcome = result;
        const char done = 1;
        while (::write(end, &done, 1) < 0 && errno == EINTR) {
        }
    });

    int interruptions = 0;
    pollfd waits[2] = {{finished[0], POLLIN, 0}, {interrupts.fd(), POLLIN, 0}};
    while (::poll(waits, 2, -1) >= 0 || errno == EINTR) {
        if (waits[0].revents) break;
        if (!waits[1].revents) continue;
        interrupts.drain();
        if (++interruptions > 1) std::_Exit(130);
        state.abortRequested = true;
        std::fprintf(stderr, "\nStopping after the current file (Ctrl-C again to quit at once)...\n");
        std::fflush(stderr);
    }
    runner.join();
    ::close(finished[0]);
    ::close(finished[1]);
    std::fflush(stderr);
    return exitStatus(outcome);
}

}  // namespace

int main(int argc, char** argv)
{
    // One job runs at a time beside an idle main thread: one heap serves both, grown in large
    // steps, instead of a second arena grown a page at a time.
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_TOP_PAD, 4 << 20);

    CommandLine commandLine;
    CLI::App& app = commandLine.app();
    const Options& options = commandLine.options();

    if (argc < 2) {
        std::fputs(app.help().c_str(), stderr);
        return kExitUsage;
    }
    try {
        commandLine.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return code == 0 ? kExitCompleted : kExitUsage;
    }

    try {
        const StartDirectory start = options.startFolder.empty()
                                         ? StartDirectory()
                                         : StartDirectory(std::filesystem::absolute(options.startFolder));
        if (!options.startFolder.empty() && !std::filesystem::is_directory(start.path()))
            return usageError("no start folder " + start.path().string());
        LanguageStore language(start, installedLanguageFolder());
        const std::string languageName = options.language.empty() ? defaultLanguageName() : options.language;
        if (!language.loadLanguage(languageName) && !options.language.empty()) {
            std::string names;
            for (const std::string& name : language.availableLanguages()) names += " " + name;
            return usageError("no language '" + languageName + "' in " + language.languageFolder().string() +
                              "; available:" + (names.empty() ? std::string(" none") : names));
        }
        static const std::map<std::string, JobFunction> kJobs = {
            {"rename", &runRenameJob},        {"generate", &runListJob}, {"merge", &runAddDatabaseJob},
            {"import-dat", &runImportDatJob}, {"undo", &runUndoJob},     {"journal", &runJournalListJob},
        };
        return runJob(kJobs.at(commandLine.chosenCommand()), commandLine, start, language);
    } catch (const std::exception& error) {
        const std::string shown = escapeControlBytes(error.what());
        std::fprintf(stderr, "barrowquint: %.*s\n", static_cast<int>(shown.size()), shown.data());
        return kExitFailure;
    }
}
