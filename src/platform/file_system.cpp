#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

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

}  // namespace

std::error_code moveNoReplaceByLink(const std::filesystem::path& fromPath, const std::filesystem::path& toPath)
{
    const char* from = fromPath.c_str();
    const char* to = toPath.c_str();
    struct stat status {};
    if (::lstat(from, &status) != 0) return {errno, std::generic_category()};
    if (S_ISDIR(status.st_mode)) {
        // No atomic form exists for folders here; check, then rename.
        if (::lstat(to, &status) == 0) return std::make_error_code(std::errc::file_exists);
        if (::rename(from, to) != 0) return {errno, std::generic_category()};
        return {};
    }
    if (::link(from, to) != 0) return {errno, std::generic_category()};
    if (::unlink(from) != 0) {
        const int error = errno;
        ::unlink(to);
        return {error, std::generic_category()};
    }
    return {};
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
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    const int error = errno;
    if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) return moveNoReplaceByLink(from, to);
    return {error, std::generic_category()};
}

std::error_code moveNoReplaceAt(int folderFd, const std::string& from, const std::string& to)
{
    if (::renameat2(folderFd, from.c_str(), folderFd, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    const int error = errno;
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) return {error, std::generic_category()};
    if (folderFd == AT_FDCWD) return moveNoReplaceByLink(from, to);
    // The fallback works on paths; the descriptor names the folder through /proc.
    const std::filesystem::path folder = "/proc/self/fd/" + std::to_string(folderFd);
    return moveNoReplaceByLink(folder / from, folder / to);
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
