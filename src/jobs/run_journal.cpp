#include "jobs/run_journal.h"

#include "jobs/job_run.h"
#include "platform/unique_fd.h"

#include <fcntl.h>

namespace bq {
namespace {

// The image folder as it is now, so that a journal read back later acts only if its path still
// names this folder.
std::optional<FolderIdentity> identityOf(const std::string& folder)
{
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return fd ? folderIdentityOf(fd.get()) : std::nullopt;
}

// The folder a folder rename moves, as it is before, so that undo moves back only that folder.
std::optional<FolderIdentity> movedFolderIdentity(const std::string& folder)
{
    const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return fd ? folderIdentityOf(fd.get()) : std::nullopt;
}

}  // namespace

RunJournal::RunJournal(JobRun& run, std::string_view machineCode)
    : run_(run), file_(JournalFile::create(journalFolder(run.host().startDirectory())))
{
    if (!file_) {
        failed_ = true;
        run_.reportNotWritten(journalFolder(run.host().startDirectory()));
        return;
    }
    write(runRecord(run.folder(), identityOf(run.folder()), std::string(machineCode)));
    setRecorder_.begins = [this](const SetPlan& plan) {
        line_.clear();
        writeSetBeginRecord(line_, ++setId_, plan, plan.extras);
        line_ += '\n';
        return writeLine();
    };
    // A set that ends done says so by the next line the journal gets; only one put back needs a
    // line of its own.
    setRecorder_.ends = [this](const SetPlan&, SetEnd end) {
        if (end == SetEnd::Undone) write(setEndRecord(setId_, end));
    };
    folderRecorder_.before = [this](const FolderRenameEntry& entry) {
        return write(folderRecord(++folderId_, entry.oldFolder, entry.newFolder, movedFolderIdentity(entry.oldFolder)));
    };
    folderRecorder_.after = [this](const FolderRenameEntry&, std::error_code error) {
        write(folderOutcomeRecord(folderId_, error));
    };
}

RunJournal::~RunJournal()
{
    if (!file_) return;
    write(runEndRecord());
    if (!failed_ && !file_->sync()) run_.reportNotWritten(file_->path());
}

bool RunJournal::playlistBegins(const DiscPlaylist& playlist)
{
    return write(playlistRecord(++playlistId_, playlist.folder, playlist.name, playlist.text));
}

void RunJournal::playlistEnds(std::error_code error)
{
    write(playlistOutcomeRecord(playlistId_, error));
}

bool RunJournal::write(const JsonValue& record)
{
    if (failed_) return false;
    if (file_->append(record)) return true;
    failed_ = true;
    run_.reportNotWritten(file_->path());
    return false;
}

bool RunJournal::writeLine()
{
    // The memory of a line holding large sheets is not kept for the sets after it.
    constexpr size_t kKeptLineCapacity = 64 * 1024;
    if (failed_) return false;
    const bool written = file_->appendLine(line_);
    if (line_.capacity() > kKeptLineCapacity) std::string().swap(line_);
    if (written) return true;
    failed_ = true;
    run_.reportNotWritten(file_->path());
    return false;
}

}  // namespace bq
