#include "jobs/rename_job.h"

#include "database/owned_lists.h"
#include "database/title_database.h"
#include "ident/image_set.h"
#include "ident/set_renaming.h"
#include "jobs/job_run.h"
#include "jobs/journal_recovery.h"
#include "jobs/playlist_pass.h"
#include "jobs/program_files.h"
#include "jobs/rename_records.h"
#include "jobs/run_journal.h"
#include "jobs/set_identification.h"
#include "naming/folder_rename_plan.h"
#include "naming/name_template.h"
#include "platform/file_system.h"
#include "platform/start_directory.h"
#include "platform/text_codec.h"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace bq {
namespace {

NameTemplate nameTemplateOf(const JobSettings& settings)
{
    NameTemplate nameTemplate;
    nameTemplate.pattern = settings.text(TextSlot::NameTemplate);
    nameTemplate.fullWidthKatakana = settings.checked(CheckSlot::FullWidthKatakana);
    nameTemplate.fullWidthDigits = settings.checked(CheckSlot::FullWidthDigits);
    nameTemplate.fullWidthLetters = settings.checked(CheckSlot::FullWidthLetters);
    nameTemplate.fullWidthSymbols = settings.checked(CheckSlot::FullWidthSymbols);
    nameTemplate.fullWidthSpaces = settings.checked(CheckSlot::FullWidthSpaces);
    return nameTemplate;
}

// What the folder pass must leave where it is: the start folder (log, lists, journal, batch
// file), the folder the program was started from, the database and the report file.
std::vector<std::string> runPathsOf(const JobRun& run)
{
    std::vector<std::string> paths{run.host().startDirectory().path().string(), run.database()};
    std::error_code error;
    const std::filesystem::path working = std::filesystem::current_path(error);
    if (!error) paths.push_back(working.string());
    if (!run.settings().reportFile.empty()) paths.push_back(run.programFile(run.settings().reportFile).string());
    return paths;
}

// Sets are gathered when the candidates are listed, before anything moves, so that no renamed
// file is met again. Only a track can belong to two sets (two sheets name it, or a sheet names
// another set's file): a set with tracks, a file of which an earlier move of the run took away,
// is gathered again as the folder now stands, so that it moves whole.
class MovedFiles {
public:
    explicit MovedFiles(const std::vector<ImageSet>& candidates)
    {
        for (const ImageSet& set : candidates) {
            if (!set.trackFiles().empty()) foldersWithTracks_.insert(set.folder());
        }
    }

    void add(const ImageSet& set)
    {
        if (!foldersWithTracks_.contains(set.folder())) return;
        for (const std::string& name : set.files()) moved_.insert(childPath(set.folder(), name));
    }

    bool reach(const ImageSet& set) const
    {
        if (set.trackFiles().empty() || moved_.empty()) return false;
        const auto moved = [&](const std::string& name) { return moved_.contains(childPath(set.folder(), name)); };
        return std::any_of(set.ownFiles().begin(), set.ownFiles().end(), moved) ||
               std::any_of(set.trackFiles().begin(), set.trackFiles().end(), moved);
    }

private:
    std::unordered_set<std::string> foldersWithTracks_;
    std::unordered_set<std::string> moved_;
};

// Everything one rename job keeps from its first candidate to its summary.
class RenameJob {
public:
    RenameJob(JobRun& run, MachineKind machine)
        : run_(run),
          machine_(machine),
          machineCode_(machineCode(machine)),
          renameKind_(machineInfo(machine)->renameKind),
          nameTemplate_(nameTemplateOf(run.settings())),
          records_(run),
          moved_(run.candidates()),
          gettingIdStatus_(run.text("State", "GET_ID") + " : "),
          renamingStatus_(run.text("State", "RENAME") + " : ")
    {
        // A preview moves nothing, so there is nothing to journal and no journal file to leave.
        if (!dryRun()) journal_.emplace(run, machineCode_);
        stopped_ = journal_ && !journal_->writable();
        records_.folderPlan().runPaths = runPathsOf(run);
        request_.setTimestamp = run.settings().checked(CheckSlot::SetTimestamps);
        request_.dryRun = dryRun();
    }

    // False when the database could not be read: nothing is renamed then.
    bool load()
    {
        run_.host().setStatusText(run_.text("State", "READ_DATABASE"));
        const auto encoding =
            readDatabaseForMachine(run_.database(), machineCode_, database_, [&](std::uint64_t lineNumber) {
                run_.reportLongLine(ReportLevel::Notice, "LINE_TOO_LONG", run_.database(), lineNumber);
            });
        if (!encoding) {
            run_.reportError("DATABASE_UNREADABLE", run_.database());
            return false;
        }
        if (*encoding == TextEncoding::Utf8) run_.reportNotice("DATABASE_UTF8", run_.database());
        run_.host().setStatusText(run_.text("State", "HAVE_LIST_READ"));
        readOwnedIds(run_.host().startDirectory(), machineCode_, records_.ownedIds());
        return true;
    }

    void renameAll()
    {
        const ImageContext context = run_.imageContext(run_.settings().checked(CheckSlot::CrcAsId));
        for (const ImageSet& listed : run_.candidates()) {
            if (run_.abortRequested() || stopped_) break;
            std::optional<ImageSet> regathered;
            if (moved_.reach(listed)) regathered = gatherAgain(listed);
            const ImageSet& set = regathered ? *regathered : listed;
            run_.host().setStatusText(gettingIdStatus_ + set.basePath());
            records_.setBegins(set, identificationMayTakeLong(*machineInfo(machine_), context, set));
            // The reader keeps an unpacked image's folder until the set is renamed.
            const SetIdentification identification = identifySet(machine_, context, set);
            // A stop that cut the reading short leaves the set not processed, as those after it.
            if (identification.status == IdStatus::Aborted) {
                records_.setAborted(set);
                break;
            }
            run_.advance();
            ++processed_;
            if (!identification.read()) {
                records_.setIdentified(set, identification);
                continue;
            }
            run_.host().setStatusText(renamingStatus_ + set.basePath());
            const std::optional<TitleMatch> match = chooseTitle(database_, identification.found);
            if (!match) {
                records_.setNotInDatabase(set, identification);
                continue;
            }
            rename(set, identification, *match);
        }
    }

    void finish()
    {
        const std::vector<ImageSet>& candidates = run_.candidates();
        for (size_t i = processed_; i < candidates.size(); ++i) records_.setNotProcessed(candidates[i]);
        // Playlists first, so that a folder the pass renames takes its playlist along.
        if (run_.settings().writePlaylists) {
            writePlaylists(run_, records_.folderPlan(), records_.unnamedDiscFolders(), dryRun() ? nullptr : &*journal_);
        }
        if (dryRun()) {
            if (renamesFolders()) previewFolders();
        } else {
            if (renamesFolders()) renameFolders();
            records_.writeProgramFiles(database_, machineCode_);
        }
        records_.writeReport();
        if (dryRun()) run_.host().report(ReportLevel::Notice, run_.text("MessageBox", "DONE_PREVIEW"));
        records_.showSummary(candidates.size());
    }

    // No set moves without its journal line: a journal that cannot be written stops the run.
    bool stoppedForJournal() const { return stopped_; }

private:
    bool dryRun() const { return run_.settings().dryRun; }
    bool renamesFolders() const { return run_.settings().checked(CheckSlot::RenameSubfolders); }

    ImageSet gatherAgain(const ImageSet& set)
    {
        return ImageSet::gather(set.folder(), set.baseName(), followedSheets(renameKind_), run_.folders(),
                                run_.sheets());
    }

    void rename(const ImageSet& set, const SetIdentification& identification, const TitleMatch& match)
    {
        const TitleRecord& record = *match.record;
        std::vector<FolderEntry> setFiles;  // for %e alone
        if (nameTemplate_.pattern.find("%e") != std::string::npos) {
            for (const std::string& name : set.ownFiles()) setFiles.push_back({name, false});
        }
        request_.newName = expandTemplate(record, nameTemplate_, set.basePath(), setFiles);
        request_.releaseTime = request_.setTimestamp ? record.stampTime() : std::nullopt;
        request_.journalExtras = journal_ ? records_.journalExtras(match.id) : SetRecordExtras{};
        PlanContext planContext{&run_.folders(), &run_.sheets(), journal_ ? &journal_->recorder() : nullptr};
        const RenameResult result =
            renameImageSet(set, renameKind_, identification.found.fromArchive, request_, planContext);
        if (result.status == RenameStatus::NotRecorded) stopped_ = true;
        if (result.moved()) moved_.add(set);
        records_.setRenamed(set, identification, SetRename{match, request_.newName, request_.releaseTime, result});
    }

    // Each folder move is journalled, and kept as a record when it went through; a failure is
    // recorded as it is reported.
    void renameFolders()
    {
        const FolderRenameRecorder& journal = journal_->folderRecorder();
        FolderRenameRecorder recorder;
        recorder.before = journal.before;
        recorder.after = [&](const FolderRenameEntry& entry, std::error_code error) {
            if (journal.after) journal.after(entry, error);
            if (!error) records_.addFolderRecord(entry, ReportOutcome::Renamed, run_.text("Report", "RENAMED"));
        };
        for (const FolderRenameFailure& failure : applyFolderRenames(records_.folderPlan(), &recorder))
            reportFolderFailure(failure);
    }

    // A preview names each folder the pass would rename, a trailing slash telling it from a set.
    void previewFolders()
    {
        const FolderRenamePreview preview = previewFolderRenames(records_.folderPlan());
        for (const FolderRenameEntry& entry : preview.renames) {
            const std::string newName(lastComponent(entry.newFolder));
            run_.host().report(ReportLevel::Preview, entry.oldFolder + "/ -> " + newName + "/");
            records_.addFolderRecord(entry, ReportOutcome::WouldRename, run_.text("Report", "WOULD_RENAME"));
        }
        for (const FolderRenameFailure& failure : preview.failures) reportFolderFailure(failure);
    }

    void reportFolderFailure(const FolderRenameFailure& failure)
    {
        const std::string subject = failure.entry.oldFolder + " -> " + failure.entry.newFolder;
        if (failure.holdsRunPath) {
            records_.addFolderRecord(failure.entry, ReportOutcome::NotMoved, run_.text("Report", "FOLDER_HOLDS_RUN"));
            return run_.reportNotice("FOLDER_HOLDS_RUN", subject);
        }
        const std::string why = " (" + failure.error.message() + ")";
        records_.addFolderRecord(failure.entry, ReportOutcome::NotMoved,
                                 run_.text("Report", "FOLDER_NOT_RENAMED") + why);
        run_.reportRecordedError("FOLDER_NOT_RENAMED", subject + why);
    }

    JobRun& run_;
    MachineKind machine_;
    std::string machineCode_;
    RenameKind renameKind_;
    bool stopped_ = false;
    NameTemplate nameTemplate_;
    TitleDatabase database_;
    RenameRecords records_;
    RenameRequest request_;
    MovedFiles moved_;
    size_t processed_ = 0;
    std::string gettingIdStatus_;
    std::string renamingStatus_;
    std::optional<RunJournal> journal_;
};

// A template that would give every set a wrong name, or none, is refused before any set is read.
bool templateUsable(JobRun& run)
{
    const TemplateCheck check = checkTemplate(run.settings().text(TextSlot::NameTemplate));
    switch (check.problem) {
        case TemplateProblem::None:
            return true;
        case TemplateProblem::Empty:
            run.host().report(ReportLevel::Error, run.text("Report", "WRONG_TEMPLATE_EMPTY"));
            return false;
        case TemplateProblem::UnknownPlaceholder:
            break;
    }
    run.reportError("WRONG_TEMPLATE_PLACEHOLDER", check.placeholder);
    return false;
}

// The start folder's files a real run writes, each checked the way it is written. Every one found
// wanting is named, not just the first. The history's folder (log) exists once its lock is taken.
bool programFilesWritable(JobRun& run, std::string_view machineCode)
{
    const StartDirectory& start = run.host().startDirectory();
    std::vector<std::pair<std::filesystem::path, WriteWay>> files = {
        {run.programFile(kLogFileName), WriteWay::Appended},
        {ownedIdLogPath(start, machineCode), WriteWay::Replaced},
        {ownedListPath(start, machineCode), WriteWay::Replaced},
        {missingListPath(start, machineCode), WriteWay::Replaced},
    };
    if (run.settings().checked(CheckSlot::WriteBatchFile))
        files.emplace_back(run.programFile(kBatchFileName), WriteWay::Appended);
    bool writable = true;
    for (const auto& [file, way] : files) writable = run.checkWritable(file, way) && writable;
    return writable;
}

bool reportWritable(JobRun& run)
{
    const std::string& report = run.settings().reportFile;
    return report.empty() || run.checkWritable(run.programFile(report), WriteWay::Replaced);
}

}  // namespace

JobOutcome runRenameJob(const JobSettings& settings, JobState& state)
{
    state.lastRun.reset();
    JobRun run(settings, state);
    if (settings.text(TextSlot::Folder).empty() || !folderExists(run.folder())) {
        return run.stopAtCheck("FOLDER_NOT_FOUND", MessageIcon::Exclamation, run.folderText());
    }
    if (!fileExists(run.database())) {
        return run.stopAtCheck("DATABASE_NOT_FOUND", MessageIcon::Information, run.database());
    }
    const MachineKind machine = settings.machine();
    if (machine == MachineKind::None) return run.stopAtCheck("MODE_NOT_SELECTED", MessageIcon::Information);
    if (!templateUsable(run)) return run.stopAtCheck("WRONG_TEMPLATE", MessageIcon::Exclamation);
    if (!reportWritable(run)) return run.stopAtCheck("WRITE_CHECK_FAILED", MessageIcon::Exclamation);
    // A preview changes nothing: it takes no lock on the history (whose file it would have to
    // make) and leaves a half-moved set of an earlier run to the next real run. A recovery writes
    // log and batch lines, so the files are checked before it.
    if (!settings.dryRun) {
        if (!run.lockHistory()) return run.stopAtLock();
        if (!programFilesWritable(run, machineCode(machine)))
            return run.stopAtCheck("WRITE_CHECK_FAILED", MessageIcon::Exclamation);
        if (!recoverJournals(run)) return run.stopAtLock();
    }
    if (!run.lockImageFolder()) return run.stopAtLock();

    run.listCandidates();
    RenameJob job(run, machine);
    if (!job.load()) {
        run.host().setControlsEnabled(true);
        return JobOutcome::Failed;
    }
    job.renameAll();
    job.finish();
    if (job.stoppedForJournal()) return JobOutcome::Failed;
    return run.outcome();
}

}  // namespace bq
