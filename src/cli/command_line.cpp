/*
 * Defines the whole command line with CLI11, parses it and turns the outcome into a JobSettings.
 * The constructor builds six subcommands, sharing helpers for the option groups they have in
 * common, and every option writes into the one Options object, so a field such as crc or overwrite
 * can serve two commands. Beside the options, describe() records how each value completes, which
 * valueOf() hands to the completion writers. settings() is meant for after parse(), because it
 * relies on the checks made during parsing.
 */
#include "cli/command_line.h"

#include "ident/machine_table.h"
#include "jobs/run_report.h"
#include "naming/name_template.h"

#include <filesystem>
#include <map>

namespace bq {
namespace {

// One space-separated list for the help and the error texts. A machine whose label and code differ
// shows both, so label A with code B reads "A (B)"; equal ones are written once.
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

// A template that would leave a placeholder in the names, or make none, is refused before
// anything is read.
std::string templateProblem(std::string& pattern)
{
    // Runs as a CLI11 validator: the text returned becomes the parse error, and an empty result
    // accepts the template. The parameter is a non-const reference because CLI11 lets validators
    // rewrite the value; this one leaves it alone.
    const TemplateCheck check = checkTemplate(pattern);
    if (check.problem == TemplateProblem::Empty) return "the name template is empty";
    if (check.problem == TemplateProblem::UnknownPlaceholder)
        return "unknown placeholder '" + check.placeholder + "' in the name template '" + pattern +
               "'; the placeholders are %i %n %l %s %p %g %r %d %D<c> %m %e";
    return {};
}

// Every word --machine takes, labels and codes, for completion.
std::vector<std::string> machineWords()
{
    // Label and code are separate words here, unlike in machineNames(), since each is accepted by
    // itself. Equal ones are added once so that a shell does not offer the same word twice.
    std::vector<std::string> words;
    for (const MachineInfo& machine : machineTable()) {
        words.emplace_back(machine.label);
        if (machine.code != machine.label) words.emplace_back(machine.code);
    }
    return words;
}

// The keys must stay the same words as kWidthClassNames: that list decides what the parser
// accepts, and settings() looks each accepted word up here with at(), which throws for a missing
// key.
const std::map<std::string, CheckSlot> kWidthClasses = {
    {"katakana", CheckSlot::FullWidthKatakana}, {"digits", CheckSlot::FullWidthDigits},
    {"letters", CheckSlot::FullWidthLetters},   {"spaces", CheckSlot::FullWidthSpaces},
    {"symbols", CheckSlot::FullWidthSymbols},
};

// In the order the help names them.
const std::vector<std::string> kWidthClassNames = {"katakana", "digits", "letters", "spaces", "symbols"};

// Paths typed on the command line are taken from the working directory, as in any shell, even
// when the start folder is elsewhere.
std::string fromWorkingDirectory(const std::string& path)
{
    // With /data as the working directory, "games" becomes /data/games. An empty path means the
    // option was not given and stays empty instead of turning into a folder, and a path that
    // cannot be made absolute is passed on as typed.
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return path.empty() || error ? path : absolute.string();
}

// A program named without a folder is looked up on PATH when it is started, as a shell would.
std::string programPath(const std::string& program)
{
    // The slash decides: "tool" is left for the PATH lookup, while "./tool" is a path and is made
    // absolute. An empty name holds no slash and so stays empty.
    return program.find('/') == std::string::npos ? program : fromWorkingDirectory(program);
}

// Shown below the options in the help of rename. It names the files a run writes, so it has to be
// kept in step with them by hand.
const char kRenameFiles[] =
    "Writes in the start folder (the working directory, or --start-folder): log.txt (appended), "
    "log/HaveID<code>.dat, the owned and missing lists 所持リスト(<code>).txt and 未所持リスト(<code>).txt, "
    "and with --batch RenameBatch.bat (appended). With --dry-run it writes none of them, and moves nothing.";

}  // namespace

bool takesValue(const CLI::Option& option)
{
    // CLI11 gives a flag an expected maximum of zero values. An option bound to a list has a large
    // maximum and counts as taking a value too.
    return option.get_expected_max() != 0;
}

std::string CommandLine::version()
{
    return std::string(kProgram) + " " + BARROWQUINT_VERSION;
}

CommandLine::CommandLine()
    : app_(
          "Gives console game images their proper titles, read from the images themselves and looked up in a "
          "title database.",
          kProgram)
{
    // Exactly one subcommand: giving none is a parse error, and chosenCommand() can rely on there
    // being a single one.
    app_.require_subcommand(1);
    app_.set_version_flag("--version", version());
    // The order of these calls is the order commands() returns, and with it the order of the
    // commands in the completion scripts.
    defineRename();
    defineGenerate();
    defineMerge();
    defineImportDat();
    defineUndo();
    defineJournal();
    // Kept until the parse is over, so that refuseExtras can tell them first.
    for (CLI::App* command : app_.get_subcommands([](CLI::App*) { return true; })) command->allow_extras();
}

void CommandLine::parse(int argc, char** argv)
{
    try {
        // CLI11 checks for required options inside this call, before the unknown arguments it has
        // set aside are looked at below.
        app_.parse(argc, argv);
    } catch (const CLI::RequiredError&) {
        // This throws when there are unknown arguments, and the rethrow is then not reached. For
        // "rename --databse x.txt" the user is told of --databse, not of the missing --database.
        // With no unknown argument it returns and the original error goes on.
        refuseExtras();
        throw;
    }
    // The commands allow extras, so CLI11 itself accepts unknown arguments without complaint. A
    // parse that succeeded still has to be checked here, or a misspelt option would be ignored
    // silently.
    refuseExtras();
}

void CommandLine::refuseExtras() const
{
    // Without a filter CLI11 returns only the subcommands the parse chose, so before a parse there
    // is nothing to look at.
    for (const CLI::App* command : app_.get_subcommands()) {
        if (!command->remaining().empty()) throw CLI::ExtrasError(command->get_name(), command->remaining());
    }
}

std::vector<const CLI::App*> CommandLine::commands() const
{
    // Passing a filter makes CLI11 search all defined subcommands instead of the parsed ones; this
    // filter accepts each of them.
    return app_.get_subcommands([](const CLI::App*) { return true; });
}

std::string CommandLine::chosenCommand() const
{
    const std::vector<CLI::App*> chosen = app_.get_subcommands();
    return chosen.empty() ? std::string() : chosen.front()->get_name();
}

OptionValue CommandLine::valueOf(const CLI::Option& option) const
{
    // The key is the option's address, so the option must come from this object's own parser. One
    // taken from another CommandLine is not found and completes as Text, even under the same name.
    const auto found = values_.find(&option);
    return found == values_.end() ? OptionValue{} : found->second;
}

// Returns the option it was given, so that a call can wrap add_option() and the result can still
// be chained or kept, as addDriveOptions() does to tie two options together.
CLI::Option* CommandLine::describe(CLI::Option* option, OptionValue value, const std::string& typeName)
{
    static const std::map<ValueKind, std::string> kTypeNames = {
        {ValueKind::File, "FILE"}, {ValueKind::Folder, "DIR"}, {ValueKind::Program, "PROGRAM"}};
    // A type name passed in wins. Otherwise File, Folder and Program have names of their own, and
    // Choice and Text fall back to TEXT.
    const auto known = kTypeNames.find(value.kind);
    option->type_name(!typeName.empty() ? typeName : known != kTypeNames.end() ? known->second : "TEXT");
    // CLI11 keeps an option at one address for as long as its parser lives, which is what makes
    // the pointer usable as a key. Describing the same option again replaces the earlier entry.
    values_[option] = std::move(value);
    return option;
}

void CommandLine::addMachineOption(CLI::App& command, bool required)
{
    // The check refuses an unknown machine during the parse. settings() depends on it, because
    // there the result of machineKindFromName() is dereferenced without a test.
    CLI::Option* option =
        command.add_option("-m,--machine", options_.machine, "Machine: " + machineNames() + ", in any case")
            ->check(CLI::Validator(
                [](std::string& name) {
                    if (!machineKindFromName(name))
                        return "unknown machine '" + name + "'; the machines are " + machineNames();
                    return std::string();
                },
                ""));
    option->required(required);
    describe(option, {ValueKind::Choice, machineWords(), false}, "MACHINE");
}

void CommandLine::addImageOptions(CLI::App& command)
{
    // Shared by rename and generate, which both look images up in an existing database. merge and
    // import-dat define --database themselves, since they rewrite the file and word its help
    // accordingly.
    describe(command.add_option("-f,--folder", options_.folder, "Folder holding the images")->required(),
             {ValueKind::Folder, {}, false});
    describe(
        command.add_option("-d,--database", options_.database, "Title database file (CP932 or UTF-8 text)")->required(),
        {ValueKind::File, {}, false});
    command.add_flag("--subfolders", options_.subfolders, "Also look in subfolders");
    command.add_flag("--archives", options_.archives, "Also look inside zip, 7z, rar, lzh and cab archives");
}

void CommandLine::addDriveOptions(CLI::App& command)
{
    // The option pointers are kept because the dependency between them can be set only once both
    // exist.
    CLI::Option* program =
        describe(command.add_option(
                     "--virtual-drive-program", options_.driveProgram,
                     "PS, PS2, DC, NEOGEOCD: disc-emulation program run as PROGRAM -mount 0,IMAGE and "
                     "PROGRAM -unmount 0 to read PS2 discs; without it the built-in drive reads the image itself"),
                 {ValueKind::Program, {}, false});
    // This option may be given alone: the dependency below runs one way, from the program to the
    // folder, so a drive's device can be named without any program.
    CLI::Option* folder = describe(command.add_option("--virtual-drive", options_.driveFolder,
                                                      "Folder where that program shows the mounted disc's files, or "
                                                      "the drive's device (/dev/sr0), read where the system mounts it"),
                                   {ValueKind::Folder, {}, false});
    // Without the folder there is nowhere to read the mounted disc from.
    program->needs(folder);
}

void CommandLine::addNoWaitOption(CLI::App& command)
{
    // The flag is worded as the exception, while the job setting is positive: settings() inverts
    // it, so a run waits unless told not to. journal is the one command that does not take it.
    command.add_flag("--no-wait", options_.noWait,
                     "Stop at once (exit status 2) when another run works on the same start folder, image "
                     "folder or database, instead of waiting for it");
}

void CommandLine::addOutputOptions(CLI::App& command)
{
    // The four options of this group are not copied by settings(); they have to be read through
    // options().
    describe(command.add_option(
                 "--language", options_.language,
                 "Language file (language/NAME.ini) for messages; Japanese under a Japanese locale, else English"),
             {ValueKind::Text, {}, false}, "NAME");
    describe(command.add_option("--start-folder", options_.startFolder,
                                "Folder for the program's own files and relative names (default: the working "
                                "directory)"),
             {ValueKind::Folder, {}, false});
    // Kept so that --verbose can exclude it. CLI11 records the exclusion on both options, so
    // giving the two together is an error in either order, and the zsh completion stops offering
    // one after the other.
    auto* quiet = command.add_flag("-q,--quiet", options_.quiet, "Print only errors and the summary");
    command.add_flag("-v,--verbose", options_.verbose, "Print one line per file with its outcome")->excludes(quiet);
}

void CommandLine::defineRename()
{
    CLI::App* rename = app_.add_subcommand("rename", "Rename every identified image of a folder after its title");
    rename->footer(kRenameFiles);
    addMachineOption(*rename, true);
    addImageOptions(*rename);
    addDriveOptions(*rename);
    // The default "%n" comes from the initializer in Options, and capture_default_str() records it
    // for the help, so the field must hold its default by this point. The check refuses a bad
    // template while parsing, before any image is touched.
    describe(rename
                 ->add_option("-t,--template", options_.nameTemplate,
                              "Name template: %i id, %n title, %l %s %p %g %r free columns, %d date, %D<c> date with "
                              "separator c, %m machine, %e the set's extensions")
                 ->capture_default_str()
                 ->check(CLI::Validator(templateProblem, "")),
             {ValueKind::Text, {}, false}, "TEMPLATE");
    rename->add_flag("--rename-folders", options_.renameFolders,
                     "Rename each folder that held renamed images after its first image (disc number stripped)");
    rename->add_flag("--m3u", options_.m3u,
                     "Write TITLE.m3u beside the discs of each multi-disc game (a subfolder holding several "
                     "renamed discs of one title), naming each disc's cue sheet or image in disc order; an "
                     "existing file of that name is never replaced");
    rename->add_flag("--crc", options_.crc, "Also try the CRC-32 of each whole image first (reads every file whole)");
    // The delimiter splits "katakana,digits" into two values before the membership check, so each
    // class is checked alone. The true in the description marks the value as a list, which the
    // completions need to go on after a comma.
    describe(rename
                 ->add_option("--full-width", options_.fullWidth,
                              "Keep these classes of the title full width (comma-separated): katakana,digits,letters,"
                              "spaces,symbols; the rest become half width")
                 ->delimiter(',')
                 ->check(CLI::IsMember(kWidthClassNames).description("")),
             {ValueKind::Choice, kWidthClassNames, true}, "CLASSES");
    rename->add_flag("--timestamps", options_.timestamps,
                     "Set the renamed files' times to the release date (titles without a real date keep theirs)");
    rename->add_flag("--batch", options_.batch, "Append the renames to RenameBatch.bat in the start folder");
    rename->add_flag("-n,--dry-run", options_.dryRun,
                     "Preview: print what each set and folder would become, and change and write nothing");
    // Checking the extension during the parse makes a wrong one fail at once, not at the end of a
    // long run when the report is due.
    describe(rename
                 ->add_option("--report", options_.reportFile,
                              "Write a record of every image (CSV or JSON, by the extension .csv or .json) at the end")
                 ->check(CLI::Validator(
                     [](std::string& file) {
                         if (reportFormatOf(file)) return std::string();
                         return "the report '" + file + "' must end in .csv or .json";
                     },
                     "")),
             {ValueKind::File, {}, false});
    addOutputOptions(*rename);
    addNoWaitOption(*rename);
}

void CommandLine::defineGenerate()
{
    CLI::App* generate = app_.add_subcommand(
        "generate", "Append a database line (first identifier, image path, machine) for every identified image");
    // The same machine, image and drive options as rename, without those that shape names.
    // nameTemplate therefore keeps its default here and still reaches the settings.
    addMachineOption(*generate, true);
    addImageOptions(*generate);
    addDriveOptions(*generate);
    addOutputOptions(*generate);
    addNoWaitOption(*generate);
}

void CommandLine::defineMerge()
{
    CLI::App* merge = app_.add_subcommand("merge",
                                          "Merge a second database file into the database file and rewrite it "
                                          "sorted, comments first");
    describe(merge->add_option("-d,--database", options_.database, "Title database file, rewritten with the result")
                 ->required(),
             {ValueKind::File, {}, false});
    describe(merge->add_option("-a,--add", options_.addFile, "Database file to add")->required(),
             {ValueKind::File, {}, false});
    // Bound to the same field as the --overwrite of import-dat, and so to the same setting: in
    // both commands the incoming line wins over the one already held.
    merge->add_flag("--overwrite", options_.overwrite, "For an identifier in both files, keep the added file's line");
    addOutputOptions(*merge);
    addNoWaitOption(*merge);
}

void CommandLine::defineImportDat()
{
    CLI::App* import = app_.add_subcommand(
        "import-dat",
        "Add the titles of DAT files (Logiqx XML or clrmamepro text) to the database as lines of a machine");
    addMachineOption(*import, true);
    describe(import
                 ->add_option("-d,--database", options_.database,
                              "Title database file, rewritten with the result; "
                              "made when missing")
                 ->required(),
             {ValueKind::File, {}, false});
    import->add_flag("--overwrite", options_.overwrite,
                     "For an identifier the database holds already, write the DAT's line instead of keeping its own");
    import->add_flag("--crc", options_.crc,
                     "Also add each ROM's CRC-32, which rename --crc tries first, for machines read by serials");
    // Bound to a vector, this positional takes any number of paths and keeps their order; being
    // required, it needs at least one. The zsh writer recognises it by its unlimited maximum and
    // completes each word as a file.
    describe(import->add_option("files", options_.datFiles, "DAT files, read in order")->required(),
             {ValueKind::File, {}, false}, "FILE");
    addOutputOptions(*import);
    addNoWaitOption(*import);
}

void CommandLine::defineUndo()
{
    CLI::App* undo = app_.add_subcommand(
        "undo", "Put back what a rename run did, from its journal in log/journal of the start folder");
    // Not required: when it is left out the field stays empty, and settings() passes the empty
    // path on, which stands for the default named in the help.
    describe(undo->add_option("journal", options_.undoJournal,
                              "Journal file (default: the latest run of the start folder that moved something)"),
             {ValueKind::File, {}, false}, "JOURNAL");
    // Has a field of its own, so previewing an undo leaves the dryRun setting of rename untouched.
    undo->add_flag("--dry-run", options_.undoDryRun, "List every move that would be made; change nothing");
    addOutputOptions(*undo);
    addNoWaitOption(*undo);
}

void CommandLine::defineJournal()
{
    CLI::App* journal = app_.add_subcommand(
        "journal", "List the journals of the start folder: when, which folder, how many moves, whether undone");
    // Only the output options, since listing needs no machine, database or waiting. The start
    // folder whose journals are listed comes from this group.
    addOutputOptions(*journal);
}

JobSettings CommandLine::settings() const
{
    JobSettings settings;
    // merge, undo and journal have no --machine, so the name is empty for them and machineIndex
    // keeps the default of JobSettings.
    if (!options_.machine.empty()) {
        const MachineKind kind = *machineKindFromName(options_.machine);  // validated while parsing
        // The index counts from zero and lies one below the enumerator, so the kind with value 1
        // gets index 0.
        settings.machineIndex = static_cast<std::int32_t>(kind) - 1;
    }
    // All fields are copied whichever command was chosen. Those belonging to other commands still
    // hold their defaults, and an empty path stays empty on the way through.
    settings.text(TextSlot::Folder) = fromWorkingDirectory(options_.folder);
    settings.text(TextSlot::NameTemplate) = options_.nameTemplate;
    settings.text(TextSlot::Database) = fromWorkingDirectory(options_.database);
    settings.text(TextSlot::DatabaseToAdd) = fromWorkingDirectory(options_.addFile);
    // Not fromWorkingDirectory(), which would turn a bare program name into a path in the working
    // directory and defeat the PATH lookup.
    settings.text(TextSlot::VirtualDriveProgram) = programPath(options_.driveProgram);
    settings.daemonDrive = fromWorkingDirectory(options_.driveFolder);
    settings.waitForLocks = !options_.noWait;
    settings.dryRun = options_.dryRun;
    settings.writePlaylists = options_.m3u;
    settings.reportFile = options_.reportFile.empty() ? std::string() : fromWorkingDirectory(options_.reportFile);
    settings.undoJournal = fromWorkingDirectory(options_.undoJournal);
    settings.undoDryRun = options_.undoDryRun;
    for (const std::string& file : options_.datFiles) settings.datFiles.push_back(fromWorkingDirectory(file));
    settings.setChecked(CheckSlot::SearchSubfolders, options_.subfolders);
    settings.setChecked(CheckSlot::RenameSubfolders, options_.renameFolders);
    // Set by the --crc of rename as well as that of import-dat; the command chosen decides what it
    // means.
    settings.setChecked(CheckSlot::CrcAsId, options_.crc);
    settings.setChecked(CheckSlot::AddOverwritesSameId, options_.overwrite);
    settings.setChecked(CheckSlot::IncludeArchives, options_.archives);
    settings.setChecked(CheckSlot::SetTimestamps, options_.timestamps);
    settings.setChecked(CheckSlot::WriteBatchFile, options_.batch);
    // The parser let through only words of kWidthClassNames, so at() finds each one.
    // "katakana,digits" sets two slots, and a class given twice just sets its slot again.
    for (const std::string& widthClass : options_.fullWidth) settings.setChecked(kWidthClasses.at(widthClass), true);
    return settings;
}

}  // namespace bq
