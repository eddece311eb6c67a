/*
 * Turns what became of each set into log lines, batch lines, report records, tallies and the
 * folder plan. For each set the job calls setBegins, which starts a fresh buffer of log lines, and
 * then one method for the outcome; that method fills record_ through startSet, counts the set and
 * closes it through endSet, which writes the buffer and stores the record. An aborted set only
 * gets its log line and is recorded later as not processed. After the last set come
 * writeProgramFiles (real runs only), writeReport and showSummary, in that order. A preview takes
 * the same path but writes neither log nor batch file.
 */
#include "jobs/rename_records.h"

#include "ident/image_set.h"
#include "jobs/job_run.h"
#include "jobs/log_lines.h"
#include "jobs/program_files.h"
#include "naming/name_template.h"
#include "platform/file_system.h"
#include "platform/text_codec.h"

#include <utility>

namespace bq {
namespace {

// The log's words, one row for each thing that can become of a set; the subject follows " : ".
enum class LogText {
    NotAFile,
    NoId,
    NotInDatabase,
    Unchanged,
    NoJournal,
    Aborted,
    NoBatchLine,
    CompanionStale,
};

// The switch has no default, so a compiler can warn when a new LogText has no words here. The
// empty result is only for a value outside the enumeration.
constexpr std::string_view logText(LogText text)
{
    switch (text) {
        case LogText::NotAFile:
            return "失敗 - 通常のファイルではありません";
        case LogText::NoId:
            return "失敗 - IDの取得に失敗しました";
        case LogText::NotInDatabase:
            return "失敗 - データベースに登録されていないIDです";
        case LogText::Unchanged:
            return "変更なし - ID";
        case LogText::NoJournal:
            return "中断 - ジャーナルに書き込めません";
        case LogText::Aborted:
            return "中断 - 中止されました";
        case LogText::NoBatchLine:
            return "バッチ行なし";
        case LogText::CompanionStale:
            return "失敗 - 関連ファイルを更新できませんでした";
    }
    return {};
}

std::string logLineOf(LogText text, std::string_view subject)
{
    return std::string(logText(text)) + " : " + std::string(subject);
}

// A set that could not move: the log's words and the report key that says it to the user.
struct MoveFailureText {
    RenameStatus status;
    std::string_view logReason;
    std::string_view reportKey;
};

// Statuses without a row are reported as MOVE_FAILED with the system's message. recordMoveFailure
// takes an empty logReason as "no row found", so a row's words must not be empty.
constexpr MoveFailureText kMoveFailures[] = {
    {RenameStatus::NameTaken, "同名のファイルが存在します", "NAME_TAKEN"},
    {RenameStatus::PermissionDenied, "アクセスが拒否されました", "PERMISSION_DENIED"},
    {RenameStatus::NameTooLong, "ファイル名が長すぎます", "NAME_TOO_LONG"},
    {RenameStatus::InvalidName, "ファイル名に使えない名前です", "INVALID_NAME"},
};

// A rename that gets no batch line: the log's words and the report key.
struct BatchSkipText {
    BatchLineStatus status;
    std::string_view logReason;
    std::string_view reportKey;
};

// Written, SameName and NotWritten are dealt with before this table is searched. Any further
// status needs a row, or batchLine passes over it without a word.
constexpr BatchSkipText kBatchSkips[] = {
    {BatchLineStatus::DoubleQuote, "名前に二重引用符が含まれます", "BATCH_SKIPPED_QUOTE"},
    {BatchLineStatus::ControlCharacter, "名前に改行などの制御文字が含まれます", "BATCH_SKIPPED_CONTROL"},
    {BatchLineStatus::NotInCodePage, "名前にCP932で表せない文字が含まれます", "BATCH_SKIPPED_CODE_PAGE"},
};

// A slash stands between identifiers, since a title identifier may hold spaces.
std::string joined(const std::vector<std::string>& words)
{
    // Two identifiers "A" and "B" give "A / B"; an empty list gives an empty text.
    std::string text;
    for (const std::string& word : words) {
        if (!text.empty()) text += " / ";
        text += word;
    }
    return text;
}

}  // namespace

RenameRecords::RenameRecords(JobRun& run)
    : run_(run),
      log_(run.programFile(kLogFileName)),
      batch_(run.programFile(kBatchFileName)),
      keepsRecords_(!run.settings().reportFile.empty() || run.host().showsRecords())
{
    folderPlan_.scanFolder = run.folder();
    folderPlan_.setTimes = run.settings().checked(CheckSlot::SetTimestamps);
}

bool RenameRecords::dryRun() const
{
    return run_.settings().dryRun;
}

bool RenameRecords::writesBatch() const
{
    return !dryRun() && run_.settings().checked(CheckSlot::WriteBatchFile);
}

// Notes how long the log and batch file are before the set's own move lines are added, for the
// journal entry of that move. It therefore has to be called before setRenamed. A file that has
// failed gives no size, and without either size the identifier is left out too.
SetRecordExtras RenameRecords::journalExtras(std::string_view matchedId)
{
    SetRecordExtras extras;
    if (!log_.failed()) extras.logSizeBefore = log_.size();
    if (writesBatch() && !batch_.failed()) extras.batchSizeBefore = batch_.size();
    if (extras.logSizeBefore || extras.batchSizeBefore) extras.matchedId = std::string(matchedId);
    return extras;
}

// Takes the sets whose identification could not be read. Both kinds count as noId; they differ in
// the log line and in the detail, which is left empty for NotAFile and is otherwise the failure
// found.
void RenameRecords::setIdentified(const ImageSet& set, const SetIdentification& identification)
{
    startSet(set, &identification);
    ++tally_.processed;
    const std::string_view reasonKey = identification.reasonKey();
    if (identification.status == IdStatus::NotAFile) {
        logLine(logLineOf(LogText::NotAFile, nameForCp932(identification.found.image)));
    } else {
        logLine(std::string(logText(LogText::NoId)));
    }
    reportNoId(run_, set, identification);
    ++tally_.noId;
    endSet(ReportOutcome::NoId, reasonKey,
           identification.status == IdStatus::NotAFile ? std::string_view() : identification.found.failure);
}

void RenameRecords::setNotInDatabase(const ImageSet& set, const SetIdentification& identification)
{
    startSet(set, &identification);
    ++tally_.processed;
    // The identifiers go into the log, so that the user can add them to the database.
    const std::string ids = joined(identification.found.ids);
    logLine(logLineOf(LogText::NotInDatabase, ids));
    run_.reportDetail("NOT_IN_DATABASE", set.basePath() + " (" + ids + ")");
    ++tally_.notInDatabase;
    // writePlaylists gives a folder in this set no playlist, since one of its discs did not get
    // its name.
    unnamedDiscFolders_.insert(set.folder());
    endSet(ReportOutcome::NotInDatabase, "NOT_IN_DATABASE", ids);
}

// Handles moved, unchanged and failed sets. In a preview the Moved status means the set would be
// renamed, and the same branch runs with other report words.
void RenameRecords::setRenamed(const ImageSet& set, const SetIdentification& identification, const SetRename& rename)
{
    startSet(set, &identification);
    ++tally_.processed;
    // Filled in even when no records are kept, since endSet takes the new name from record_ for
    // the preview's line. startSet empties the record, so this must come after it.
    record_.matchedId = rename.match.id;
    record_.title = rename.match.record->title;
    record_.newName = rename.newName;
    const std::string& id = rename.match.id;
    const std::string oldBasePath = set.basePath();
    const RenameResult& result = rename.result;
    std::string_view reasonKey;
    switch (result.status) {
        case RenameStatus::Moved:
            logLine(renamedLogLine(id, rename.newName));
            // A batch line never stands without its log line, whenever a kill comes.
            if (writesBatch()) flushLog();
            // When the name cannot go into the batch file, this adds a log line after the flush
            // above; endSet writes that one out.
            batchLine(oldBasePath, rename.newName);
            reasonKey = dryRun() ? "WOULD_RENAME" : "RENAMED";
            run_.reportDetail(reasonKey, oldBasePath + " -> " + rename.newName);
            ++tally_.renamed;
            break;
        // Both statuses share the log line and the tally; only the words for the user differ.
        case RenameStatus::AlreadyNamed:
        case RenameStatus::NotRenamed:
            logLine(logLineOf(LogText::Unchanged, id + "  ファイルタイトル : " + rename.newName));
            reasonKey = result.status == RenameStatus::NotRenamed ? "KEPT" : "UNCHANGED";
            run_.reportDetail(reasonKey, oldBasePath);
            ++tally_.unchanged;
            break;
        default:
            // recordMoveFailure closes the record itself. Leaving here keeps a failed set out of
            // the owned identifiers and the folder plan.
            return recordMoveFailure(oldBasePath, rename);
    }
    // Stale companions do not undo the rename: the set keeps its outcome and the names are added
    // to its reason. With "a.cue" and "b.mds" the text becomes the COMPANION_STALE words, then " :
    // a.cue, b.mds".
    std::string stale;
    for (const std::string& companion : result.staleSheets) {
        logLine(logLineOf(LogText::CompanionStale, nameForCp932(companion)));
        run_.reportRecordedError("COMPANION_STALE", companion);
        stale += (stale.empty() ? run_.text("Report", "COMPANION_STALE") + " : " : std::string(", ")) + companion;
    }
    // Failed moves have left above, so a result that did not move is an unchanged set here.
    const ReportOutcome outcome = !result.moved() ? ReportOutcome::Unchanged
                                  : dryRun()      ? ReportOutcome::WouldRename
                                                  : ReportOutcome::Renamed;
    endSet(outcome, reasonKey, stale);
    ownedIds_.insert(id);
    planFolder(set, identification, rename);
}

void RenameRecords::recordMoveFailure(const std::string& oldBasePath, const SetRename& rename)
{
    const RenameResult& result = rename.result;
    std::string logReason;
    std::string_view reportKey = "MOVE_FAILED";
    // The status that also makes the job stop: the move could not be journalled. It has its own
    // log words and report key, and no detail in the record.
    if (result.status == RenameStatus::NotRecorded) {
        logLine(logLineOf(LogText::NoJournal, rename.newName));
        reportKey = "RUN_STOPPED_NO_JOURNAL";
    } else {
        for (const MoveFailureText& failure : kMoveFailures) {
            if (failure.status == result.status) {
                logReason = failure.logReason;
                reportKey = failure.reportKey;
            }
        }
        // No row matched, so the cause is the system's message, or "no file" when the result
        // carries no error.
        if (logReason.empty()) {
            const std::string cause = result.error ? result.error.message() : std::string("no file");
            logReason = "リネームできませんでした (" + cause + ")";
        }
        logLine("失敗 - " + logReason + " : " + rename.newName);
    }
    // The system's words add to a reason the report does not name already.
    const bool unnamed = reportKey == "MOVE_FAILED" && result.error;
    const std::string cause = unnamed ? " (" + result.error.message() + ")" : std::string();
    run_.reportRecordedError(reportKey, oldBasePath + " -> " + rename.newName + cause);
    ++tally_.notMoved;
    // Holds back the folder's playlist, as for a set that is not in the database.
    unnamedDiscFolders_.insert(parentFolder(oldBasePath));
    const bool stopped = result.status == RenameStatus::NotRecorded;
    endSet(ReportOutcome::NotMoved, reportKey, stopped ? std::string() : "-> " + rename.newName + cause);
}

// Enters the set in the folder plan under the name it has after the run. A set "old" in "/g" moved
// to "New" is entered as "/g/New"; in a preview too, although the disk still holds "old".
void RenameRecords::planFolder(const ImageSet& set, const SetIdentification& identification, const SetRename& rename)
{
    // writePlaylists reads the same plan, so it is filled even when no folder is to be renamed.
    const bool plansFolders = run_.settings().checked(CheckSlot::RenameSubfolders) || run_.settings().writePlaylists;
    if (!plansFolders) return;
    const bool moved = rename.result.moved();
    const Identification& found = identification.found;
    const std::string basePath = moved ? childPath(set.folder(), rename.newName) : set.basePath();
    // For a set read from an archive, found.image is not passed on; playableName gets an empty
    // name instead.
    std::string playable = set.playableName(found.fromArchive ? std::string() : found.image);
    // The playable file was found under its old name and has to be entered under its new one. An
    // empty name stays empty.
    if (moved && !playable.empty()) playable = set.newNameOf(playable, rename.newName);
    recordFolderRename(folderPlan_, basePath, rename.newName, rename.releaseTime, std::move(playable));
}

void RenameRecords::setBegins(const ImageSet& set, bool announce)
{
    // Lines can be left over from the set before, since flushLog returns without clearing them in
    // a preview or after the log has failed.
    setLines_.clear();
    logLine(renameStartLogLine(set.basePath()));
    // Reading this set may take long, so its start line goes to the file before the reading
    // begins.
    if (announce) flushLog();
}

// Neither counts nor records the set: the job does not count it as processed either, so it comes
// round again through setNotProcessed.
void RenameRecords::setAborted(const ImageSet& set)
{
    logLine(logLineOf(LogText::Aborted, nameForCp932(set.basePath())));
    flushLog();
}

void RenameRecords::setNotProcessed(const ImageSet& set)
{
    // There is no identification to copy, and tally_.processed stays as it is: showSummary finds
    // these sets as the difference from the total.
    startSet(set, nullptr);
    unnamedDiscFolders_.insert(set.folder());
    record_.outcome = ReportOutcome::NotProcessed;
    record_.reason = run_.text("MessageBox", "DONE_NOT_PROCESSED");
    if (dryRun()) run_.host().report(ReportLevel::Preview, recordBasePath_ + ": " + record_.reason);
    if (keepsRecords_) report_.add(std::move(record_));
}

void RenameRecords::startSet(const ImageSet& set, const SetIdentification* identification)
{
    record_ = ReportRecord();
    // Set before the early return, since the preview's lines need it even when no records are
    // kept.
    recordBasePath_ = set.basePath();
    if (!keepsRecords_) return;
    record_.folder = set.folder();
    record_.oldName = set.baseName();
    record_.files = set.files();
    if (identification) record_.ids = identification->found.ids;
}

void RenameRecords::endSet(ReportOutcome outcome, std::string_view reasonKey, std::string_view detail)
{
    // The set's remaining log lines are written together here, whatever its outcome.
    flushLog();
    record_.outcome = outcome;
    record_.reason = run_.text("Report", reasonKey);
    if (!detail.empty()) record_.reason += " (" + std::string(detail) + ")";
    if (dryRun()) {
        run_.host().report(ReportLevel::Preview, outcome == ReportOutcome::WouldRename
                                                     ? recordBasePath_ + " -> " + record_.newName
                                                     : recordBasePath_ + ": " + record_.reason);
    }
    // record_ is moved from, so the preview line above has to be built first, and startSet must
    // run before the record is used again.
    if (keepsRecords_) report_.add(std::move(record_));
}

// Only gathers the line; nothing reaches the file before flushLog.
void RenameRecords::logLine(std::string line)
{
    setLines_.push_back(std::move(line));
}

void RenameRecords::flushLog()
{
    if (dryRun() || log_.failed() || setLines_.empty()) return;
    if (!log_.addLines(setLines_)) run_.reportNotWritten(log_.file());
    // Cleared after a failed write as well, so these lines are not tried a second time.
    setLines_.clear();
}

// Does nothing in a preview, when the batch file is not wanted or once it has failed. A name that
// stays the same needs no line and is not reported.
void RenameRecords::batchLine(const std::string& oldBasePath, const std::string& newName)
{
    if (!writesBatch() || batch_.failed()) return;
    const BatchLineStatus status = batch_.addRename(oldBasePath, newName);
    if (status == BatchLineStatus::Written || status == BatchLineStatus::SameName) return;
    if (status == BatchLineStatus::NotWritten) {
        run_.reportNotWritten(batch_.file());
        return;
    }
    for (const BatchSkipText& skip : kBatchSkips) {
        if (skip.status != status) continue;
        logLine(std::string(logText(LogText::NoBatchLine)) + " - " + std::string(skip.logReason) + " : " + newName);
        run_.reportError(skip.reportKey, oldBasePath + " -> " + newName);
    }
}

// Folder records are kept apart from the sets' report and handed over beside it in writeReport. A
// folder "/g/Old" is recorded as "Old" in "/g".
void RenameRecords::addFolderRecord(const FolderRenameEntry& entry, ReportOutcome outcome, std::string reason)
{
    if (!keepsRecords_) return;
    ReportRecord record;
    record.folder = parentFolder(entry.oldFolder);
    record.oldName = std::string(lastComponent(entry.oldFolder));
    record.newName = std::string(lastComponent(entry.newFolder));
    record.outcome = outcome;
    record.reason = std::move(reason);
    folderRecords_.push_back(std::move(record));
}

void RenameRecords::writeProgramFiles(const TitleDatabase& database, std::string_view machineCode)
{
    const NameTemplate names = listTemplate();
    const ListNameOf listName = [&names](const TitleRecord& record) { return expandTemplate(record, names, ""); };
    // The lists are built from ownedIds_, which holds the identifiers read at the start and those
    // of the sets renamed or found unchanged. Each path that comes back is reported as not
    // written.
    for (const auto& file : writeOwnedLists(run_.host().startDirectory(), ownedIds_, database, machineCode, listName))
        run_.reportNotWritten(file);
    // Files that have already failed are passed over, so that one failure is not reported twice.
    if (writesBatch() && !batch_.failed() && !batch_.create()) run_.reportNotWritten(batch_.file());
    if (!log_.failed() && !log_.create()) run_.reportNotWritten(log_.file());
}

void RenameRecords::writeReport()
{
    if (!run_.settings().reportFile.empty()) {
        const std::filesystem::path file = run_.programFile(run_.settings().reportFile);
        if (!report_.write(file)) run_.reportNotWritten(file);
    }
    // Moves the records out, so this has to follow the last added record and the writing of the
    // file. A report file that cannot be written does not keep the records from the host.
    run_.state().lastRun = RunRecords{run_.folder(), std::move(report_), std::move(folderRecords_)};
}

void RenameRecords::showSummary(size_t total)
{
    // Both are unsigned, so total must not be below the number processed. With 10 candidates, 8
    // processed, 5 renamed, 1 unchanged, 1 not in the database and 1 without an identifier, 2 are
    // not processed and 1 + 1 + 0 + 2 = 4 count as failed; 5 + 1 + 4 makes up the 10.
    const size_t notProcessed = total - tally_.processed;
    const size_t failed = tally_.notInDatabase + tally_.noId + tally_.notMoved + notProcessed;
    const auto part = [&](std::string_view key, size_t count) {
        return run_.text("MessageBox", key) + ":" + std::to_string(count);
    };
    std::string summary = part("DONE_1", total) + " " + part("DONE_2", tally_.renamed) + " " +
                          part("DONE_UNCHANGED", tally_.unchanged) + " " + part("DONE_3", failed) + " (" +
                          part("DONE_NOT_IN_DATABASE", tally_.notInDatabase) + " " + part("DONE_NO_ID", tally_.noId) +
                          " " + part("DONE_NOT_MOVED", tally_.notMoved);
    if (notProcessed > 0) summary += " " + part("DONE_NOT_PROCESSED", notProcessed);
    summary += ")";
    run_.host().setStatusText(run_.text("MessageBox", "DONE_4") + "  " + summary);
    // A host that shows the records gets the summary in its status text alone.
    if (!run_.host().showsRecords()) run_.host().showMessage(summary, MessageIcon::Information);
    run_.host().setProgress(0);
    run_.host().setControlsEnabled(true);
}

}  // namespace bq
