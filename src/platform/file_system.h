#pragma once

// File-system operations on UTF-8 paths. None of them throws; failures come back as results.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace bq {

// True when the path names an existing file (not a folder). A path holding "*" or "?" is a
// pattern, never a name, and is never found.
bool fileExists(std::string_view path);
// The same for an existing folder.
bool folderExists(std::string_view path);

// Moves a file or folder; an existing target is never replaced: the move then fails with
// errc::file_exists and both sides stay as they were. Where the file system has no rename that
// refuses a target (renameat2 RENAME_NOREPLACE), a file moves by link and unlink; where it has no
// links either (exFAT, FAT), and for folders, by a rename after a check that the name is free
// (see moveNoReplaceByCheck).
std::error_code moveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// The same for two names in one folder, given by its descriptor (or AT_FDCWD and paths).
std::error_code moveNoReplaceAt(int folderFd, const std::string& from, const std::string& to);

// The fallbacks of moveNoReplace on their own. By link: a hard link refuses an existing name;
// folders, and files where links are refused, go by check.
std::error_code moveNoReplaceByLink(const std::filesystem::path& from, const std::filesystem::path& to);
// By check: the target name is looked up, then the entry renamed. That holds against another run
// of this program, which takes the folder's lock first, but not against another program making
// the name between the check and the rename. A name that differs from the old one only in the
// case of ASCII letters, on a file system blind to case, finds the entry itself and is free.
std::error_code moveNoReplaceByCheck(const std::filesystem::path& from, const std::filesystem::path& to);

// Whether moving `from` to `to` in one folder (by descriptor, or AT_FDCWD and paths) would meet
// another entry: the name is there and is not `from` itself met by a change of case.
bool nameTakenFrom(int folderFd, const std::string& from, const std::string& to);

// Sets access and modification times to the given seconds since 1970 (UTC) on the named entry
// itself: a symbolic link gets the times, never the file it points to, which may lie outside
// the folder the job works in.
bool setFileTimes(const std::filesystem::path& path, std::int64_t secondsSinceEpoch);

// The same for a name in one folder, given by its descriptor (or AT_FDCWD and a path).
bool setFileTimesAt(int folderFd, const std::string& name, std::int64_t secondsSinceEpoch);

// A file's access and modification times to the nanosecond, as a journal keeps them to put back.
struct FileTimes {
    std::int64_t accessNs = 0;
    std::int64_t modifyNs = 0;
};

// What tells one file from another and from itself changed: a file moved by name keeps all
// four; one replaced or written to does not.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifyNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the named entry itself (a link's own); none when it cannot be read.
std::optional<FileStamp> fileStampAt(int folderFd, const std::string& name);

// The times of the named entry itself (a link's own times); none when it cannot be read.
std::optional<FileTimes> fileTimesAt(int folderFd, const std::string& name);
// Puts the times back on the named entry itself; false when they cannot be set.
bool restoreFileTimes(const std::filesystem::path& path, const FileTimes& times);
bool restoreFileTimesAt(int folderFd, const std::string& name, const FileTimes& times);

// The part of the path before its last separator; a path whose only separator is the first
// character is the root's child, whose parent is the root. Empty when there is no separator.
std::string parentFolder(std::string_view path);

// The folder and the name joined by one separator ("/" + name for the root).
std::string childPath(std::string_view folder, std::string_view name);

// The part of the path after its last separator (the whole path when it has none).
std::string_view lastComponent(std::string_view path);

}  // namespace bq
