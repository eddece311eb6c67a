#include "jobs/run_journal.h"

#include "jobs/job_run.h"
#include "jobs/journal_contents.h"

namespace bq {

RunJournal::RunJournal(JobRun& run, std::string_view machineCode)
    : run_(run), file_(JournalFile::create(journalFolder(run.host().startDirectory())))
{
    if (!file_) {
        failed_ = true;
        run_.reportNotWritten(journalFolder(run.host().startDirectory()));
    }
    write(runRecord(run.folder(), std::string(machineCode)));
    setRecorder_.setBegins = [this](const SetRenamePlan& plan) { write(setBeginRecord(++setId_, plan)); };
    setRecorder_.setEnds = [this](const SetRenamePlan&, SetEnd end) { write(setEndRecord(setId_, end)); };
    folderRecorder_.before = [this](const FolderRenameEntry& entry) {
        write(folderRecord(++folderId_, entry.oldFolder, entry.newFolder));
    };
    folderRecorder_.after = [this](const FolderRenameEntry&, std::error_code error) {
        write(folderOutcomeRecord(folderId_, error));
    };
}

void RunJournal::write(const JsonValue& record)
{
    if (failed_) return;
    if (file_->append(record)) return;
    failed_ = true;
    run_.reportNotWritten(file_->path());
}

}  // namespace bq
