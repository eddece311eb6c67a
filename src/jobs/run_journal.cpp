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
    setRecorder_.begins = [this](const SetPlan& plan) { write(setBeginRecord(++setId_, plan)); };
    // A set that ends done says so by the next line the journal gets; only one put back needs a
    // line of its own.
    setRecorder_.ends = [this](const SetPlan&, SetEnd end) {
        if (end == SetEnd::Undone) write(setEndRecord(setId_, end));
    };
    folderRecorder_.before = [this](const FolderRenameEntry& entry) {
        write(folderRecord(++folderId_, entry.oldFolder, entry.newFolder));
    };
    folderRecorder_.after = [this](const FolderRenameEntry&, std::error_code error) {
        write(folderOutcomeRecord(folderId_, error));
    };
}

RunJournal::~RunJournal()
{
    write(runEndRecord());
}

void RunJournal::write(const JsonValue& record)
{
    if (failed_) return;
    if (file_->append(record)) return;
    failed_ = true;
    run_.reportNotWritten(file_->path());
}

}  // namespace bq
