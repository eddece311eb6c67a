// The command line: rename, generate and merge, each a job run with the terminal as its host.

#include "cli/console_host.h"
#include "jobs/add_database_job.h"
#include "jobs/job_runner.h"
#include "jobs/list_job.h"
#include "jobs/machine_kind.h"
#include "jobs/rename_job.h"
#include "profile/language_store.h"

#include <signal.h>
#include <CLI/CLI.hpp>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace bq;

constexpr int kExitCompleted = 0;
constexpr int kExitFailure = 1;
constexpr int kExitStoppedAtCheck = 2;

struct Options {
    std::string machine;
    std::string folder;
    std::string database;
    std::string addFile;
    std::string nameTemplate = "%n";
    std::vector<std::string> fullWidth;
    std::string language;
    bool subfolders = false;
    bool renameFolders = false;
    bool crc = false;
    bool archives = false;
    bool timestamps = false;
    bool batch = false;
    bool overwrite = false;
};

int exitStatus(JobOutcome outcome)
{
    switch (outcome) {
        case JobOutcome::Completed:
            return kExitCompleted;
        case JobOutcome::StoppedAtCheck:
            return kExitStoppedAtCheck;
        case JobOutcome::Failed:
            return kExitFailure;
    }
    return kExitFailure;
}

std::string defaultLanguage()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return std::string(value).rfind("ja", 0) == 0 ? "Japanese" : "English";
    }
    return "English";
}

const std::map<std::string, CheckSlot> kWidthClasses = {
    {"katakana", CheckSlot::FullWidthKatakana}, {"digits", CheckSlot::FullWidthDigits},
    {"letters", CheckSlot::FullWidthLetters},   {"spaces", CheckSlot::FullWidthSpaces},
    {"symbols", CheckSlot::FullWidthSymbols},
};

JobSettings settingsFrom(const Options& options)
{
    JobSettings settings;
    if (!options.machine.empty()) {
        const MachineKind kind = *machineKindFromName(options.machine);  // validated while parsing
        settings.machineIndex = static_cast<std::int32_t>(kind) - 1;
    }
    settings.text(TextSlot::Folder) = options.folder;
    settings.text(TextSlot::NameTemplate) = options.nameTemplate;
    settings.text(TextSlot::Database) = options.database;
    settings.setChecked(CheckSlot::SearchSubfolders, options.subfolders);
    settings.setChecked(CheckSlot::RenameSubfolders, options.renameFolders);
    settings.setChecked(CheckSlot::CrcAsId, options.crc);
    settings.setChecked(CheckSlot::IncludeArchives, options.archives);
    settings.setChecked(CheckSlot::SetTimestamps, options.timestamps);
    settings.setChecked(CheckSlot::WriteBatchFile, options.batch);
    for (const std::string& widthClass : options.fullWidth) settings.setChecked(kWidthClasses.at(widthClass), true);
    return settings;
}

// Runs the job on its worker thread. Ctrl-C once asks it to stop after the current file (it
// still writes its lists and log); a second Ctrl-C ends the program at once.
int runJob(JobFunction job, const Options& options, const StartDirectory& start, const LanguageStore& language)
{
    sigset_t interrupts;
    sigemptyset(&interrupts);
    sigaddset(&interrupts, SIGINT);
    sigaddset(&interrupts, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &interrupts, nullptr);  // the worker inherits the mask

    JobState state;
    ConsoleHost host(start, language, &state);
    JobSettings settings = settingsFrom(options);
    settings.owner = &host;
    settings.jobState = &state;
    std::future<JobOutcome> outcome = startJob(job, settings);

    int interruptions = 0;
    const timespec poll{0, 100'000'000};
    while (outcome.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        if (sigtimedwait(&interrupts, nullptr, &poll) < 0) continue;
        if (++interruptions > 1) std::_Exit(130);
        state.abortRequested = true;
        std::fprintf(stderr, "\nStopping after the current file (Ctrl-C again to quit at once)...\n");
        std::fflush(stderr);
    }
    return exitStatus(outcome.get());
}

int runMerge(const Options& options, const StartDirectory& start, const LanguageStore& language)
{
    ConsoleHost host(start, language, nullptr);
    const JobOutcome outcome = addDatabase(host, options.database, options.addFile, options.overwrite);
    host.endProgressLine();
    if (outcome == JobOutcome::Failed) {
        std::fprintf(stderr, "barrowquint: could not rewrite %s\n", options.database.c_str());
    }
    return exitStatus(outcome);
}

void addMachineOption(CLI::App& command, Options& options)
{
    command
        .add_option("-m,--machine", options.machine,
                    "Machine: NGC GBA PS PS2 DC N64 SFC (SNES) FC (NES) FDS SS "
                    "MEGACD NEOGEOCD NEOGEO PCECD WS, in any case")
        ->check(CLI::Validator(
            [](std::string& name) {
                return machineKindFromName(name) ? std::string() : "unknown machine '" + name + "'";
            },
            "MACHINE"));
}

void addCommonOptions(CLI::App& command, Options& options, bool database = true)
{
    command.add_option("-f,--folder", options.folder, "Folder holding the images");
    if (database) command.add_option("-d,--database", options.database, "Title database file (CP932 text)");
    command.add_flag("--subfolders", options.subfolders, "Also look in subfolders");
    command.add_flag("--archives", options.archives, "Also look inside zip, 7z, rar, lzh and cab archives");
}

void addLanguageOption(CLI::App& command, Options& options)
{
    command.add_option(
        "--language", options.language,
        "Language file (language/NAME.ini) for messages; Japanese under a Japanese locale, else English");
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{
        "barrowquint: gives console game images their proper titles, read from the images themselves "
        "and looked up in a title database."};
    app.require_subcommand(1);
    app.set_version_flag("--version", "barrowquint 0.1.0");
    Options options;

    CLI::App* rename = app.add_subcommand("rename", "Rename every identified image of a folder after its title");
    addMachineOption(*rename, options);
    addCommonOptions(*rename, options);
    rename
        ->add_option("-t,--template", options.nameTemplate,
                     "Name template: %i id, %n title, %l %s %p %g %r free columns, %d date, %D<c> date with "
                     "separator c, %m machine, %e the set's extensions")
        ->capture_default_str();
    rename->add_flag("--rename-folders", options.renameFolders,
                     "Rename each folder that held renamed images after its first image (disc number stripped)");
    rename->add_flag("--crc", options.crc, "Also try the CRC-32 of each whole image first (reads every file whole)");
    rename
        ->add_option("--full-width", options.fullWidth,
                     "Keep these classes of the title full width (comma-separated): katakana,digits,letters,"
                     "spaces,symbols; the rest become half width")
        ->delimiter(',')
        ->check(CLI::IsMember({"katakana", "digits", "letters", "spaces", "symbols"}));
    rename->add_flag("--timestamps", options.timestamps, "Set the renamed files' times to the release date");
    rename->add_flag("--batch", options.batch, "Append the renames to RenameBatch.bat in the start folder");
    addLanguageOption(*rename, options);

    CLI::App* generate = app.add_subcommand(
        "generate", "Append a database line (first identifier, image path, machine) for every identified image");
    addMachineOption(*generate, options);
    addCommonOptions(*generate, options);
    addLanguageOption(*generate, options);

    CLI::App* merge = app.add_subcommand("merge",
                                         "Merge a second database file into the database file and rewrite it "
                                         "sorted, comments first");
    merge->add_option("-d,--database", options.database, "Title database file, rewritten with the result");
    merge->add_option("-a,--add", options.addFile, "Database file to add");
    merge->add_flag("--overwrite", options.overwrite, "For an identifier in both files, keep the added file's line");
    addLanguageOption(*merge, options);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        const int code = app.exit(error);
        return code == 0 ? kExitCompleted : kExitFailure;
    }

    try {
        const StartDirectory start;
        LanguageStore language(start, installedLanguageFolder());
        language.loadLanguage(options.language.empty() ? defaultLanguage() : options.language);
        if (*rename) return runJob(&runRenameJob, options, start, language);
        if (*generate) return runJob(&runListJob, options, start, language);
        return runMerge(options, start, language);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "barrowquint: %s\n", error.what());
        return kExitFailure;
    }
}
