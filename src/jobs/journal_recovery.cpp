#include "jobs/journal_recovery.h"

#include "ident/plan_executor.h"
#include "jobs/job_run.h"
#include "jobs/journal_contents.h"
#include "jobs/journal_file.h"
#include "platform/file_system.h"
#include "platform/start_directory.h"

namespace bq {
namespace {

std::string setSubject(const SetPlan& plan, const std::filesystem::path& journal)
{
    return childPath(plan.folder, plan.oldBase) + " (" + journal.filename().string() + ")";
}

// A set begun and not ended, in any journal of the start folder.
bool anySetBegun(const StartDirectory& start)
{
    for (const std::filesystem::path& journal : listJournals(start)) {
        if (!mayEndInBegunSet(journal)) continue;
        const std::optional<JournalContents> contents = readJournal(journal);
        if (!contents) continue;
        for (const JournalSet& set : contents->sets) {
            if (set.state == JournalSetState::Begun) return true;
        }
    }
    return false;
}

}  // namespace

void recoverSet(JobRun& run, const std::filesystem::path& journal, JournalSet& set)
{
    // The set is finished as its run would have finished it; when that cannot be, it goes back.
    RenameResult result = carryOutPlan(set.plan, PlanMode::Resume);
    JournalSetState state = JournalSetState::Done;
    if (result.status == RenameStatus::NameTaken || result.status == RenameStatus::NoFiles) {
        result = carryOutPlan(set.plan, PlanMode::ReverseHalfDone);
        state = JournalSetState::Undone;
    }
    if (result.status != RenameStatus::Moved) state = JournalSetState::Unresolved;
    for (const std::string& sheet : result.staleSheets) run.reportError("COMPANION_STALE", sheet);
    const std::string subject = setSubject(set.plan, journal);
    switch (state) {
        case JournalSetState::Done:
            run.reportNotice("JOURNAL_SET_FINISHED", subject);
            break;
        case JournalSetState::Undone:
            run.reportNotice("JOURNAL_SET_MOVED_BACK", subject);
            break;
        default:
            run.reportError("JOURNAL_SET_UNRESOLVED", subject);
            break;
    }
    set.state = state;
    std::optional<JournalFile> file = JournalFile::openForAppend(journal);
    if (!file || !file->append(recoveredRecord(set.id, state))) run.reportNotWritten(journal);
}

bool recoverJournals(JobRun& run)
{
    // A job that needs no history lock of its own takes it only when there is something to see
    // to: a set begun may be one a running rename has in hand, and is read again under the lock.
    if (!run.historyLocked() && !anySetBegun(run.host().startDirectory())) return true;
    if (!run.lockHistory()) return false;
    for (const std::filesystem::path& journal : listJournals(run.host().startDirectory())) {
        if (!mayEndInBegunSet(journal)) continue;
        std::optional<JournalContents> contents = readJournal(journal);
        if (!contents) continue;
        for (JournalSet& set : contents->sets) {
            if (set.state != JournalSetState::Begun) continue;
            if (!run.lockFolder(contents->folder)) return false;
            recoverSet(run, journal, set);
        }
    }
    return true;
}

}  // namespace bq
