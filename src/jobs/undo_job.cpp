#include "jobs/undo_job.h"

#include "ident/plan_executor.h"
#include "jobs/job_run.h"
#include "jobs/journal_contents.h"
#include "jobs/journal_file.h"
#include "jobs/journal_recovery.h"
#include "jobs/journal_run_folder.h"
#include "platform/file_system.h"
#include "platform/sha256.h"
#include "platform/text_file.h"

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace bq {
namespace {

struct UndoTally {
    size_t sets = 0;
    size_t folders = 0;
    size_t playlists = 0;
    std::vector<std::int64_t> skipped;
    std::vector<std::int64_t> failed;
    // Playlists are counted apart: the run's last record names sets and folder moves by number.
    size_t playlistsSkipped = 0;
    size_t playlistsFailed = 0;

    size_t skippedCount() const { return skipped.size() + playlistsSkipped; }
    size_t failedCount() const { return failed.size() + playlistsFailed; }
};

std::optional<FolderIdentity> identityAt(int folderFd, const std::string& name)
{
    struct stat status {};
    if (::fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return FolderIdentity{status.st_dev, status.st_ino};
}

std::string_view skipKey(RenameStatus status, bool dryRun)
{
    if (dryRun) return "UNDO_WOULD_SKIP";
    if (status == RenameStatus::FileChanged) return "UNDO_SKIPPED_CHANGED";
    if (status == RenameStatus::NoFiles) return "UNDO_SKIPPED_MISSING";
    return "UNDO_SKIPPED";
}

// One pass over a journal, backwards, over what was not put back yet; a dry run only reports.
// Each set and folder move is recorded before it is touched and after, so that a kill in the
// middle is mended by the next run and a later undo does what is left, and only that.
class Undo {
public:
    Undo(JobRun& run, const std::filesystem::path& journal, JournalContents& contents, const JournalRunFolder& folder,
         bool dryRun)
        : run_(run), journal_(journal), contents_(contents), folder_(folder), dryRun_(dryRun)
    {
    }

    // False when the journal could not take a record: nothing more is touched.
    bool runAll()
    {
        if (!dryRun_) {
            file_ = JournalFile::openForAppend(journal_);
            if (!record(undoBeginRecord())) return false;
        }
        for (auto folder = contents_.folders.rbegin(); folder != contents_.folders.rend(); ++folder) {
            if (!undoFolder(*folder)) return false;
        }
        // Written before the folder pass, in the folders as they were: found there once the
        // folders are back.
        for (auto playlist = contents_.playlists.rbegin(); playlist != contents_.playlists.rend(); ++playlist) {
            if (!undoPlaylist(*playlist)) return false;
        }
        for (auto set = contents_.sets.rbegin(); set != contents_.sets.rend(); ++set) {
            if (!undoSet(*set)) return false;
        }
        if (!dryRun_) record(undoneRecord(tally_.skipped, tally_.failed));
        return true;
    }

    const UndoTally& tally() const { return tally_; }
    // The sets in the order they were put back, after the folders.
    RunRecords takeRecords()
    {
        RunRecords records{contents_.folder, {}, std::move(folders_)};
        for (ReportRecord& record : sets_) records.sets.add(std::move(record));
        return records;
    }

private:
    // A real undo keeps a record of each set and folder it put back or left; a dry run's lines
    // are its result.
    void keep(std::vector<ReportRecord>& to, std::string folder, std::string nameNow, std::string nameBefore,
              ReportOutcome outcome, std::string reason)
    {
        if (dryRun_) return;
        ReportRecord record;
        record.folder = std::move(folder);
        record.oldName = std::move(nameNow);
        record.newName = std::move(nameBefore);
        record.outcome = outcome;
        record.reason = std::move(reason);
        to.push_back(std::move(record));
    }
    void keepFolder(const JournalFolder& folder, ReportOutcome outcome, std::string reason)
    {
        keep(folders_, parentFolder(folder.to), std::string(lastComponent(folder.to)),
             std::string(lastComponent(folder.from)), outcome, std::move(reason));
    }
    void keepSet(const SetPlan& plan, ReportOutcome outcome, std::string reason)
    {
        keep(sets_, plan.folder, plan.newBase, plan.oldBase, outcome, std::move(reason));
    }
    std::string words(std::string_view key, std::string_view detail = {}) const
    {
        std::string text = run_.text("Report", key);
        if (!detail.empty()) text += " (" + std::string(detail) + ")";
        return text;
    }

    bool record(const JsonValue& line)
    {
        if (file_ && file_->append(line)) return true;
        run_.reportNotWritten(journal_);
        return false;
    }

    // A folder move a killed run began and never recorded the end of counts as done when the
    // disk says so.
    bool undoFolder(const JournalFolder& folder)
    {
        if (folder.state == JournalFolderState::Failed || folder.undo == UndoState::Restored) return true;
        const std::string subject = folder.to + " -> " + folder.from;
        // Without the identity of the folder moved, whatever bears its new name would move.
        std::string why = folder.identity ? std::string() : "it keeps no identity of the folder it moved";
        const UniqueFd parent = folder.identity ? folder_.openInside(parentFolder(folder.to), why) : UniqueFd();
        if (parent && parentFolder(folder.to) != parentFolder(folder.from)) why = subject;
        if (!why.empty()) {
            run_.reportRecordedError("JOURNAL_RECORD_REFUSED", where(folder.line) + " (" + why + ")");
            keepFolder(folder, ReportOutcome::NotPutBack, words("JOURNAL_RECORD_REFUSED", why));
            tally_.failed.push_back(-folder.id);
            leftMoved_.push_back(folder.from);
            return true;
        }
        const std::string from(lastComponent(folder.from));
        const std::string to(lastComponent(folder.to));
        // A folder given a new name that differs only in case is found under both on a file
        // system blind to case; only another entry under the old name stands in the way.
        const bool oldNameTaken = nameTakenFrom(parent.get(), to, from);
        const bool moved = folder.state == JournalFolderState::Done || (fileStampAt(parent.get(), to) && !oldNameTaken);
        if (!moved) return true;
        if (oldNameTaken) {
            leftMoved_.push_back(folder.from);
            run_.reportRecordedError(dryRun_ ? "UNDO_WOULD_SKIP" : "UNDO_SKIPPED", subject);
            keepFolder(folder, ReportOutcome::NotPutBack, words("UNDO_SKIPPED"));
            tally_.skipped.push_back(-folder.id);
            return dryRun_ || record(undoFolderEndRecord(folder.id, UndoState::Skipped));
        }
        // Another folder (or file) given the new name since is not the one the run moved.
        const std::optional<FolderIdentity> now = identityAt(parent.get(), to);
        if (now && *now != *folder.identity) {
            leftMoved_.push_back(folder.from);
            run_.reportRecordedError(dryRun_ ? "UNDO_WOULD_SKIP" : "UNDO_SKIPPED_CHANGED", subject + " : " + folder.to);
            keepFolder(folder, ReportOutcome::NotPutBack, words("UNDO_SKIPPED_CHANGED"));
            tally_.skipped.push_back(-folder.id);
            return dryRun_ || record(undoFolderEndRecord(folder.id, UndoState::Skipped));
        }
        if (dryRun_) {
            run_.host().report(ReportLevel::Preview, folder.to + "/ -> " + from + "/");
            wouldPutBack_.emplace_back(folder.from, folder.to);
            ++tally_.folders;
            return true;
        }
        if (!record(undoFolderRecord(folder.id))) return false;
        const bool putBack = !moveNoReplaceAt(parent.get(), to, from);
        if (putBack) {
            run_.reportDetail("UNDO_RESTORED", subject);
            keepFolder(folder, ReportOutcome::PutBack, words("UNDO_RESTORED"));
            ++tally_.folders;
        } else {
            leftMoved_.push_back(folder.from);
            run_.reportRecordedError("UNDO_FAILED", subject);
            keepFolder(folder, ReportOutcome::NotPutBack, words("UNDO_FAILED"));
            tally_.failed.push_back(-folder.id);
        }
        return record(undoFolderEndRecord(folder.id, putBack ? UndoState::Restored : UndoState::Failed));
    }

    // A playlist is removed only while it holds the bytes its run wrote. One that is gone has
    // nothing left to undo, unless its folder did not come back, where it still lies.
    bool undoPlaylist(const JournalPlaylist& playlist)
    {
        if (playlist.state == JournalPlaylistState::Failed || playlist.undo == UndoState::Restored) return true;
        std::optional<std::string> why = playlistRefusal(contents_, playlist);
        const std::string folderPath = dryRun_ ? whereDryRunLeaves(playlist.folder) : playlist.folder;
        std::string unreached;
        const UniqueFd folder = why ? UniqueFd() : folder_.openInside(folderPath, unreached);
        if (!why && !folder && !inFolderLeftMoved(playlist.folder)) why = unreached;
        const std::string path = childPath(folderPath, playlist.name);
        if (why) {
            run_.reportError("JOURNAL_RECORD_REFUSED", where(playlist.line) + " (" + *why + ")");
            return endPlaylist(playlist, UndoState::Failed);
        }
        struct stat status {};
        const bool present =
            folder && ::fstatat(folder.get(), playlist.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
        if (!present) {
            if (inFolderLeftMoved(playlist.folder)) return endPlaylist(playlist, UndoState::Skipped);
            return dryRun_ || record(undoPlaylistRecord(playlist.id, UndoState::Restored));
        }
        const std::optional<std::string> bytes =
            S_ISREG(status.st_mode) ? readFileBytesAt(folder.get(), playlist.name, *playlist.size) : std::nullopt;
        if (!bytes || bytes->size() != *playlist.size || sha256Hex(*bytes) != playlist.sha256) {
            run_.reportError("UNDO_PLAYLIST_CHANGED", path);
            return endPlaylist(playlist, UndoState::Skipped);
        }
        if (dryRun_) {
            run_.host().report(ReportLevel::Preview, run_.text("Report", "UNDO_WOULD_REMOVE") + " : " + path);
            ++tally_.playlists;
            return true;
        }
        if (::unlinkat(folder.get(), playlist.name.c_str(), 0) != 0) {
            run_.reportError("UNDO_FAILED", path + " (" + std::generic_category().message(errno) + ")");
            return endPlaylist(playlist, UndoState::Failed);
        }
        run_.reportDetail("UNDO_PLAYLIST_REMOVED", path);
        ++tally_.playlists;
        return record(undoPlaylistRecord(playlist.id, UndoState::Restored));
    }

    bool endPlaylist(const JournalPlaylist& playlist, UndoState outcome)
    {
        ++(outcome == UndoState::Skipped ? tally_.playlistsSkipped : tally_.playlistsFailed);
        return dryRun_ || record(undoPlaylistRecord(playlist.id, outcome));
    }

    // Whether the path lies in (or is) a folder the folder pass moved and this undo did not put back.
    bool inFolderLeftMoved(const std::string& path) const
    {
        return std::any_of(leftMoved_.begin(), leftMoved_.end(), [&](const std::string& folder) {
            return path == folder || (path.starts_with(folder) && path[folder.size()] == '/');
        });
    }

    bool undoSet(const JournalSet& set)
    {
        const bool putBackByItsRun = set.state == JournalSetState::Undone;
        if (!putBackByItsRun && set.state != JournalSetState::Done) return true;
        if (set.undo == UndoState::Restored) return true;
        std::string why;
        std::optional<JournalSetRecord> found = readSetRecord(journal_, contents_, set, why);
        if (found && dryRun_) found->plan.folder = whereDryRunLeaves(found->plan.folder);
        const UniqueFd folder = found ? folder_.openInside(found->plan.folder, why) : UniqueFd();
        if (!found || !folder) {
            run_.reportRecordedError("JOURNAL_RECORD_REFUSED", where(set.line) + " (" + why + ")");
            keep(sets_, {}, where(set.line), {}, ReportOutcome::NotPutBack, words("JOURNAL_RECORD_REFUSED", why));
            tally_.failed.push_back(set.id);
            return dryRun_ || record(undoSetEndRecord(set.id, UndoState::Failed));
        }
        const SetPlan& plan = found->plan;
        const PlanContext context{nullptr, nullptr, nullptr, folder.get()};
        if (putBackByItsRun) {
            // Its moves went back at once; the times its run set may not have.
            if (dryRun_) return true;
            if (!record(undoSetRecord(set.id))) return false;
            restorePlanTimes(plan, context);
            return record(undoSetEndRecord(set.id, UndoState::Restored));
        }
        const std::string subject = childPath(plan.folder, plan.oldBase);
        std::vector<PlannedMove> moves;
        const RenameResult found2 = reverseMovesOf(plan, context, moves);
        if (isObstacle(found2.status)) return skip(set, found2, plan);
        if (dryRun_) {
            for (const PlannedMove& move : moves)
                run_.host().report(ReportLevel::Preview, move.from + " -> " + std::string(lastComponent(move.to)));
            ++tally_.sets;
            return true;
        }
        if (!record(undoSetRecord(set.id))) return false;
        const RenameResult result =
            found2.status == RenameStatus::Moved ? carryOutPlan(plan, PlanMode::Reverse, context) : found2;
        for (const std::string& sheet : result.staleSheets) run_.reportError("COMPANION_STALE", sheet);
        if (isObstacle(result.status)) return skip(set, result, plan);
        if (result.status != RenameStatus::Moved) {
            run_.reportRecordedError("UNDO_FAILED", subject);
            keepSet(plan, ReportOutcome::NotPutBack, words("UNDO_FAILED"));
            tally_.failed.push_back(set.id);
            return record(undoSetEndRecord(set.id, UndoState::Failed));
        }
        run_.reportDetail("UNDO_RESTORED", subject);
        keepSet(plan, ReportOutcome::PutBack, words("UNDO_RESTORED"));
        ++tally_.sets;
        return record(undoSetEndRecord(set.id, UndoState::Restored));
    }

    // A file in the way keeps the whole set where its run left it; the file is named. A file gone
    // leaves a set that cannot be put back, which the exit status tells; a later undo tries both
    // again.
    bool skip(const JournalSet& set, const RenameResult& result, const SetPlan& plan)
    {
        const std::string_view key = skipKey(result.status, dryRun_);
        run_.reportRecordedError(key, childPath(plan.folder, plan.oldBase) + " : " + result.obstacle);
        keepSet(plan, ReportOutcome::NotPutBack, words(key, result.obstacle));
        const bool gone = result.status == RenameStatus::NoFiles;
        (gone ? tally_.failed : tally_.skipped).push_back(set.id);
        return dryRun_ || record(undoSetEndRecord(set.id, gone ? UndoState::Failed : UndoState::Skipped));
    }

    // A dry run leaves each folder under its new name, so a set inside one is looked for there:
    // the folder's path is taken through the renames it would have put back, in the run's order.
    std::string whereDryRunLeaves(std::string path) const
    {
        for (auto move = wouldPutBack_.rbegin(); move != wouldPutBack_.rend(); ++move) {
            const auto& [from, to] = *move;
            if (path == from) {
                path = to;
            } else if (path.size() > from.size() && path.compare(0, from.size(), from) == 0 &&
                       path[from.size()] == '/') {
                path = to + path.substr(from.size());
            }
        }
        return path;
    }

    std::string where(std::uint64_t line) const { return journal_.string() + ":" + std::to_string(line); }

    JobRun& run_;
    const std::filesystem::path& journal_;
    JournalContents& contents_;
    const JournalRunFolder& folder_;
    bool dryRun_;
    std::optional<JournalFile> file_;
    UndoTally tally_;
    std::vector<ReportRecord> sets_;
    std::vector<ReportRecord> folders_;
    std::vector<std::pair<std::string, std::string>> wouldPutBack_;  // folder moves a dry run counted
    std::vector<std::string> leftMoved_;  // old paths of folders moved by the run and not put back
};

std::string part(JobRun& run, std::string_view key, size_t count)
{
    return run.text("MessageBox", key) + ":" + std::to_string(count);
}

struct ChosenJournal {
    std::filesystem::path file;
    JournalContents contents;
};

using UnreadableJournal = std::function<void(const std::filesystem::path& journal, const std::string& why)>;

// The latest run of the start folder that moved anything: a later run that found every image
// named already has nothing to put back, and would hide the run the user means.
std::optional<ChosenJournal> latestRunThatMoved(const std::vector<std::filesystem::path>& journals,
                                                const UnreadableJournal& unreadable)
{
    for (auto journal = journals.rbegin(); journal != journals.rend(); ++journal) {
        std::string why;
        std::optional<JournalContents> contents = readJournal(*journal, &why);
        if (!contents) {
            unreadable(*journal, why);
            continue;
        }
        if (contents->movedAnything()) return ChosenJournal{*journal, std::move(*contents)};
    }
    return std::nullopt;
}

// The journal named, or the latest run that moved anything; none (the job stopped, its outcome
// in stopped) when there is none or the one named is no journal of ours.
std::optional<ChosenJournal> chosenJournal(JobRun& run, JobOutcome& stopped)
{
    if (!run.settings().undoJournal.empty()) {
        const std::filesystem::path file = run.programFile(run.settings().undoJournal);
        std::string why;
        std::optional<JournalContents> contents = readJournal(file, &why);
        if (contents) return ChosenJournal{file, std::move(*contents)};
        run.reportError("JOURNAL_UNREADABLE", file.string() + " (" + why + ")");
        stopped = run.stopAtCheck("NO_JOURNAL", MessageIcon::Exclamation);
        return std::nullopt;
    }
    const std::string folder = journalFolder(run.host().startDirectory()).string();
    const std::vector<std::filesystem::path> journals = listJournals(run.host().startDirectory());
    const UnreadableJournal unreadable = [&run](const std::filesystem::path& journal, const std::string& why) {
        run.reportError("JOURNAL_UNREADABLE", journal.string() + " (" + why + ")");
    };
    std::optional<ChosenJournal> chosen = journals.empty() ? std::nullopt : latestRunThatMoved(journals, unreadable);
    if (!chosen)
        stopped = run.stopAtCheck(journals.empty() ? "NO_JOURNAL" : "NO_RUN_TO_UNDO", MessageIcon::Exclamation, folder);
    return chosen;
}

JobOutcome finished(JobRun& run, JobOutcome outcome)
{
    run.host().setControlsEnabled(true);
    return outcome;
}

void reportRefusedLines(JobRun& run, const std::filesystem::path& journal, const JournalContents& contents)
{
    for (const JournalRefusal& refusal : contents.refused)
        run.reportError("JOURNAL_RECORD_REFUSED",
                        journal.string() + ":" + std::to_string(refusal.line) + " (" + refusal.reason + ")");
}

}  // namespace

std::optional<UndoableRun> latestUndoableRun(const StartDirectory& start)
{
    const std::optional<ChosenJournal> chosen =
        latestRunThatMoved(listJournals(start), [](const std::filesystem::path&, const std::string&) {});
    if (!chosen) return std::nullopt;
    const JournalContents& contents = chosen->contents;
    UndoableRun run{chosen->file, contents.started, contents.folder};
    for (const JournalSet& set : contents.sets) run.sets += set.state == JournalSetState::Done;
    for (const JournalFolder& folder : contents.folders) run.folders += folder.state == JournalFolderState::Done;
    run.undoneAlready = contents.undoRuns > 0 && contents.leftToUndo() == 0;
    return run;
}

JobOutcome runUndoJob(const JobSettings& settings, JobState& state)
{
    state.lastRun.reset();
    JobRun run(settings, state);
    if (!run.lockHistory()) return run.stopAtLock();
    // A dry run changes nothing, not even a half-moved set.
    if (!settings.undoDryRun && !recoverJournals(run)) return run.stopAtLock();
    JobOutcome stopped = JobOutcome::StoppedAtCheck;
    std::optional<ChosenJournal> chosen = chosenJournal(run, stopped);
    if (!chosen) return stopped;
    const std::filesystem::path& journal = chosen->file;
    JournalContents* contents = &chosen->contents;
    reportRefusedLines(run, journal, *contents);
    if (contents->undoRuns > 0 ? contents->leftToUndo() == 0 : !contents->movedAnything()) {
        const char* key = contents->undoRuns > 0 ? "ALREADY_UNDONE" : "RUN_MOVED_NOTHING";
        run.host().showMessage(run.text("MessageBox", key) + " : " + journal.string(), MessageIcon::Information);
        return finished(run, run.outcome());
    }
    // Which run is put back is said first: the latest that moved anything may not be the last run.
    // A front end that shows the records asked about that run before it started the undo.
    if (!run.host().showsRecords())
        run.host().showMessage(run.text("MessageBox", settings.undoDryRun ? "UNDO_RUN_DRY" : "UNDO_RUN") + " " +
                                   contents->started + " : " + contents->folder + " (" + journal.string() + ")",
                               MessageIcon::Information);
    std::string why;
    if (!contents->folder.empty() && !run.lockFolder(contents->folder)) return run.stopAtLock();
    const std::optional<JournalRunFolder> folder = JournalRunFolder::open(*contents, why);
    if (!folder) {
        run.reportError("JOURNAL_FOLDER_REFUSED", journal.string() + " : " + why);
        run.host().setControlsEnabled(true);
        return JobOutcome::Failed;
    }

    Undo undo(run, journal, *contents, *folder, settings.undoDryRun);
    const bool whole = undo.runAll();
    const UndoTally& tally = undo.tally();
    const std::string summary = run.text("MessageBox", settings.undoDryRun ? "UNDO_DRY_RUN" : "UNDO_DONE") + "  " +
                                part(run, "UNDO_SETS", tally.sets) + " " + part(run, "UNDO_FOLDERS", tally.folders) +
                                (tally.playlists > 0 ? " " + part(run, "UNDO_PLAYLISTS", tally.playlists) : "") + " " +
                                part(run, "UNDO_SKIPPED_SETS", tally.skippedCount()) + " " +
                                part(run, "UNDO_FAILED_SETS", tally.failedCount());
    run.host().setStatusText(summary);
    if (!run.host().showsRecords()) run.host().showMessage(summary, MessageIcon::Information);
    if (!settings.undoDryRun) state.lastRun = undo.takeRecords();
    if (!whole || tally.failedCount() > 0) return finished(run, JobOutcome::Failed);
    return finished(run, run.outcome());
}

JobOutcome runJournalListJob(const JobSettings& settings, JobState& state)
{
    JobRun run(settings, state);
    // A set a killed run or undo left half done would be listed as neither moved nor put back,
    // and left split until some other command: the listing mends it first, as they all do.
    if (!recoverJournals(run)) return run.stopAtLock();
    const std::vector<std::filesystem::path> journals = listJournals(run.host().startDirectory());
    if (journals.empty()) {
        run.host().showMessage(run.text("MessageBox", "NO_JOURNALS"), MessageIcon::Information);
    }
    for (const std::filesystem::path& journal : journals) {
        std::string why;
        const std::optional<JournalContents> contents = readJournal(journal, &why);
        if (!contents) {
            run.reportError("JOURNAL_UNREADABLE", journal.string() + " (" + why + ")");
            continue;
        }
        std::string line =
            contents->started + "  " + contents->folder + "  " + part(run, "JOURNAL_MOVES", contents->completedMoves());
        if (contents->undoRuns > 0 && contents->leftToUndo() == 0)
            line += "  " + run.text("MessageBox", "JOURNAL_UNDONE");
        line += "  (" + journal.filename().string() + ")";
        run.host().showMessage(line, MessageIcon::Information);
    }
    return finished(run, run.outcome());
}

}  // namespace bq
