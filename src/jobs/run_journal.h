#pragma once

#include "ident/set_plan.h"
#include "jobs/journal_contents.h"
#include "jobs/journal_file.h"
#include "naming/disc_playlist.h"
#include "naming/folder_rename_plan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bq {

class JobRun;
class JsonValue;

// The journal of one rename run: its first line on creation, then a line for each set's begin
// (before anything of the set changes), each playlist written and each folder move, as the rename tells its
// recorders. No set moves without its line: a journal that cannot be made or written stops the
// run before the move. The lines are synced to the disk once, at the run's end, just after the
// sheets the run rewrote.
class RunJournal {
public:
    RunJournal(JobRun& run, std::string_view machineCode);
    // The run's last line: the last set begun before it is done.
    ~RunJournal();
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    // False once a line could not be written (or the journal made): nothing may move then.
    bool writable() const { return !failed_; }
    // A playlist is recorded before it is written, and its outcome after; false when the record
    // could not be made: the playlist is not written then.
    bool playlistBegins(const DiscPlaylist& playlist);
    void playlistEnds(std::error_code error);

    const PlanRecorder& recorder() const { return setRecorder_; }
    const FolderRenameRecorder& folderRecorder() const { return folderRecorder_; }

private:
    bool write(const JsonValue& record);
    // The line in line_, its line end included.
    bool writeLine();

    JobRun& run_;
    std::optional<JournalFile> file_;
    bool failed_ = false;
    // Sets and folder moves come one at a time, each begun before it ends.
    std::int64_t setId_ = 0;
    std::int64_t folderId_ = 0;
    std::int64_t playlistId_ = 0;
    // Each set's line is written here, its memory kept from set to set.
    std::string line_;
    PlanRecorder setRecorder_;
    FolderRenameRecorder folderRecorder_;
};

}  // namespace bq
