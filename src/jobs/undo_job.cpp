#include "jobs/undo_job.h"

#include "ident/plan_executor.h"
#include "jobs/job_run.h"
#include "jobs/journal_contents.h"
#include "jobs/journal_file.h"
#include "jobs/journal_recovery.h"
#include "platform/file_system.h"

#include <sys/stat.h>

#include <algorithm>

namespace bq {
namespace {

bool exists(const std::string& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

struct UndoTally {
    size_t sets = 0;
    size_t folders = 0;
    std::vector<std::int64_t> skipped;
    std::vector<std::int64_t> failed;
};

// One pass over a journal, backwards; a dry run only reports.
class Undo {
public:
    Undo(JobRun& run, JournalContents& contents, bool dryRun) : run_(run), contents_(contents), dryRun_(dryRun) {}

    UndoTally runAll()
    {
        for (auto folder = contents_.folders.rbegin(); folder != contents_.folders.rend(); ++folder)
            undoFolder(*folder);
        for (auto set = contents_.sets.rbegin(); set != contents_.sets.rend(); ++set) undoSet(*set);
        return tally_;
    }

private:
    // A folder move a killed run began and never recorded the end of counts as done when the
    // disk says so.
    void undoFolder(const JournalFolder& folder)
    {
        const bool moved = folder.state == JournalFolderState::Done ||
                           (folder.state == JournalFolderState::Begun && exists(folder.to) && !exists(folder.from));
        if (!moved) return;
        const std::string subject = folder.to + " -> " + folder.from;
        if (exists(folder.from)) {
            run_.reportError(dryRun_ ? "UNDO_WOULD_SKIP" : "UNDO_SKIPPED", subject);
            tally_.skipped.push_back(-folder.id);
            return;
        }
        if (dryRun_) {
            run_.reportNotice("UNDO_WOULD_MOVE", subject);
        } else if (moveNoReplace(folder.to, folder.from)) {
            run_.reportError("UNDO_FAILED", subject);
            tally_.failed.push_back(-folder.id);
            return;
        } else {
            run_.reportDetail("UNDO_RESTORED", subject);
        }
        ++tally_.folders;
    }

    void undoSet(const JournalSet& set)
    {
        if (set.state == JournalSetState::Undone && !dryRun_) restorePlanTimes(set.plan);
        if (set.state != JournalSetState::Done) return;
        const std::string subject = childPath(set.plan.folder, set.plan.oldBase);
        std::vector<PlannedMove> moves;
        const RenameStatus found = reverseMovesOf(set.plan, moves);
        if (found == RenameStatus::NameTaken) {
            run_.reportError(dryRun_ ? "UNDO_WOULD_SKIP" : "UNDO_SKIPPED", subject);
            tally_.skipped.push_back(set.id);
            return;
        }
        if (dryRun_) {
            for (const PlannedMove& move : moves) run_.reportNotice("UNDO_WOULD_MOVE", move.from + " -> " + move.to);
            ++tally_.sets;
            return;
        }
        const RenameResult result =
            found == RenameStatus::Moved ? carryOutPlan(set.plan, PlanMode::Reverse) : RenameResult{found, {}, {}};
        for (const std::string& sheet : result.staleSheets) run_.reportError("COMPANION_STALE", sheet);
        if (result.status == RenameStatus::NameTaken) {
            run_.reportError("UNDO_SKIPPED", subject);
            tally_.skipped.push_back(set.id);
        } else if (result.status != RenameStatus::Moved) {
            run_.reportError("UNDO_FAILED", subject);
            tally_.failed.push_back(set.id);
        } else {
            run_.reportDetail("UNDO_RESTORED", subject);
            ++tally_.sets;
        }
    }

    JobRun& run_;
    JournalContents& contents_;
    bool dryRun_;
    UndoTally tally_;
};

std::string part(JobRun& run, std::string_view key, size_t count)
{
    return run.text("MessageBox", key) + ":" + std::to_string(count);
}

std::filesystem::path chosenJournal(JobRun& run)
{
    if (!run.settings().undoJournal.empty()) return run.programFile(run.settings().undoJournal);
    const std::vector<std::filesystem::path> journals = listJournals(run.host().startDirectory());
    return journals.empty() ? std::filesystem::path() : journals.back();
}

JobOutcome finished(JobRun& run, JobOutcome outcome)
{
    run.host().setControlsEnabled(true);
    return outcome;
}

}  // namespace

JobOutcome runUndoJob(const JobSettings& settings, JobState& state)
{
    JobRun run(settings, state);
    if (!run.lockHistory()) return run.stopAtLock();
    // A dry run changes nothing, not even a half-moved set.
    if (!settings.undoDryRun && !recoverJournals(run)) return run.stopAtLock();
    const std::filesystem::path journal = chosenJournal(run);
    if (journal.empty())
        return run.stopAtCheck("NO_JOURNAL", MessageIcon::Exclamation,
                               journalFolder(run.host().startDirectory()).string());
    std::optional<JournalContents> contents = readJournal(journal);
    if (!contents) return run.stopAtCheck("NO_JOURNAL", MessageIcon::Exclamation, journal.string());
    if (contents->undone) {
        run.host().showMessage(run.text("MessageBox", "ALREADY_UNDONE") + " : " + journal.string(),
                               MessageIcon::Information);
        return finished(run, JobOutcome::Completed);
    }
    if (!contents->folder.empty() && !run.lockFolder(contents->folder)) return run.stopAtLock();

    const UndoTally tally = Undo(run, *contents, settings.undoDryRun).runAll();
    if (!settings.undoDryRun) {
        std::optional<JournalFile> file = JournalFile::openForAppend(journal);
        if (!file || !file->append(undoneRecord(tally.skipped, tally.failed))) run.reportNotWritten(journal);
    }
    const std::string summary = run.text("MessageBox", settings.undoDryRun ? "UNDO_DRY_RUN" : "UNDO_DONE") + "  " +
                                part(run, "UNDO_SETS", tally.sets) + " " + part(run, "UNDO_FOLDERS", tally.folders) +
                                " " + part(run, "UNDO_SKIPPED_SETS", tally.skipped.size()) + " " +
                                part(run, "UNDO_FAILED_SETS", tally.failed.size());
    run.host().showMessage(summary, MessageIcon::Information);
    if (!tally.failed.empty()) return finished(run, JobOutcome::Failed);
    return finished(run, run.outcome());
}

JobOutcome runJournalListJob(const JobSettings& settings, JobState& state)
{
    JobRun run(settings, state);
    const std::vector<std::filesystem::path> journals = listJournals(run.host().startDirectory());
    if (journals.empty()) {
        run.host().showMessage(run.text("MessageBox", "NO_JOURNALS"), MessageIcon::Information);
    }
    for (const std::filesystem::path& journal : journals) {
        const std::optional<JournalContents> contents = readJournal(journal);
        if (!contents) {
            run.reportError("JOURNAL_UNREADABLE", journal.string());
            continue;
        }
        std::string line =
            contents->started + "  " + contents->folder + "  " + part(run, "JOURNAL_MOVES", contents->completedMoves());
        if (contents->undone) line += "  " + run.text("MessageBox", "JOURNAL_UNDONE");
        line += "  (" + journal.filename().string() + ")";
        run.host().showMessage(line, MessageIcon::Information);
    }
    return finished(run, run.outcome());
}

}  // namespace bq
