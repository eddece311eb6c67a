#pragma once

// The command line's one definition: every subcommand and option the program parses. The manual
// pages and the shell completions are written from this same object, so they cannot drift.

#include "jobs/job_settings.h"

#include <CLI/CLI.hpp>

#include <map>
#include <string>
#include <vector>

namespace bq {

// What the user typed, as CLI11 leaves it.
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
    bool m3u = false;
    std::string undoJournal;
    bool undoDryRun = false;
    std::vector<std::string> datFiles;
};

// What an option's value is, for completing it: a shell offers files, folders, commands or the
// listed choices.
enum class ValueKind { File, Folder, Program, Choice, Text };

struct OptionValue {
    ValueKind kind = ValueKind::Text;
    std::vector<std::string> choices;  // for Choice: every accepted word
    bool commaSeparated = false;       // several choices in one value, "a,b"
};

// Whether the option is followed by a value; a flag is not.
bool takesValue(const CLI::Option& option);

// Owns the parser and the options it fills; not copyable, as CLI11 keeps pointers into both.
class CommandLine {
public:
    static constexpr const char* kProgram = "barrowquint";

    // "barrowquint 0.1.0", as --version prints it.
    static std::string version();

    CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    CLI::App& app() { return app_; }
    const CLI::App& app() const { return app_; }
    const Options& options() const { return options_; }

    // Parses the arguments, throwing CLI11's error for the first thing wrong. An argument the
    // command does not know is told before an option it misses: it may be that option misspelt.
    void parse(int argc, char** argv);

    // The subcommands in the order they were defined.
    std::vector<const CLI::App*> commands() const;
    // The subcommand a parse chose; empty before one.
    std::string chosenCommand() const;
    // How an option's value completes; Text for a flag or an option not described.
    OptionValue valueOf(const CLI::Option& option) const;

    // The job's settings from the parsed options, relative paths taken from the working directory.
    JobSettings settings() const;

private:
    void defineRename();
    void defineGenerate();
    void defineMerge();
    void defineImportDat();
    void defineUndo();
    void defineJournal();
    void refuseExtras() const;
    void addMachineOption(CLI::App& command, bool required);
    void addImageOptions(CLI::App& command);
    void addDriveOptions(CLI::App& command);
    void addOutputOptions(CLI::App& command);
    void addNoWaitOption(CLI::App& command);
    // Names the option's value in the help (FILE, DIR, ...) and records how it completes.
    CLI::Option* describe(CLI::Option* option, OptionValue value, const std::string& typeName = {});

    CLI::App app_;
    Options options_;
    std::map<const CLI::Option*, OptionValue> values_;
};

}  // namespace bq
