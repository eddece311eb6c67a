/*
 * Gives each multi-disc folder of the plan its playlist, or reports why it gets none.
 * writePlaylists passes over folders with an unnamed disc and hands the others to PlaylistPass.
 * There the order is fixed: planning problems, opening the folder, a look at what stands under the
 * name, the journal's begin, the creation, the journal's end. The look and the creation go through
 * one open folder descriptor, so both mean the same folder.
 */
#include "jobs/playlist_pass.h"

#include "jobs/job_run.h"
#include "jobs/run_journal.h"
#include "naming/disc_playlist.h"
#include "platform/file_system.h"
#include "platform/text_file.h"
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace bq {
namespace {

// What stands under the playlist's name.
enum class Existing { None, Same, Other };

Existing existingAt(int folderFd, const DiscPlaylist& playlist)
{
    struct stat status {};
    // A link is examined itself, not its target, so even a dangling one counts as standing there.
    // ENOENT alone means the name is free; after another error the answer is Other, and nothing is
    // written.
    if (::fstatat(folderFd, playlist.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? Existing::None : Existing::Other;
    const std::optional<std::string> bytes = readFileBytesAt(folderFd, playlist.name, playlist.text.size());
    return bytes && *bytes == playlist.text ? Existing::Same : Existing::Other;
}

// Makes the file, which must not exist yet; a file cut short by a failed write is removed.
std::error_code createPlaylist(int folderFd, const DiscPlaylist& playlist)
{
    // O_EXCL makes check and creation one step: a file that turned up after existingAt looked
    // gives EEXIST here and keeps its content.
    const UniqueFd fd(
        ::openat(folderFd, playlist.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!fd) return {errno, std::generic_category()};
    if (writeAll(fd.get(), playlist.text.data(), playlist.text.size()) && ::fsync(fd.get()) == 0) return {};
    // Taken before unlinkat, which may change errno.
    const std::error_code error(errno, std::generic_category());
    ::unlinkat(folderFd, playlist.name.c_str(), 0);
    // An error of value 0 would read as success to the caller, so it becomes io_error.
    return error ? error : std::make_error_code(std::errc::io_error);
}

class PlaylistPass {
public:
    PlaylistPass(JobRun& run, RunJournal* journal) : run_(run), journal_(journal) {}

    void write(const PlannedPlaylist& planned)
    {
        const DiscPlaylist& playlist = planned.playlist;
        const std::string path = childPath(playlist.folder, playlist.name);
        if (planned.problem == PlaylistProblem::NotOneGame) return run_.reportNotice("M3U_NOT_ONE_GAME", path);
        if (planned.problem == PlaylistProblem::NoDiscFile) return run_.reportNotice("M3U_NO_DISC_FILE", path);
        const UniqueFd folder(::open(playlist.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder) return notWritten(path, {errno, std::generic_category()});
        // A preview meets the names as the run's moves would leave them.
        const bool held = journal_ ? true : run_.folders().holds(playlist.folder, playlist.name);
        // In a preview, a name the planned moves would leave free counts as None without a look at
        // the disk.
        const Existing existing = held ? existingAt(folder.get(), playlist) : Existing::None;
        if (existing == Existing::Same) return run_.reportDetail("M3U_UNCHANGED", path);
        if (existing == Existing::Other) return run_.reportError("M3U_EXISTS", path);
        if (!journal_)
            return run_.host().report(ReportLevel::Preview, run_.text("Report", "M3U_WOULD_WRITE") + " : " + path);
        // The preview has returned by now, so journal_ is not null. If the begin cannot be noted,
        // no file is made.
        if (!journal_->playlistBegins(playlist)) return notWritten(path, std::make_error_code(std::errc::io_error));
        const std::error_code error = createPlaylist(folder.get(), playlist);
        journal_->playlistEnds(error);
        if (error == std::errc::file_exists) return run_.reportError("M3U_EXISTS", path);
        if (error) return notWritten(path, error);
        run_.reportDetail("M3U_WRITTEN", path);
    }

private:
    void notWritten(const std::string& path, std::error_code error)
    {
        run_.reportError("M3U_NOT_WRITTEN", path + " (" + error.message() + ")");
    }

    JobRun& run_;
    // Null marks a preview.
    RunJournal* journal_;
};

}  // namespace

void writePlaylists(JobRun& run, const FolderRenamePlan& plan, const std::set<std::string>& unnamedDiscFolders,
                    RunJournal* journal)
{
    PlaylistPass pass(run, journal);
    for (const MultiDiscFolder& folder : multiDiscFolders(plan)) {
        if (unnamedDiscFolders.contains(folder.folder)) {
            run.reportNotice("M3U_DISC_NOT_NAMED", childPath(folder.folder, folder.title + ".m3u"));
            continue;
        }
        pass.write(playlistOf(folder));
    }
}

}  // namespace bq
