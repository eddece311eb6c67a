#pragma once

// What the rename and list jobs share: the checks before any work, the candidate list and the
// progress of the loop.

#include "ident/folder_sheets.h"
#include "ident/id_reader.h"
#include "ident/image_set.h"
#include "jobs/job_host.h"
#include "jobs/job_outcome.h"
#include "jobs/job_settings.h"
#include "platform/folder_index.h"
#include "platform/folder_lock.h"
#include "platform/folder_lock_set.h"
#include "platform/write_check.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace bq {

class JobRun {
public:
    JobRun(const JobSettings& settings, JobState& state);

    JobHost& host() const { return host_; }
    const JobSettings& settings() const { return settings_; }
    JobState& state() const { return state_; }
    FolderIndex& folders() { return folders_; }
    FolderSheets& sheets() { return sheets_; }
    std::string text(std::string_view section, std::string_view key) const { return host_.languageText(section, key); }

    // Shows the message and enables the controls again: the job stops at a check. A path that
    // was looked for and not found is named, so that the user sees what was taken.
    JobOutcome stopAtCheck(std::string_view key, MessageIcon icon, std::string_view lookedFor = {});
    // One run at a time works on a start folder's history, an image folder's tree or a database.
    // Each lock waits for another run holding it (saying so once), or with waitForLocks off fails
    // at once. A lock that cannot be had at all fails with an error naming it: a lock file or
    // database that is no regular file (a folder, FIFO, socket, device, a link to one or a
    // dangling link), a lock file that cannot be made (a start folder that may not be written), a
    // file system that takes no locks. A run never goes on unguarded. A database not made yet
    // and a folder that is not there have nothing to guard; the job finds them missing itself.
    // False when the job must stop, and stopAtLock() ends it; the locks go when the run ends.
    //
    // Every job takes its locks in one order, so that two jobs do not each hold what the other
    // waits for: the history, the folders of the journals it recovers, its own image folder, the
    // database. Left open: two runs from different start folders, each recovering a journal of
    // the other's image folder, wait for each other until stopped.
    bool lockHistory();
    bool lockImageFolder();
    bool lockDatabase();
    // A folder and everything under it, as FolderLockSet sets out: the job's own image folder or
    // a journal's, under or above the other; each folder is held once by the run.
    bool lockFolder(const std::string& folder);
    bool historyLocked() const { return historyLocked_; }
    // Ends the job after a lock failed, having changed nothing: stopped at a check when another
    // run holds it, failed when it cannot be had at all.
    JobOutcome stopAtLock();
    // True when the file could be written the way the run will write it; else reports the file
    // and why not. Called before anything moves, so that a file found wanting at the end does not
    // leave every set renamed without it.
    bool checkWritable(const std::filesystem::path& file, WriteWay way);
    // Lists the candidates, each set gathered once, and fills the state's list of their base
    // paths; returns how many there are.
    size_t listCandidates();
    const std::vector<ImageSet>& candidates() const { return candidates_; }
    // The context every reader of this job gets.
    ImageContext imageContext(bool useCrc);
    // Counts one candidate done and moves the progress bar.
    void advance();
    // Tells the user a program file could not be written; the job then ends as failed.
    void reportNotWritten(const std::filesystem::path& file);
    void reportError(std::string_view key, std::string_view subject);
    // An error that the set's (or folder's) record tells too: a detail where the front end shows
    // the records, else an error.
    void reportRecordedError(std::string_view key, std::string_view subject);
    void reportNotice(std::string_view key, std::string_view subject);
    void reportDetail(std::string_view key, std::string_view subject);
    // A database line too long to read: the key's text holds %d where the line number goes.
    void reportLongLine(ReportLevel level, std::string_view key, const std::filesystem::path& file,
                        std::uint64_t lineNumber);
    // Failed once a program file could not be written, else completed.
    JobOutcome outcome() const { return failed_ ? JobOutcome::Failed : JobOutcome::Completed; }
    bool abortRequested() const { return state_.abortRequested.load(); }
    // The whole path of a file named relative to the start folder.
    std::filesystem::path programFile(std::string_view name) const;
    // The folder and database of the settings, relative names taken under the start folder.
    std::string folder() const;
    // The folder as looked for, for messages; empty when none was given.
    std::string folderText() const { return settings_.text(TextSlot::Folder).empty() ? std::string() : folder(); }
    std::string database() const;

private:
    // What one try of a lock gave, and the lock it stopped at when busy or not to be had.
    struct LockTry {
        LockResult result = LockResult::Failed;
        const FolderLock* stoppedAt = nullptr;
    };
    bool takeFile(FolderLock lock);
    // Tries until the lock is no longer busy, or the run may not wait.
    bool take(const std::function<LockTry()>& attempt);
    // True when the lock was taken or there is nothing to lock; else reports why not.
    bool settle(const LockTry& tried);
    // Reports a lock that cannot be had at all; always false.
    bool refuseLock(std::string_view key, std::string_view subject);

    const JobSettings& settings_;
    JobState& state_;
    JobHost& host_;
    FolderIndex folders_;
    std::vector<FolderLock> locks_;  // of files: the history's lock file, the database
    FolderLockSet folderLocks_;
    FolderSheets sheets_;
    std::vector<ImageSet> candidates_;
    size_t processed_ = 0;
    bool historyLocked_ = false;
    bool lockInUse_ = false;  // the last lock failed because another run holds it
    bool failed_ = false;
};

}  // namespace bq
