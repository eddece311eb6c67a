#include "jobs/add_database_job.h"

#include "database/database_file.h"
#include "jobs/job_run.h"
#include "jobs/journal_recovery.h"
#include "platform/file_system.h"
#include "platform/regular_file.h"

namespace bq {

JobOutcome runAddDatabaseJob(const JobSettings& settings, JobState& state)
{
    JobRun run(settings, state);
    const std::string database = run.database();
    const std::string& addText = settings.text(TextSlot::DatabaseToAdd);
    const std::string add = addText.empty() ? addText : run.programFile(addText).string();
    if (!fileExists(database)) return run.stopAtCheck("DATABASE_NOT_FOUND", MessageIcon::Information, database);
    if (!fileExists(add)) return run.stopAtCheck("ADD_DATABASE_NOT_FOUND", MessageIcon::Information, add);
    // A FIFO or device in either place would hold the merge or feed it for ever.
    for (const std::string& file : {database, add}) {
        if (isRegularFile(file)) continue;
        run.reportError("DATABASE_UNREADABLE", file);
        run.host().setControlsEnabled(true);
        return JobOutcome::Failed;
    }
    // The merge reads and rewrites the database whole: a second merge reading it meanwhile
    // would write back a database without this one's lines.
    if (!recoverJournals(run) || !run.lockDatabase()) return run.stopAtLock();

    run.host().setStatusText(run.text("State", "DATABASE_ADD"));
    // A database that could not be read or rewritten stays as it was; saying "added" would lie.
    const MergeResult merge = mergeDatabaseFiles(database, add, settings.checked(CheckSlot::AddOverwritesSameId));
    if (merge.merged()) {
        run.host().showMessage(run.text("MessageBox", "ADD_COMPLETE"), MessageIcon::Information);
    } else {
        if (merge.status == MergeStatus::LineTooLong) {
            run.reportLongLine(ReportLevel::Error, "MERGE_LINE_TOO_LONG", merge.longLineFile, merge.longLineNumber);
        }
        run.reportNotWritten(database);
    }
    run.host().setStatusText(run.text("State", "WAIT"));
    run.host().setControlsEnabled(true);
    return run.outcome();
}

}  // namespace bq
