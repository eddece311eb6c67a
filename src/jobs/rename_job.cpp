#include "jobs/rename_job.h"

#include "database/owned_lists.h"
#include "database/title_database.h"
#include "ident/image_set.h"
#include "ident/set_renaming.h"
#include "jobs/job_run.h"
#include "jobs/journal_recovery.h"
#include "jobs/log_lines.h"
#include "jobs/playlist_pass.h"
#include "jobs/program_files.h"
#include "jobs/rename_batch_writer.h"
#include "jobs/run_journal.h"
#include "jobs/run_report.h"
#include "naming/folder_rename_plan.h"
#include "naming/name_template.h"
#include "platform/file_system.h"
#include "platform/start_directory.h"
#include "platform/text_codec.h"

#include <set>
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

// A slash stands between identifiers, since a title identifier may hold spaces.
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

std::string joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words) {
        if (!text.empty()) text += " / ";
        text += word;
    }
    return text;
}

// The log's words for a set that could not move, and the report key that says it to the user.
struct MoveFailureText {
    std::string logReason;
    std::string_view reportKey;
};

MoveFailureText moveFailureText(const RenameResult& result)
{
    switch (result.status) {
        case RenameStatus::NameTaken:
            return {"同名のファイルが存在します", "NAME_TAKEN"};
        case RenameStatus::PermissionDenied:
            return {"アクセスが拒否されました", "PERMISSION_DENIED"};
        case RenameStatus::NameTooLong:
            return {"ファイル名が長すぎます", "NAME_TOO_LONG"};
        case RenameStatus::InvalidName:
            return {"ファイル名に使えない名前です", "INVALID_NAME"};
        default:
            break;
    }
    const std::string cause = result.error ? result.error.message() : std::string("no file");
    return {"リネームできませんでした (" + cause + ")", "MOVE_FAILED"};
}

// The log's words for a rename that gets no batch line, and the report key that says it.
struct BatchSkipText {
    std::string_view logReason;
    std::string_view reportKey;
};

BatchSkipText batchSkipText(BatchLineStatus status)
{
    switch (status) {
        case BatchLineStatus::DoubleQuote:
            return {"名前に二重引用符が含まれます", "BATCH_SKIPPED_QUOTE"};
        case BatchLineStatus::ControlCharacter:
            return {"名前に改行などの制御文字が含まれます", "BATCH_SKIPPED_CONTROL"};
        default:
            return {"名前にCP932で表せない文字が含まれます", "BATCH_SKIPPED_CODE_PAGE"};
    }
}

// What became of the candidates, for the summary.
struct Tally {
    size_t renamed = 0;
    size_t unchanged = 0;  // already so named, or a kind of image that keeps its name
    size_t notInDatabase = 0;
    size_t noId = 0;
    size_t notMoved = 0;
};

// Everything one rename job keeps from its first candidate to its summary.
class RenameJob {
public:
    RenameJob(JobRun& run, std::string_view machineCode)
        : run_(run),
          machineCode_(machineCode),
          nameTemplate_(nameTemplateOf(run.settings())),
          log_(run.programFile(kLogFileName)),
          batch_(run.programFile(kBatchFileName)),
          gettingIdStatus_(run.text("State", "GET_ID") + " : "),
          renamingStatus_(run.text("State", "RENAME") + " : ")
    {
        // A preview moves nothing, so there is nothing to journal and no journal file to leave.
        if (!dryRun()) journal_.emplace(run, machineCode);
        stopped_ = journal_ && !journal_->writable();
        plan_.scanFolder = run.folder();
        plan_.setTimes = run.settings().checked(CheckSlot::SetTimestamps);
        plan_.runPaths = runPathsOf(run);
        request_.setTimestamp = plan_.setTimes;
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
        readOwnedIds(run_.host().startDirectory(), machineCode_, ownedIds_);
        return true;
    }

    void renameAll(MachineKind machine)
    {
        ImageContext context = run_.imageContext(run_.settings().checked(CheckSlot::CrcAsId));
        renameKind_ = machineInfo(machine)->renameKind;
        for (const std::string& candidate : run_.state().files) {
            if (run_.abortRequested() || stopped_) break;
            const ImageSet set =
                ImageSet::gather(candidate, followedSheets(renameKind_), run_.folders(), run_.sheets());
            context.basePath = candidate;
            context.imageSet = &set;
            startRecord(set);
            logLine("リネーム開始 : " + nameForCp932(candidate));
            run_.host().setStatusText(gettingIdStatus_ + candidate);
            // The reader keeps an unpacked image's folder until the set is renamed.
            const std::unique_ptr<IdReader> reader = createReader(machine, context);
            const Identification found = reader ? reader->identify() : Identification{};
            // A stop that cut the reading short leaves the candidate not processed, as those after it.
            if (found.aborted) {
                logLine("中断 - 中止されました : " + candidate);
                break;
            }
            run_.advance();
            ++processed_;
            if (found.imageNotAFile) {
                logLine("失敗 - 通常のファイルではありません : " + nameForCp932(found.image));
                run_.reportNotice("NOT_A_FILE", found.image);
                ++tally_.noId;
                endRecord(ReportOutcome::NoId, "NOT_A_FILE");
                continue;
            }
            if (!found.identified) {
                logLine("失敗 - IDの取得に失敗しました");
                // An archive left unread is worth a line in any run: one option mends it.
                if (found.archiveNotRead) {
                    run_.reportNotice("NO_ID_ARCHIVE", candidate);
                } else {
                    run_.reportDetail("NO_ID", candidate + whyNotOpen(found));
                }
                ++tally_.noId;
                endRecord(ReportOutcome::NoId, found.archiveNotRead ? "NO_ID_ARCHIVE" : "NO_ID", found.failure);
                continue;
            }
            record_.ids = found.ids;
            run_.host().setStatusText(renamingStatus_ + candidate);
            renameByFirstKnownId(candidate, found, set);
        }
    }

    // An image that did not open keeps the reason (a data file missing, a parent CHD missing, a
    // map that does not hold together); a user reading the file lines needs it to mend the
    // collection.
    std::string whyNotOpen(const Identification& found) const
    {
        if (!run_.host().wantsDetails() || found.failure.empty()) return {};
        return " (" + found.failure + ")";
    }

    void finish()
    {
        recordNotProcessed();
        // Playlists first, so that a folder the pass renames takes its playlist along.
        if (run_.settings().writePlaylists)
            writePlaylists(run_, plan_, unnamedDiscFolders_, dryRun() ? nullptr : &*journal_);
        if (dryRun()) {
            if (renamesFolders()) previewFolders();
        } else {
            if (renamesFolders()) renameFolders();
            writeProgramFiles();
        }
        writeReport();
        if (dryRun()) run_.host().report(ReportLevel::Notice, run_.text("MessageBox", "DONE_PREVIEW"));
        showSummary();
    }

    // No set moves without its journal line: a journal that cannot be written stops the run.
    bool stoppedForJournal() const { return stopped_; }

private:
    bool dryRun() const { return run_.settings().dryRun; }
    bool renamesFolders() const { return run_.settings().checked(CheckSlot::RenameSubfolders); }
    // The folder pass's plan also tells which folders hold the discs of one game.
    bool plansFolders() const { return renamesFolders() || run_.settings().writePlaylists; }
    bool writesBatch() const { return !dryRun() && run_.settings().checked(CheckSlot::WriteBatchFile); }

    // Each folder move is journalled, and kept as a record when it went through; a failure is
    // recorded as it is reported.
    void renameFolders()
    {
        const FolderRenameRecorder& journal = journal_->folderRecorder();
        FolderRenameRecorder recorder;
        recorder.before = journal.before;
        recorder.after = [&](const FolderRenameEntry& entry, std::error_code error) {
            if (journal.after) journal.after(entry, error);
            if (!error) addFolderRecord(entry, ReportOutcome::Renamed, run_.text("Report", "RENAMED"));
        };
        for (const FolderRenameFailure& failure : applyFolderRenames(plan_, &recorder)) reportFolderFailure(failure);
    }

    void addFolderRecord(const FolderRenameEntry& entry, ReportOutcome outcome, std::string reason)
    {
        ReportRecord record;
        record.folder = parentFolder(entry.oldFolder);
        record.oldName = std::string(lastComponent(entry.oldFolder));
        record.newName = std::string(lastComponent(entry.newFolder));
        record.outcome = outcome;
        record.reason = std::move(reason);
        folderRecords_.push_back(std::move(record));
    }

    // A preview names each folder the pass would rename, a trailing slash telling it from a set.
    void previewFolders()
    {
        const FolderRenamePreview preview = previewFolderRenames(plan_);
        for (const FolderRenameEntry& entry : preview.renames) {
            const std::string newName(lastComponent(entry.newFolder));
            run_.host().report(ReportLevel::Preview, entry.oldFolder + "/ -> " + newName + "/");
            addFolderRecord(entry, ReportOutcome::WouldRename, run_.text("Report", "WOULD_RENAME"));
        }
        for (const FolderRenameFailure& failure : preview.failures) reportFolderFailure(failure);
    }

    void reportFolderFailure(const FolderRenameFailure& failure)
    {
        const std::string subject = failure.entry.oldFolder + " -> " + failure.entry.newFolder;
        if (failure.holdsRunPath) {
            addFolderRecord(failure.entry, ReportOutcome::NotMoved, run_.text("Report", "FOLDER_HOLDS_RUN"));
            return run_.reportNotice("FOLDER_HOLDS_RUN", subject);
        }
        const std::string why = " (" + failure.error.message() + ")";
        addFolderRecord(failure.entry, ReportOutcome::NotMoved, run_.text("Report", "FOLDER_NOT_RENAMED") + why);
        run_.reportRecordedError("FOLDER_NOT_RENAMED", subject + why);
    }

    void writeProgramFiles()
    {
        const ListNameOf listName = [](const TitleRecord& record) {
            return expandTemplate(record, listTemplate(), "");
        };
        for (const auto& file :
             writeOwnedLists(run_.host().startDirectory(), ownedIds_, database_, machineCode_, listName))
            run_.reportNotWritten(file);
        if (writesBatch() && !batch_.failed() && !batch_.create()) run_.reportNotWritten(batch_.file());
        if (!log_.failed() && !log_.create()) run_.reportNotWritten(log_.file());
    }

    // The records go to the report file when one is asked for, and to the front end always.
    void writeReport()
    {
        if (!run_.settings().reportFile.empty()) {
            const std::filesystem::path file = run_.programFile(run_.settings().reportFile);
            if (!report_.write(file)) run_.reportNotWritten(file);
        }
        run_.state().lastRun = RunRecords{run_.folder(), std::move(report_), std::move(folderRecords_)};
    }

    // The record of one candidate starts with what the folder holds of it before anything moves.
    void startRecord(const ImageSet& set)
    {
        record_ = ReportRecord();
        recordBasePath_ = set.basePath();
        record_.folder = set.folder();
        record_.oldName = set.baseName();
        record_.files = set.files();
    }

    // Ends the candidate's record, the detail in brackets after the reason; a preview also
    // shows it, as "OLD -> NEW" for a set it would rename, else as "OLD: reason".
    void endRecord(ReportOutcome outcome, std::string_view reasonKey, std::string_view detail = {})
    {
        record_.outcome = outcome;
        record_.reason = run_.text("Report", reasonKey);
        if (!detail.empty()) record_.reason += " (" + std::string(detail) + ")";
        if (dryRun()) {
            run_.host().report(ReportLevel::Preview, outcome == ReportOutcome::WouldRename
                                                         ? recordBasePath_ + " -> " + record_.newName
                                                         : recordBasePath_ + ": " + record_.reason);
        }
        report_.add(std::move(record_));
    }

    // Candidates an abort left: they still have their record, and their line in a preview.
    void recordNotProcessed()
    {
        const std::vector<std::string>& files = run_.state().files;
        for (size_t i = processed_; i < files.size(); ++i) {
            startRecord(ImageSet::gather(files[i], followedSheets(renameKind_), run_.folders(), run_.sheets()));
            record_.outcome = ReportOutcome::NotProcessed;
            unnamedDiscFolders_.insert(parentFolder(files[i]));
            record_.reason = run_.text("MessageBox", "DONE_NOT_PROCESSED");
            if (dryRun()) run_.host().report(ReportLevel::Preview, files[i] + ": " + record_.reason);
            report_.add(std::move(record_));
        }
    }

    // Each line goes out as its event happens; the first line the log refuses is reported, and
    // the work goes on without it (the run fails at its end).
    bool logLine(std::string_view line)
    {
        if (dryRun() || log_.failed()) return false;
        if (log_.addLine(line)) return true;
        run_.reportNotWritten(log_.file());
        return false;
    }

    void batchLine(std::string_view oldBasePath)
    {
        if (!writesBatch() || batch_.failed()) return;
        const BatchLineStatus status = batch_.addRename(oldBasePath, request_.newName);
        if (status == BatchLineStatus::Written || status == BatchLineStatus::SameName) return;
        if (status == BatchLineStatus::NotWritten) {
            run_.reportNotWritten(batch_.file());
            return;
        }
        const BatchSkipText skip = batchSkipText(status);
        logLine("バッチ行なし - " + std::string(skip.logReason) + " : " + request_.newName);
        run_.reportError(skip.reportKey, std::string(oldBasePath) + " -> " + request_.newName);
    }

    void showSummary()
    {
        const size_t total = run_.state().files.size();
        const size_t notProcessed = total - processed_;
        const size_t failed = tally_.notInDatabase + tally_.noId + tally_.notMoved + notProcessed;
        const auto part = [&](std::string_view key, size_t count) {
            return run_.text("MessageBox", key) + ":" + std::to_string(count);
        };
        std::string summary = part("DONE_1", total) + " " + part("DONE_2", tally_.renamed) + " " +
                              part("DONE_UNCHANGED", tally_.unchanged) + " " + part("DONE_3", failed) + " (" +
                              part("DONE_NOT_IN_DATABASE", tally_.notInDatabase) + " " +
                              part("DONE_NO_ID", tally_.noId) + " " + part("DONE_NOT_MOVED", tally_.notMoved);
        if (notProcessed > 0) summary += " " + part("DONE_NOT_PROCESSED", notProcessed);
        summary += ")";
        run_.host().setStatusText(run_.text("MessageBox", "DONE_4") + "  " + summary);
        if (!run_.host().showsRecords()) run_.host().showMessage(summary, MessageIcon::Information);
        run_.host().setProgress(0);
        run_.host().setControlsEnabled(true);
    }

    // Identifiers the database does not know are passed over; the first it knows names the set.
    void renameByFirstKnownId(const std::string& candidate, const Identification& found, const ImageSet& set)
    {
        for (const std::string& id : found.ids) {
            if (const TitleRecord* record = database_.find(id)) {
                renameAfter(found, set, id, *record);
                return;
            }
        }
        // The identifiers go into the log, so that the user can add them to the database.
        logLine("失敗 - データベースに登録されていないIDです : " + joined(found.ids));
        run_.reportDetail("NOT_IN_DATABASE", candidate + " (" + joined(found.ids) + ")");
        ++tally_.notInDatabase;
        unnamedDiscFolders_.insert(parentFolder(candidate));
        endRecord(ReportOutcome::NotInDatabase, "NOT_IN_DATABASE", joined(found.ids));
    }

    void renameAfter(const Identification& found, const ImageSet& set, const std::string& id, const TitleRecord& record)
    {
        const std::string oldBasePath = set.basePath();
        const std::string folder = parentFolder(oldBasePath);
        std::vector<FolderEntry> setFiles;  // for %e alone
        if (nameTemplate_.pattern.find("%e") != std::string::npos) {
            for (const std::string& name : set.ownFiles()) setFiles.push_back({name, false});
        }
        request_.newName = expandTemplate(record, nameTemplate_, oldBasePath, setFiles);
        request_.releaseTime = request_.setTimestamp ? record.stampTime() : std::nullopt;
        record_.matchedId = id;
        record_.title = record.title;
        record_.newName = request_.newName;

        if (journal_) journal_->expectLines(expectedLines(id));
        PlanContext planContext{&run_.folders(), &run_.sheets(), journal_ ? &journal_->recorder() : nullptr};
        const RenameResult result = renameImageSet(set, renameKind_, found.fromArchive, request_, planContext);
        if (result.status == RenameStatus::NotRecorded) {
            stopped_ = true;
            logLine("中断 - ジャーナルに書き込めません : " + request_.newName);
            run_.reportRecordedError("RUN_STOPPED_NO_JOURNAL", oldBasePath + " -> " + request_.newName);
            ++tally_.notMoved;
            unnamedDiscFolders_.insert(folder);
            endRecord(ReportOutcome::NotMoved, "RUN_STOPPED_NO_JOURNAL");
            return;
        }
        std::string_view reasonKey;
        switch (result.status) {
            case RenameStatus::Moved:
                logLine(renamedLogLine(id, request_.newName));
                batchLine(oldBasePath);
                reasonKey = dryRun() ? "WOULD_RENAME" : "RENAMED";
                run_.reportDetail(reasonKey, oldBasePath + " -> " + request_.newName);
                ++tally_.renamed;
                break;
            case RenameStatus::AlreadyNamed:
            case RenameStatus::NotRenamed:
                logLine("変更なし - ID : " + id + "  ファイルタイトル : " + request_.newName);
                reasonKey = result.status == RenameStatus::NotRenamed ? "KEPT" : "UNCHANGED";
                run_.reportDetail(reasonKey, oldBasePath);
                ++tally_.unchanged;
                break;
            default: {
                const MoveFailureText failure = moveFailureText(result);
                logLine("失敗 - " + failure.logReason + " : " + request_.newName);
                // The system's words add to a reason the report does not name already.
                const bool unnamed = failure.reportKey == "MOVE_FAILED" && result.error;
                const std::string cause = unnamed ? " (" + result.error.message() + ")" : std::string();
                run_.reportRecordedError(failure.reportKey, oldBasePath + " -> " + request_.newName + cause);
                ++tally_.notMoved;
                unnamedDiscFolders_.insert(folder);
                endRecord(ReportOutcome::NotMoved, failure.reportKey, "-> " + request_.newName + cause);
                return;
            }
        }
        std::string stale;
        for (const std::string& companion : result.staleSheets) {
            logLine("失敗 - 関連ファイルを更新できませんでした : " + nameForCp932(companion));
            run_.reportRecordedError("COMPANION_STALE", companion);
            stale += (stale.empty() ? run_.text("Report", "COMPANION_STALE") + " : " : std::string(", ")) + companion;
        }
        const ReportOutcome outcome = !result.moved() ? ReportOutcome::Unchanged
                                      : dryRun()      ? ReportOutcome::WouldRename
                                                      : ReportOutcome::Renamed;
        endRecord(outcome, reasonKey, stale);
        ownedIds_.insert(id);
        if (plansFolders()) {
            const std::string basePath = result.moved() ? childPath(folder, request_.newName) : oldBasePath;
            std::string playable = set.playableName(found.fromArchive ? std::string() : found.image);
            if (result.moved() && !playable.empty()) playable = set.newNameOf(playable, request_.newName);
            recordFolderRename(plan_, basePath, request_.newName, request_.releaseTime, std::move(playable));
        }
    }

    // What the journal keeps for the set's log and batch lines: a recovery writes them when a kill
    // comes between the moves and the lines.
    SetRecordExtras expectedLines(const std::string& id)
    {
        SetRecordExtras extras;
        if (!log_.failed()) extras.logSizeBefore = log_.size();
        if (writesBatch() && !batch_.failed()) extras.batchSizeBefore = batch_.size();
        if (extras.logSizeBefore || extras.batchSizeBefore) extras.matchedId = id;
        return extras;
    }

    JobRun& run_;
    bool stopped_ = false;
    std::string machineCode_;
    NameTemplate nameTemplate_;
    TitleDatabase database_;
    OwnedIds ownedIds_;
    TextFileWriter log_;
    RenameBatchWriter batch_;
    FolderRenamePlan plan_;
    RenameRequest request_;
    RenameKind renameKind_ = RenameKind::Plain;
    RunReport report_;
    std::vector<ReportRecord> folderRecords_;
    ReportRecord record_;  // of the candidate at hand
    std::string recordBasePath_;
    Tally tally_;
    size_t processed_ = 0;
    // Folders holding an image identified but not renamed, or not processed: their playlists
    // would lack a disc.
    std::set<std::string> unnamedDiscFolders_;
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
    RenameJob job(run, machineCode(machine));
    if (!job.load()) {
        run.host().setControlsEnabled(true);
        return JobOutcome::Failed;
    }
    job.renameAll(machine);
    job.finish();
    if (job.stoppedForJournal()) return JobOutcome::Failed;
    return run.outcome();
}

}  // namespace bq
