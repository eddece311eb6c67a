#pragma once

#include "ident/set_plan.h"
#include "jobs/journal_file.h"
#include "naming/folder_rename_plan.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace bq {

class JobRun;
class JsonValue;

// The journal of one rename run: its first line on creation, then a line for each set's
// begin and end and each folder move, as the rename tells its recorders. A journal that cannot
// be written is reported once and the run goes on without it (it then ends as failed).
class RunJournal {
public:
    RunJournal(JobRun& run, std::string_view machineCode);
    // The run's last line: the last set begun before it is done.
    ~RunJournal();
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    const PlanRecorder& recorder() const { return setRecorder_; }
    const FolderRenameRecorder& folderRecorder() const { return folderRecorder_; }

private:
    void write(const JsonValue& record);

    JobRun& run_;
    std::optional<JournalFile> file_;
    bool failed_ = false;
    // Sets and folder moves come one at a time, each begun before it ends.
    std::int64_t setId_ = 0;
    std::int64_t folderId_ = 0;
    PlanRecorder setRecorder_;
    FolderRenameRecorder folderRecorder_;
};

}  // namespace bq
