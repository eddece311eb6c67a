#include "platform/file_system.h"

#include "platform/unique_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>

namespace bq {
namespace {

constexpr char kSeparator = '/';

enum class EntryKind { Missing, File, Folder };

EntryKind entryKind(std::string_view path)
{
    if (path.empty() || path.find_first_of("*?") != std::string_view::npos) return EntryKind::Missing;
    struct stat status {};
    if (::stat(std::string(path).c_str(), &status) != 0) return EntryKind::Missing;
    return S_ISDIR(status.st_mode) ? EntryKind::Folder : EntryKind::File;
}

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// Whether the folder of `path` (taken from folderFd) lists an entry spelled exactly like its last
// component; a file system blind to case finds a name that no entry spells so.
bool listsExactly(int folderFd, const std::string& path)
{
    const std::string folder = parentFolder(path);
    const std::string_view name = lastComponent(path);
    UniqueFd fd(::openat(folderFd, folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return true;  // unknown: taken, so that nothing is replaced
    const std::unique_ptr<DIR, int (*)(DIR*)> listing(::fdopendir(fd.get()), &::closedir);
    if (!listing) return true;
    fd.release();
    while (const dirent* entry = ::readdir(listing.get())) {
        if (name == entry->d_name) return true;
    }
    return false;
}

// Whether `to` names something other than `from`: nothing is there, or what is there is `from`
// itself, reached by a name that differs only in the case of ASCII letters on a file system blind
// to case. Only ASCII: every such file system folds those alike, while beyond them one may fold
// what this program would not, and its rename would then replace another file. errc::file_exists
// when the name is taken.
std::error_code targetFree(int folderFd, const std::string& from, const std::string& to)
{
    struct stat status {};
    if (::fstatat(folderFd, to.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? std::error_code() : lastError();
    const bool sameFolder = parentFolder(from) == parentFolder(to);
    const bool caseOnly = sameFolder && from != to && equalsIgnoringAsciiCase(lastComponent(from), lastComponent(to));
    if (caseOnly && !listsExactly(folderFd, to)) return {};
    return std::make_error_code(std::errc::file_exists);
}

// A plain rename after that check. Sound against another run of this program, which waits for
// the folder lock the run holds; not against another program making the name in between.
std::error_code renameChecked(int folderFd, const std::string& from, const std::string& to)
{
    if (const std::error_code taken = targetFree(folderFd, from, to)) return taken;
    if (::renameat(folderFd, from.c_str(), folderFd, to.c_str()) != 0) return lastError();
    return {};
}

// What linkat answers on a file system that keeps no hard links: EPERM (exFAT, FAT), EOPNOTSUPP
// or ENOSYS (some FUSE file systems), EINVAL.
bool noLinksHere(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
}

// What renameat2 answers where it cannot refuse an existing target (NFS, FUSE, old kernels).
bool noNoReplaceHere(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

std::error_code moveByLinkAt(int folderFd, const std::string& from, const std::string& to)
{
    struct stat status {};
    if (::fstatat(folderFd, from.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return lastError();
    // No link for folders; a change of case on a file system blind to case meets the file itself.
    if (S_ISDIR(status.st_mode)) return renameChecked(folderFd, from, to);
    if (::linkat(folderFd, from.c_str(), folderFd, to.c_str(), 0) != 0) {
        const int error = errno;
        if (error == EEXIST || noLinksHere(error)) return renameChecked(folderFd, from, to);
        return {error, std::generic_category()};
    }
    if (::unlinkat(folderFd, from.c_str(), 0) != 0) {
        const int error = errno;
        ::unlinkat(folderFd, to.c_str(), 0);
        return {error, std::generic_category()};
    }
    return {};
}

std::error_code moveAt(int folderFd, const std::string& from, const std::string& to)
{
    if (::renameat2(folderFd, from.c_str(), folderFd, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    const int error = errno;
    // A new name that differs only in case finds the entry itself on a file system blind to case,
    // and the kernel refuses it before the file system is asked.
    if (error == EEXIST) return renameChecked(folderFd, from, to);
    if (!noNoReplaceHere(error)) return {error, std::generic_category()};
    return moveByLinkAt(folderFd, from, to);
}

}  // namespace

std::error_code moveNoReplaceByLink(const std::filesystem::path& from, const std::filesystem::path& to)
{
    return moveByLinkAt(AT_FDCWD, from.string(), to.string());
}

std::error_code moveNoReplaceByCheck(const std::filesystem::path& from, const std::filesystem::path& to)
{
    return renameChecked(AT_FDCWD, from.string(), to.string());
}

bool fileExists(std::string_view path)
{
    return entryKind(path) == EntryKind::File;
}

bool folderExists(std::string_view path)
{
    return entryKind(path) == EntryKind::Folder;
}

std::error_code moveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to)
{
    return moveAt(AT_FDCWD, from.string(), to.string());
}

std::error_code moveNoReplaceAt(int folderFd, const std::string& from, const std::string& to)
{
    return moveAt(folderFd, from, to);
}

bool nameTakenFrom(int folderFd, const std::string& from, const std::string& to)
{
    return static_cast<bool>(targetFree(folderFd, from, to));
}

bool setFileTimes(const std::filesystem::path& path, std::int64_t secondsSinceEpoch)
{
    return setFileTimesAt(AT_FDCWD, path.string(), secondsSinceEpoch);
}

bool setFileTimesAt(int folderFd, const std::string& name, std::int64_t secondsSinceEpoch)
{
    const timespec time{static_cast<time_t>(secondsSinceEpoch), 0};
    const timespec times[2] = {time, time};
    return ::utimensat(folderFd, name.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<FileTimes> fileTimesAt(int folderFd, const std::string& name)
{
    struct stat status {};
    if (::fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    constexpr std::int64_t kNsPerSecond = 1'000'000'000;
    return FileTimes{status.st_atim.tv_sec * kNsPerSecond + status.st_atim.tv_nsec,
                     status.st_mtim.tv_sec * kNsPerSecond + status.st_mtim.tv_nsec};
}

std::optional<FileStamp> fileStampAt(int folderFd, const std::string& name)
{
    struct stat status {};
    if (::fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    constexpr std::int64_t kNsPerSecond = 1'000'000'000;
    return FileStamp{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                     static_cast<std::uint64_t>(status.st_size),
                     status.st_mtim.tv_sec * kNsPerSecond + status.st_mtim.tv_nsec};
}

bool restoreFileTimes(const std::filesystem::path& path, const FileTimes& times)
{
    return restoreFileTimesAt(AT_FDCWD, path.string(), times);
}

bool restoreFileTimesAt(int folderFd, const std::string& name, const FileTimes& times)
{
    constexpr std::int64_t kNsPerSecond = 1'000'000'000;
    const auto asTimespec = [](std::int64_t ns) {
        return timespec{static_cast<time_t>(ns / kNsPerSecond), static_cast<long>(ns % kNsPerSecond)};
    };
    const timespec both[2] = {asTimespec(times.accessNs), asTimespec(times.modifyNs)};
    return ::utimensat(folderFd, name.c_str(), both, AT_SYMLINK_NOFOLLOW) == 0;
}

std::string parentFolder(std::string_view path)
{
    const size_t separator = path.rfind(kSeparator);
    if (separator == std::string_view::npos) return {};
    if (separator == 0) return std::string(1, kSeparator);
    return std::string(path.substr(0, separator));
}

std::string childPath(std::string_view folder, std::string_view name)
{
    std::string path(folder);
    if (path.empty() || path.back() != kSeparator) path += kSeparator;
    return path + std::string(name);
}

std::string_view lastComponent(std::string_view path)
{
    const size_t separator = path.rfind(kSeparator);
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

}  // namespace bq
