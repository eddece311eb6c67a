// The command line: rename, generate, merge, undo and journal, each a job run with the terminal as its host.

#include "cli/console_host.h"
#include "ident/machine_table.h"
#include "jobs/add_database_job.h"
#include "jobs/job_runner.h"
#include "jobs/list_job.h"
#include "jobs/rename_job.h"
#include "jobs/run_report.h"
#include "jobs/undo_job.h"
#include "naming/name_template.h"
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
#include <vector>

namespace {

using namespace bq;

constexpr int kExitCompleted = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;  // also a job stopped at a check: nothing was done

struct Options {
    std::string machine;
    std::string folder;
    std::string database;
    std::string addFile;
    std::string nameTemplate = "%n";
    std::vector<std::string> fullWidth;
    std::string language;
    std::string startFolder;
    std::string driveProgram;
    std::string driveFolder;
    std::string reportFile;
    bool subfolders = false;
    bool renameFolders = false;
    bool crc = false;
    bool archives = false;
    bool timestamps = false;
    bool batch = false;
    bool overwrite = false;
    bool quiet = false;
    bool verbose = false;
    bool noWait = false;
    bool dryRun = false;
    std::string undoJournal;
    bool undoDryRun = false;
};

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
    std::fprintf(stderr, "barrowquint: %s\n", message.c_str());
    return kExitUsage;
}

std::string machineNames()
{
    std::string names;
    for (const MachineInfo& machine : machineTable()) {
        if (!names.empty()) names += ' ';
        names += machine.label;
        if (machine.code != machine.label) names += " (" + std::string(machine.code) + ")";
    }
    return names;
}

const std::map<std::string, CheckSlot> kWidthClasses = {
    {"katakana", CheckSlot::FullWidthKatakana}, {"digits", CheckSlot::FullWidthDigits},
    {"letters", CheckSlot::FullWidthLetters},   {"spaces", CheckSlot::FullWidthSpaces},
    {"symbols", CheckSlot::FullWidthSymbols},
};

// Paths typed on the command line are taken from the working directory, as in any shell, even
// when the start folder is elsewhere.
std::string fromWorkingDirectory(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return path.empty() || error ? path : absolute.string();
}

// A program named without a folder is looked up on PATH when it is started, as a shell would.
std::string programPath(const std::string& program)
{
    return program.find('/') == std::string::npos ? program : fromWorkingDirectory(program);
}

JobSettings settingsFrom(const Options& options)
{
    JobSettings settings;
    if (!options.machine.empty()) {
        const MachineKind kind = *machineKindFromName(options.machine);  // validated while parsing
        settings.machineIndex = static_cast<std::int32_t>(kind) - 1;
    }
    settings.text(TextSlot::Folder) = fromWorkingDirectory(options.folder);
    settings.text(TextSlot::NameTemplate) = options.nameTemplate;
    settings.text(TextSlot::Database) = fromWorkingDirectory(options.database);
    settings.text(TextSlot::DatabaseToAdd) = fromWorkingDirectory(options.addFile);
    settings.text(TextSlot::VirtualDriveProgram) = programPath(options.driveProgram);
    settings.daemonDrive = fromWorkingDirectory(options.driveFolder);
    settings.waitForLocks = !options.noWait;
    settings.dryRun = options.dryRun;
    settings.reportFile = options.reportFile.empty() ? std::string() : fromWorkingDirectory(options.reportFile);
    settings.undoJournal = fromWorkingDirectory(options.undoJournal);
    settings.undoDryRun = options.undoDryRun;
    settings.setChecked(CheckSlot::SearchSubfolders, options.subfolders);
    settings.setChecked(CheckSlot::RenameSubfolders, options.renameFolders);
    settings.setChecked(CheckSlot::CrcAsId, options.crc);
    settings.setChecked(CheckSlot::AddOverwritesSameId, options.overwrite);
    settings.setChecked(CheckSlot::IncludeArchives, options.archives);
    settings.setChecked(CheckSlot::SetTimestamps, options.timestamps);
    settings.setChecked(CheckSlot::WriteBatchFile, options.batch);
    for (const std::string& widthClass : options.fullWidth) settings.setChecked(kWidthClasses.at(widthClass), true);
    return settings;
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
int runJob(JobFunction job, const Options& options, const StartDirectory& start, const LanguageStore& language)
{
    SignalFd interrupts;
    int finished[2];
    if (::pipe2(finished, O_CLOEXEC) != 0) return kExitFailure;

    const Verbosity verbosity = options.quiet     ? Verbosity::Quiet
                                : options.verbose ? Verbosity::Verbose
                                                  : Verbosity::Normal;
    JobState state;
    ConsoleHost host(start, language, &state, verbosity);
    JobSettings settings = settingsFrom(options);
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

void addMachineOption(CLI::App& command, Options& options)
{
    command.add_option("-m,--machine", options.machine, "Machine: " + machineNames() + ", in any case")
        ->check(CLI::Validator(
            [](std::string& name) {
                const auto kind = machineKindFromName(name);
                if (!kind) return "unknown machine '" + name + "'; the machines are " + machineNames();
                return std::string();
            },
            "MACHINE"));
}

void addCommonOptions(CLI::App& command, Options& options)
{
    command.add_option("-f,--folder", options.folder, "Folder holding the images");
    command.add_option("-d,--database", options.database, "Title database file (CP932 or UTF-8 text)");
    command.add_flag("--subfolders", options.subfolders, "Also look in subfolders");
    command.add_flag("--archives", options.archives, "Also look inside zip, 7z, rar, lzh and cab archives");
    CLI::Option* program = command.add_option(
        "--virtual-drive-program", options.driveProgram,
        "PS, PS2, DC, NEOGEOCD: disc-emulation program run as PROGRAM -mount 0,IMAGE and "
        "PROGRAM -unmount 0 to read PS2 discs; without it the built-in drive reads the image itself");
    CLI::Option* folder = command.add_option("--virtual-drive", options.driveFolder,
                                             "Folder where that program shows the mounted disc's files, or the "
                                             "drive's device (/dev/sr0), read where the system mounts it");
    // Without the folder there is nowhere to read the mounted disc from.
    program->needs(folder);
}

void addNoWaitOption(CLI::App& command, Options& options)
{
    command.add_flag("--no-wait", options.noWait,
                     "Stop at once (exit status 2) when another run works on the same start folder, image "
                     "folder or database, instead of waiting for it");
}

void addOutputOptions(CLI::App& command, Options& options)
{
    command.add_option(
        "--language", options.language,
        "Language file (language/NAME.ini) for messages; Japanese under a Japanese locale, else English");
    command.add_option("--start-folder", options.startFolder,
                       "Folder for the program's own files and relative names (default: the working directory)");
    auto* quiet = command.add_flag("-q,--quiet", options.quiet, "Print only errors and the summary");
    command.add_flag("-v,--verbose", options.verbose, "Print one line per file with its outcome")->excludes(quiet);
}

std::string templateProblem(std::string& pattern)
{
    const TemplateCheck check = checkTemplate(pattern);
    if (check.problem == TemplateProblem::Empty) return "the name template is empty";
    if (check.problem == TemplateProblem::UnknownPlaceholder)
        return "unknown placeholder '" + check.placeholder + "' in the name template '" + pattern +
               "'; the placeholders are %i %n %l %s %p %g %r %d %D<c> %m %e";
    return {};
}

const char kRenameFiles[] =
    "Writes in the start folder (the working directory, or --start-folder): log.txt (appended), "
    "log/HaveID<code>.dat, the owned and missing lists 所持リスト(<code>).txt and 未所持リスト(<code>).txt, "
    "and with --batch RenameBatch.bat (appended). With --dry-run it writes none of them, and moves nothing.";

}  // namespace

int main(int argc, char** argv)
{
    // One job runs at a time beside an idle main thread: one heap serves both, grown in large
    // steps, instead of a second arena grown a page at a time.
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_TOP_PAD, 4 << 20);

    CLI::App app{
        "Gives console game images their proper titles, read from the images themselves and looked up in a title "
        "database.",
        "barrowquint"};
    app.require_subcommand(1);
    app.set_version_flag("--version", "barrowquint 0.1.0");
    Options options;

    CLI::App* rename = app.add_subcommand("rename", "Rename every identified image of a folder after its title");
    rename->footer(kRenameFiles);
    addMachineOption(*rename, options);
    addCommonOptions(*rename, options);
    rename
        ->add_option("-t,--template", options.nameTemplate,
                     "Name template: %i id, %n title, %l %s %p %g %r free columns, %d date, %D<c> date with "
                     "separator c, %m machine, %e the set's extensions")
        ->capture_default_str()
        ->check(CLI::Validator(templateProblem, "TEMPLATE"));
    rename->add_flag("--rename-folders", options.renameFolders,
                     "Rename each folder that held renamed images after its first image (disc number stripped)");
    rename->add_flag("--crc", options.crc, "Also try the CRC-32 of each whole image first (reads every file whole)");
    rename
        ->add_option("--full-width", options.fullWidth,
                     "Keep these classes of the title full width (comma-separated): katakana,digits,letters,"
                     "spaces,symbols; the rest become half width")
        ->delimiter(',')
        ->check(CLI::IsMember({"katakana", "digits", "letters", "spaces", "symbols"}));
    rename->add_flag("--timestamps", options.timestamps,
                     "Set the renamed files' times to the release date (titles without a real date keep theirs)");
    rename->add_flag("--batch", options.batch, "Append the renames to RenameBatch.bat in the start folder");
    rename->add_flag("-n,--dry-run", options.dryRun,
                     "Preview: print what each set and folder would become, and change and write nothing");
    rename
        ->add_option("--report", options.reportFile,
                     "Write a record of every image (CSV or JSON, by the extension .csv or .json) at the end")
        ->check(CLI::Validator(
            [](std::string& file) {
                if (reportFormatOf(file)) return std::string();
                return "the report '" + file + "' must end in .csv or .json";
            },
            "FILE"));
    addOutputOptions(*rename, options);
    addNoWaitOption(*rename, options);

    CLI::App* generate = app.add_subcommand(
        "generate", "Append a database line (first identifier, image path, machine) for every identified image");
    addMachineOption(*generate, options);
    addCommonOptions(*generate, options);
    addOutputOptions(*generate, options);
    addNoWaitOption(*generate, options);

    CLI::App* merge = app.add_subcommand("merge",
                                         "Merge a second database file into the database file and rewrite it "
                                         "sorted, comments first");
    merge->add_option("-d,--database", options.database, "Title database file, rewritten with the result");
    merge->add_option("-a,--add", options.addFile, "Database file to add");
    merge->add_flag("--overwrite", options.overwrite, "For an identifier in both files, keep the added file's line");
    addOutputOptions(*merge, options);
    addNoWaitOption(*merge, options);

    CLI::App* undo = app.add_subcommand(
        "undo", "Put back what a rename run did, from its journal in log/journal of the start folder");
    undo->add_option("journal", options.undoJournal, "Journal file (default: the latest of the start folder)");
    undo->add_flag("--dry-run", options.undoDryRun, "Only say what would be put back; change nothing");
    addOutputOptions(*undo, options);
    addNoWaitOption(*undo, options);

    CLI::App* journal = app.add_subcommand(
        "journal", "List the journals of the start folder: when, which folder, how many moves, whether undone");
    addOutputOptions(*journal, options);

    if (argc < 2) {
        std::fputs(app.help().c_str(), stderr);
        return kExitUsage;
    }
    try {
        app.parse(argc, argv);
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
        if (*rename) return runJob(&runRenameJob, options, start, language);
        if (*generate) return runJob(&runListJob, options, start, language);
        if (*undo) return runJob(&runUndoJob, options, start, language);
        if (*journal) return runJob(&runJournalListJob, options, start, language);
        return runJob(&runAddDatabaseJob, options, start, language);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "barrowquint: %s\n", error.what());
        return kExitFailure;
    }
}
