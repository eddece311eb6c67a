/*
 * Clears leftover archive folders under a root. A folder must pass three tests before it is
 * emptied and removed: its name, its ownership by the effective user, and an owner file whose
 * process is gone. Entries are opened and unlinked relative to open descriptors rather than by
 * full path.
 */
#include "ident/stale_archive_folders.h"

#include "ident/archive_bridge.h"
#include "platform/unique_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <memory>
#include <optional>
#include <string>

namespace bq {
namespace {

constexpr std::string_view kPrefix = "Barrowquint-";

// closedir also closes the descriptor beneath the listing, which is why listingOf gives it a
// duplicate.
struct DirCloser {
    void operator()(DIR* listing) const { ::closedir(listing); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// A listing of its own descriptor, so that the caller's stays open and unmoved.
DirHandle listingOf(int folderFd)
{
    const int copy = ::dup(folderFd);
    if (copy < 0) return nullptr;
    DIR* listing = ::fdopendir(copy);
    // fdopendir takes the copy over only on success; after a failure it is still ours to close.
    if (!listing) ::close(copy);
    return DirHandle(listing);
}

bool isDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

std::optional<pid_t> ownerOf(int folderFd)
{
    UniqueFd file(::openat(folderFd, std::string(kOwnerFileName).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file) return std::nullopt;
    char text[32];
    const ssize_t got = ::read(file.get(), text, sizeof text);
    if (got <= 0) return std::nullopt;
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(text, text + got, pid);
    // "123" and "123\n" give 123; "12x", "0" and "-5" give none. Zero and negative numbers must
    // not get through, since kill takes them for process groups.
    if (error != std::errc() || pid <= 0 || (end != text + got && *end != '\n')) return std::nullopt;
    return pid;
}

bool processIsGone(pid_t pid)
{
    // Signal 0 delivers nothing and only tests for the process. A failure with EPERM means it
    // exists under another user, so only ESRCH counts as gone.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

}  // namespace

void removeFolderContents(int folderFd, std::string_view kept)
{
    DirHandle listing = listingOf(folderFd);
    if (!listing) return;
    while (const dirent* entry = ::readdir(listing.get())) {
        if (isDotOrDotDot(entry->d_name) || entry->d_name == kept) continue;
        // Fails for a plain file or a link, which then goes to the plain unlink below.
        UniqueFd inner(::openat(folderFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (inner) {
            // kept is not passed down: it spares an entry of the outermost folder only.
            removeFolderContents(inner.get());
            ::unlinkat(folderFd, entry->d_name, AT_REMOVEDIR);
        } else {
            ::unlinkat(folderFd, entry->d_name, 0);
        }
    }
}

bool isArchiveFolderName(std::string_view name)
{
    if (name.size() != kPrefix.size() + 6 || !name.starts_with(kPrefix)) return false;
    for (const char c : name.substr(kPrefix.size())) {
        // The cast matters because isalnum is undefined for a negative char.
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

void removeStaleArchiveFolders(const std::filesystem::path& root)
{
    UniqueFd rootFd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!rootFd) return;
    DirHandle listing = listingOf(rootFd.get());
    if (!listing) return;
    while (const dirent* entry = ::readdir(listing.get())) {
        if (!isArchiveFolderName(entry->d_name)) continue;
        UniqueFd folder(::openat(rootFd.get(), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat status {};
        // Asked of the open descriptor, so the folder checked is the one emptied.
        if (!folder || ::fstat(folder.get(), &status) != 0 || status.st_uid != ::geteuid()) continue;
        const std::optional<pid_t> owner = ownerOf(folder.get());
        if (!owner || !processIsGone(*owner)) continue;
        removeFolderContents(folder.get());
        // Fails, harmlessly, when something else stands under the name by now.
        ::unlinkat(rootFd.get(), entry->d_name, AT_REMOVEDIR);
    }
}

}  // namespace bq
