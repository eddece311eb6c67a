#include "jobs/journal_recovery.h"

#include "ident/plan_executor.h"
#include "jobs/job_run.h"
#include "jobs/journal_contents.h"
#include "jobs/journal_file.h"
#include "jobs/journal_run_folder.h"
#include "jobs/log_lines.h"
#include "jobs/program_files.h"
#include "jobs/rename_batch_writer.h"
#include "platform/file_system.h"
#include "platform/start_directory.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace bq {
namespace {

// Marks the lines a recovery writes for a set a kill cut off before its own lines.
constexpr std::string_view kRecoveredMark = "  (中断後に復旧)";
constexpr std::string_view kRecoveredBatchRemark = "REM recovered after a stopped run";

// One journal's unfinished business.
class JournalRecovery {
public:
    JournalRecovery(JobRun& run, const std::filesystem::path& journal, JournalContents& contents)
        : run_(run), journal_(journal), contents_(contents)
    {
    }

    // False when the journal's image folder is held by another run.
    bool recover()
    {
        refuseLastLine();
        if (!hasWork()) return true;
        if (!run_.lockFolder(contents_.folder)) return false;
        std::string why;
        folder_ = JournalRunFolder::open(contents_, why);
        if (!folder_) {
            run_.reportError("JOURNAL_FOLDER_REFUSED", journal_.string() + " : " + why);
            return true;
        }
        for (JournalSet& set : contents_.sets) {
            if (set.state == JournalSetState::Begun) recoverSet(set);
            if (set.undo == UndoState::Begun) mendUndoOfSet(set);
        }
        for (JournalFolder& folder : contents_.folders) {
            if (folder.undo == UndoState::Begun) mendUndoOfFolder(folder);
        }
        return true;
    }

private:
    bool hasWork() const
    {
        for (const JournalSet& set : contents_.sets) {
            if (set.state == JournalSetState::Begun || set.undo == UndoState::Begun) return true;
        }
        for (const JournalFolder& folder : contents_.folders) {
            if (folder.undo == UndoState::Begun) return true;
        }
        return false;
    }

    // A last line that is none of ours (cut short, too long, or garbage) is told once.
    void refuseLastLine()
    {
        if (contents_.refused.empty() || contents_.refused.back().line != contents_.lines) return;
        const JournalRefusal& refusal = contents_.refused.back();
        run_.reportError("JOURNAL_RECORD_REFUSED", where(refusal.line) + " (" + refusal.reason + ")");
        append(refusedRecord(refusal.line, refusal.reason));
    }

    std::string where(std::uint64_t line) const { return journal_.string() + ":" + std::to_string(line); }

    void append(const JsonValue& record)
    {
        if (!file_) file_ = JournalFile::openForAppend(journal_);
        if (!file_ || !file_->append(record)) run_.reportNotWritten(journal_);
    }

    // The set's record, checked, and its folder reached inside the run's; none when either
    // fails, which is told and, for a record that can never pass, recorded.
    std::optional<JournalSetRecord> checkedRecord(JournalSet& set, UniqueFd& folder)
    {
        std::string why;
        std::optional<JournalSetRecord> record = readSetRecord(journal_, contents_, set, why);
        if (record) folder = folder_->openInside(record->plan.folder, why);
        if (record && folder) return record;
        run_.reportError("JOURNAL_RECORD_REFUSED", where(set.line) + " (" + why + ")");
        if (!record)
            append(set.undo == UndoState::Begun ? undoSetEndRecord(set.id, UndoState::Failed)
                                                : recoveredRecord(set.id, JournalSetState::Unresolved));
        return std::nullopt;
    }

    void recoverSet(JournalSet& set)
    {
        UniqueFd folder;
        const std::optional<JournalSetRecord> record = checkedRecord(set, folder);
        if (!record) return;
        const PlanContext context{nullptr, nullptr, nullptr, folder.get()};
        // The set is finished as its run would have finished it; when that cannot be, it goes back.
        RenameResult result = carryOutPlan(record->plan, PlanMode::Resume, context);
        JournalSetState state = JournalSetState::Done;
        if (isObstacle(result.status)) {
            result = carryOutPlan(record->plan, PlanMode::ReverseHalfDone, context);
            state = JournalSetState::Undone;
        }
        if (result.status != RenameStatus::Moved) state = JournalSetState::Unresolved;
        tellStale(result);
        const std::string subject = setSubject(record->plan, result);
        if (state == JournalSetState::Done) run_.reportNotice("JOURNAL_SET_FINISHED", subject);
        if (state == JournalSetState::Undone) run_.reportNotice("JOURNAL_SET_MOVED_BACK", subject);
        if (state == JournalSetState::Unresolved) run_.reportError("JOURNAL_SET_UNRESOLVED", subject);
        set.state = state;
        if (state == JournalSetState::Done) writeMissedLines(record->plan, record->extras);
        append(recoveredRecord(set.id, state));
    }

    // An undo was killed putting the set back: it is put back whole, or, when a file stands in
    // the way, moved on again as its run left it, for a later undo to try again.
    void mendUndoOfSet(JournalSet& set)
    {
        UniqueFd folder;
        const std::optional<JournalSetRecord> record = checkedRecord(set, folder);
        if (!record) return;
        const PlanContext context{nullptr, nullptr, nullptr, folder.get()};
        RenameResult result = carryOutPlan(record->plan, PlanMode::ReverseHalfDone, context);
        UndoState state = UndoState::Restored;
        if (isObstacle(result.status)) {
            result = carryOutPlan(record->plan, PlanMode::Resume, context);
            state = UndoState::Skipped;
        }
        if (result.status != RenameStatus::Moved) state = UndoState::Failed;
        tellStale(result);
        const std::string subject = setSubject(record->plan, result);
        if (state == UndoState::Restored) run_.reportNotice("JOURNAL_UNDO_FINISHED", subject);
        if (state == UndoState::Skipped) run_.reportNotice("JOURNAL_UNDO_REVERTED", subject);
        if (state == UndoState::Failed) run_.reportError("JOURNAL_SET_UNRESOLVED", subject);
        set.undo = state;
        append(undoSetEndRecord(set.id, state));
    }

    // A folder moves in one step: the disk tells whether the killed undo moved it.
    void mendUndoOfFolder(JournalFolder& folder)
    {
        std::string why;
        const UniqueFd from = folder_->openInside(parentFolder(folder.from), why);
        const UniqueFd to = from ? folder_->openInside(parentFolder(folder.to), why) : UniqueFd();
        if (!from || !to) {
            run_.reportError("JOURNAL_RECORD_REFUSED", where(folder.line) + " (" + why + ")");
            return;
        }
        const std::string oldName(lastComponent(folder.from));
        const std::string newName(lastComponent(folder.to));
        // Where the names differ only in case, a file system blind to case finds the folder under
        // both; only another entry under the new name shows that it did not go back.
        const bool newNameHeld = parentFolder(folder.from) == parentFolder(folder.to)
                                     ? nameTakenFrom(from.get(), oldName, newName)
                                     : fileStampAt(to.get(), newName).has_value();
        const bool back = fileStampAt(from.get(), oldName).has_value() && !newNameHeld;
        folder.undo = back ? UndoState::Restored : UndoState::Skipped;
        append(undoFolderEndRecord(folder.id, folder.undo));
    }

    void tellStale(const RenameResult& result)
    {
        for (const std::string& sheet : result.staleSheets) run_.reportError("COMPANION_STALE", sheet);
    }

    std::string setSubject(const SetPlan& plan, const RenameResult& result) const
    {
        std::string subject = childPath(plan.folder, plan.oldBase) + " (" + journal_.filename().string() + ")";
        if (!result.obstacle.empty()) subject += " : " + result.obstacle;
        return subject;
    }

    // The log and batch lines of a set the kill came before; the files only grow under the
    // history lock, so a file no longer than before the set lacks its line. The size is the
    // writer's, which leaves out a line the kill cut short.
    void writeMissedLines(const SetPlan& plan, const SetRecordExtras& extras)
    {
        if (!extras.matchedId) return;
        const std::filesystem::path log = run_.programFile(kLogFileName);
        if (extras.logSizeBefore) {
            TextFileWriter writer(log);
            if (writer.size() <= *extras.logSizeBefore &&
                !writer.addLine(renamedLogLine(*extras.matchedId, plan.newBase) + std::string(kRecoveredMark)))
                run_.reportNotWritten(log);
        }
        const std::filesystem::path batch = run_.programFile(kBatchFileName);
        const BatchLine line = batchLine(plan.oldBase, plan.newBase);
        if (extras.batchSizeBefore && line.status == BatchLineStatus::Written) {
            TextFileWriter writer(batch);
            if (writer.size() <= *extras.batchSizeBefore &&
                !writer.addLines({std::string(kRecoveredBatchRemark), line.text}))
                run_.reportNotWritten(batch);
        }
    }

    JobRun& run_;
    const std::filesystem::path& journal_;
    JournalContents& contents_;
    std::optional<JournalRunFolder> folder_;
    std::optional<JournalFile> file_;
};

bool anyJournalNeedsRecovery(const StartDirectory& start)
{
    for (const std::filesystem::path& journal : listJournals(start)) {
        if (mayNeedRecovery(journal)) return true;
    }
    return false;
}

}  // namespace

bool recoverJournals(JobRun& run)
{
    // A job that needs no history lock of its own takes it only when there is something to see
    // to: a set begun may be one a running rename has in hand, and is read again under the lock.
    if (!run.historyLocked() && !anyJournalNeedsRecovery(run.host().startDirectory())) return true;
    if (!run.lockHistory()) return false;
    for (const std::filesystem::path& journal : listJournals(run.host().startDirectory())) {
        if (!mayNeedRecovery(journal)) continue;
        std::string why;
        std::optional<JournalContents> contents = readJournal(journal, &why);
        if (!contents) {
            run.reportError("JOURNAL_UNREADABLE", journal.string() + " (" + why + ")");
            continue;
        }
        if (!JournalRecovery(run, journal, *contents).recover()) return false;
    }
    return true;
}

}  // namespace bq
