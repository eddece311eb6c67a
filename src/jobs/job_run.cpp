/*
 * Carries the steps that jobs have in common, from the checks before any work to the progress of
 * the loop. Construction resets the shared state and turns the controls off; the two stop
 * functions turn them on again. Each lock request ends up in take(), which repeats a busy attempt,
 * and then in settle(), which turns the last result into true or a reported error. Two flags carry
 * results onward: lockInUse_ tells stopAtLock() which ending fits, and failed_ decides outcome().
 */
#include "jobs/job_run.h"

#include "database/owned_lists.h"
#include "ident/set_renaming.h"
#include "jobs/candidate_list.h"
#include "jobs/program_files.h"
#include "platform/start_directory.h"
#include "profile/file_headers.h"

#include <chrono>
#include <cstdint>
#include <set>
#include <system_error>
#include <thread>

namespace bq {
namespace {

// Every name the program writes or reads in its start folder.
std::set<std::string> programFileNames(const StartDirectory& start)
{
    std::set<std::string> names{std::string(kLogFileName),
                                std::string(kBatchFileName),
                                std::string(kSettingsFileName),
                                "log",
                                "preset",
                                "language"};
    // Only the file names are kept, because hideNames() gets the folder as an argument of its own.
    for (const MachineInfo& machine : machineTable()) {
        names.insert(ownedListPath(start, machine.code).filename().string());
        names.insert(missingListPath(start, machine.code).filename().string());
    }
    return names;
}

// How often a waiting run tries the lock again; it also looks for Ctrl-C in between.
constexpr std::chrono::milliseconds kLockRetry{50};

// The locked path and, when known, the process holding it, for the messages.
std::string lockSubject(const FolderLock& lock)
{
    // The holder can be unknown, and then the path stands alone; with process 4711 holding it the
    // text ends in " (pid 4711)".
    const std::optional<pid_t> holder = lock.holder();
    return lock.path().string() + (holder ? " (pid " + std::to_string(*holder) + ")" : std::string());
}

}  // namespace

JobRun::JobRun(const JobSettings& settings, JobState& state)
    : settings_(settings), state_(state), host_(*settings.owner)
{
    // An aborted run leaves the flag set, and without this reset the next run would see an abort
    // nobody asked for.
    state_.abortRequested = false;
    state_.settings = settings;
    host_.setProgress(0);
    host_.setControlsEnabled(false);
    // The same index later serves listCandidates() and every reader's context, so the names are
    // hidden before either uses it.
    folders_.hideNames(host_.startDirectory().path(), programFileNames(host_.startDirectory()));
}

JobOutcome JobRun::stopAtCheck(std::string_view key, MessageIcon icon, std::string_view lookedFor)
{
    if (!lookedFor.empty()) reportError("NOT_FOUND", lookedFor);
    host_.showMessage(text("MessageBox", key), icon);
    host_.setControlsEnabled(true);
    return JobOutcome::StoppedAtCheck;
}

bool JobRun::lockHistory()
{
    // A second call succeeds without taking another lock on the same file.
    if (historyLocked_) return true;
    const std::filesystem::path file = programFile(kLockFileName);
    std::error_code error;
    // A folder that exists already is no error to create_directories, so only a real failure gets
    // past the next check.
    std::filesystem::create_directories(file.parent_path(), error);
    // The lock file cannot be made without its folder, and the folder says why.
    if (error) return refuseLock("LOCK_FAILED", file.string() + " (" + error.message() + ")");
    historyLocked_ = takeFile(FolderLock::onFile(file, true));
    return historyLocked_;
}

bool JobRun::lockImageFolder()
{
    return lockFolder(folder());
}

bool JobRun::lockFolder(const std::string& folder)
{
    // Braces evaluate their members from left to right, so blocker() is asked after the try it
    // describes.
    return take([this, &folder] { return LockTry{folderLocks_.tryLock(folder), folderLocks_.blocker()}; });
}

bool JobRun::lockDatabase()
{
    return takeFile(FolderLock::onFile(database(), false));
}

JobOutcome JobRun::stopAtLock()
{
    if (lockInUse_) return stopAtCheck("FOLDER_IN_USE", MessageIcon::Exclamation);
    host_.showMessage(text("MessageBox", "LOCK_FAILED"), MessageIcon::Exclamation);
    host_.setControlsEnabled(true);
    return JobOutcome::Failed;
}

bool JobRun::takeFile(FolderLock lock)
{
    // The lock is stored before it is tried, since it has to live as long as the run. The
    // reference to it serves within this call alone: a later push_back may move the elements.
    locks_.push_back(std::move(lock));
    FolderLock& taken = locks_.back();
    return take([&taken] { return LockTry{taken.tryLock(), &taken}; });
}

bool JobRun::take(const std::function<LockTry()>& attempt)
{
    LockTry tried = attempt();
    if (tried.result == LockResult::Busy) {
        const std::string subject = lockSubject(*tried.stoppedAt);
        // Stays set on both ways out that give up, so that stopAtLock() ends as a check that
        // stopped the job; it is cleared once the lock is no longer busy.
        lockInUse_ = true;
        if (!settings_.waitForLocks) {
            reportError("IN_USE", subject);
            return false;
        }
        reportNotice("WAITING_FOR_RUN", subject);
        while ((tried = attempt()).result == LockResult::Busy) {
            // Looked at after each busy try, so that an abort ends the wait within about one
            // pause. The subject is still that of the first try, even if the holder has changed
            // since.
            if (abortRequested()) {
                reportError("IN_USE", subject);
                return false;
            }
            std::this_thread::sleep_for(kLockRetry);
        }
        lockInUse_ = false;
    }
    // A wait can also end because the lock has become impossible to take, so the last result is
    // judged here in either case.
    return settle(tried);
}

bool JobRun::settle(const LockTry& tried)
{
    if (tried.result != LockResult::NotRegular && tried.result != LockResult::Failed) {
        return true;  // taken, or nothing there to guard yet
    }
    const std::string path = tried.stoppedAt ? tried.stoppedAt->path().string() : std::string();
    if (tried.result == LockResult::NotRegular) return refuseLock("LOCK_NOT_A_FILE", path);
    // The number is read as an errno value, for which generic_category() has the text.
    const int error = tried.stoppedAt ? tried.stoppedAt->error() : 0;
    return refuseLock("LOCK_FAILED", path + " (" + std::generic_category().message(error) + ")");
}

bool JobRun::refuseLock(std::string_view key, std::string_view subject)
{
    // Clears what an earlier busy lock may have left, so that stopAtLock() returns Failed and does
    // not blame another run.
    lockInUse_ = false;
    reportError(key, subject);
    return false;
}

bool JobRun::checkWritable(const std::filesystem::path& file, WriteWay way)
{
    // The qualifier is needed: within the class the bare name means this method, which would call
    // itself without end.
    switch (bq::checkWritable(file, way)) {
        case WriteCheck::Writable:
            return true;
        case WriteCheck::FolderMissing:
            reportError("WRITE_FOLDER_MISSING", file.string());
            return false;
        case WriteCheck::FolderNotWritable:
            reportError("WRITE_FOLDER_READ_ONLY", file.string());
            return false;
        case WriteCheck::NotRegular:
            reportError("WRITE_NOT_A_FILE", file.string());
            return false;
        case WriteCheck::FileNotWritable:
            break;
    }
    reportError("WRITE_READ_ONLY", file.string());
    return false;
}

size_t JobRun::listCandidates()
{
    host_.setStatusText(text("State", "FILE_ENUMERATION"));
    const MachineInfo* machine = machineInfo(settings_.machine());
    const SheetKinds followed = machine ? followedSheets(machine->renameKind) : SheetKinds{};
    candidates_ =
        bq::listCandidates(folder(), settings_.checked(CheckSlot::SearchSubfolders), followed, folders_, sheets_);
    // The paths keep the order of candidates_, so one index serves both lists, and advance() takes
    // the size of this one as its total.
    state_.files.clear();
    state_.files.reserve(candidates_.size());
    for (const ImageSet& set : candidates_) state_.files.push_back(set.basePath());
    return candidates_.size();
}

ImageContext JobRun::imageContext(bool useCrc)
{
    // The context points to this run's folder index and its callback captures this, so it must not
    // outlive the run.
    ImageContext context;
    context.daemonToolsPath = settings_.virtualDriveProgram();
    context.daemonDrive = settings_.virtualDrive();
    context.includeArchives = settings_.checked(CheckSlot::IncludeArchives);
    context.useCrc = useCrc;
    // The callback is given the caption first, while the host takes it last.
    context.showMessage = [this](std::string_view caption, std::string_view message) {
        host_.showMessage(message, MessageIcon::Information, caption);
    };
    context.archiveLowSpaceText = text("MessageBox", "ARCHIVE_LOW_SPACE");
    context.abortRequested = &state_.abortRequested;
    context.folders = &folders_;
    return context;
}

void JobRun::advance()
{
    // Needs at least one listed candidate, as their number is the divisor. Multiplying comes
    // before dividing, else the quotient would stay 0 until the end: 3 of 8 done gives 3 * 65536 /
    // 8 = 24576.
    ++processed_;
    const auto total = static_cast<std::uint64_t>(state_.files.size());
    host_.setProgress(static_cast<int>(processed_ * JobHost::kProgressRange / total));
}

void JobRun::reportNotWritten(const std::filesystem::path& file)
{
    // Nothing else sets this flag, so an error told through reportError() alone leaves the outcome
    // at Completed.
    failed_ = true;
    reportError("CANNOT_WRITE", file.string());
}

void JobRun::reportError(std::string_view key, std::string_view subject)
{
    host_.report(ReportLevel::Error, text("Report", key) + " : " + std::string(subject));
}

void JobRun::reportRecordedError(std::string_view key, std::string_view subject)
{
    if (host_.showsRecords()) return reportDetail(key, subject);
    reportError(key, subject);
}

void JobRun::reportNotice(std::string_view key, std::string_view subject)
{
    host_.report(ReportLevel::Notice, text("Report", key) + " : " + std::string(subject));
}

void JobRun::reportLongLine(ReportLevel level, std::string_view key, const std::filesystem::path& file,
                            std::uint64_t lineNumber)
{
    std::string message = text("Report", key);
    // Replaced by hand, since the text comes from a language file and must not act as a format
    // string. The first %d alone is filled in, and a text without one stays as it is.
    if (const size_t at = message.find("%d"); at != std::string::npos) {
        message.replace(at, 2, std::to_string(lineNumber));
    }
    host_.report(level, message + " : " + file.string());
}

void JobRun::reportDetail(std::string_view key, std::string_view subject)
{
    if (!host_.wantsDetails()) return;
    host_.report(ReportLevel::Detail, text("Report", key) + " : " + std::string(subject));
}

std::filesystem::path JobRun::programFile(std::string_view name) const
{
    return host_.startDirectory().resolve(std::filesystem::path(name));
}

std::string JobRun::folder() const
{
    return absoluteFolder(programFile(settings_.text(TextSlot::Folder)).string());
}

std::string JobRun::database() const
{
    const std::string& text = settings_.text(TextSlot::Database);
    // An empty setting stays empty instead of being resolved, so that a caller can still tell that
    // no database was given.
    return text.empty() ? text : programFile(text).string();
}

}  // namespace bq
