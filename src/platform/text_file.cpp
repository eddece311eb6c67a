#include "platform/text_file.h"

#include "platform/line_reader.h"
#include "platform/regular_file.h"
#include "platform/text_codec.h"
#include "platform/text_file_replace.h"
#include "platform/unique_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>

namespace bq {
namespace {

std::string encodeLines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines) {
        out += utf8ToCp932(line);
        out += "\r\n";
    }
    return out;
}

// The file a replace takes the place of: whether its name is taken (by anything, a link too),
// and the mode the new file gets: a regular file's own, else the usual one of a new file.
struct ReplacedFile {
    bool exists = false;
    mode_t mode = 0;
    bool special = false;  // a FIFO, socket or device
};

ReplacedFile replacedFileOf(int folderFd, const std::string& name)
{
    struct stat status {};
    const bool exists = ::fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && S_ISREG(status.st_mode)) return {true, static_cast<mode_t>(status.st_mode & 07777), false};
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // A link is replaced itself, but not one to a device or FIFO: "/dev/stdout" is nobody's file.
    struct stat target {};
    const bool leadsToSpecial = exists && S_ISLNK(status.st_mode) &&
                                ::fstatat(folderFd, name.c_str(), &target, 0) == 0 && !S_ISREG(target.st_mode) &&
                                !S_ISDIR(target.st_mode);
    const bool special = leadsToSpecial || (exists && !S_ISLNK(status.st_mode) && !S_ISDIR(status.st_mode));
    return {exists, static_cast<mode_t>(0666 & ~mask), special};
}

std::filesystem::path folderOf(const std::filesystem::path& file)
{
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

// A temporary's name: "." NAME ".barrowquint-" PID "-" XXXXXX ".tmp". The program's name and the
// writer's process id make it one that no user file bears, and tell whether its writer still runs.
constexpr std::string_view kTemporaryTag = ".barrowquint-";
constexpr std::string_view kTemporaryEnd = ".tmp";
constexpr size_t kRandomPart = 6;
constexpr size_t kPidDigits = 10;  // the most a positive pid_t takes

// NAME as its temporaries bear it: whole, or cut so that the longest temporary name of it stays
// within NAME_MAX. The cut falls before a UTF-8 character, never inside one.
std::string_view nameInTemporary(std::string_view name)
{
    constexpr size_t room = NAME_MAX - 1 - kTemporaryTag.size() - kPidDigits - 1 - kRandomPart - kTemporaryEnd.size();
    if (name.size() <= room) return name;
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return name.substr(0, cut);
}

// What every temporary of NAME begins with, up to the process id.
std::string temporaryPrefix(std::string_view name)
{
    std::string prefix = ".";
    prefix += nameInTemporary(name);
    prefix += kTemporaryTag;
    return prefix;
}

bool isLetterOrDigit(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The process that made the temporary of this name, none when the name is not exactly one of a
// temporary beginning with the prefix (a process id as we write it: decimal, no leading zero).
std::optional<pid_t> temporaryWriter(std::string_view entry, std::string_view prefix)
{
    if (entry.size() <= prefix.size() || entry.substr(0, prefix.size()) != prefix) return std::nullopt;
    std::string_view rest = entry.substr(prefix.size());
    size_t digits = 0;
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
    if (digits == 0 || digits > kPidDigits || rest[0] == '0') return std::nullopt;
    std::int64_t pid = 0;
    for (const char c : rest.substr(0, digits)) pid = pid * 10 + (c - '0');
    if (pid > std::numeric_limits<pid_t>::max()) return std::nullopt;
    rest.remove_prefix(digits);
    if (rest.size() != 1 + kRandomPart + kTemporaryEnd.size() || rest[0] != '-' ||
        rest.substr(1 + kRandomPart) != kTemporaryEnd)
        return std::nullopt;
    for (const char c : rest.substr(1, kRandomPart)) {
        if (!isLetterOrDigit(c)) return std::nullopt;
    }
    return static_cast<pid_t>(pid);
}

// The process that made a temporary of any file, none when the entry bears no temporary's name:
// the prefix is found from the end, as the name a temporary is made for may hold anything.
std::optional<pid_t> temporaryWriterOfAny(std::string_view entry)
{
    const size_t suffix = 1 + kRandomPart + kTemporaryEnd.size();
    for (size_t digits = 1; digits <= kPidDigits; ++digits) {
        if (entry.size() < 2 + kTemporaryTag.size() + digits + suffix) break;
        const size_t prefixEnd = entry.size() - suffix - digits;
        if (entry.front() != '.' ||
            entry.substr(prefixEnd - kTemporaryTag.size(), kTemporaryTag.size()) != kTemporaryTag)
            continue;
        return temporaryWriter(entry, entry.substr(0, prefixEnd));
    }
    return std::nullopt;
}

// Removes the entry, a temporary of the process `writer`, when it is a stray: a regular file
// whose writer is gone. Only a writer known to be gone leaves a stray: one that runs (this
// process, another copy of the program) is still writing, and EPERM means it runs under another
// user.
bool removeIfStray(int folderFd, const char* entry, pid_t writer)
{
    struct stat status {};
    if (::fstatat(folderFd, entry, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) return false;
    if (::kill(writer, 0) == 0 || errno != ESRCH) return false;
    return ::unlinkat(folderFd, entry, 0) == 0;
}

// A fresh name for a temporary of this process, from the prefix of temporaryPrefix.
std::string newTemporaryName(const std::string& prefix, std::random_device& random)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = prefix + std::to_string(::getpid()) + "-";
    for (size_t i = 0; i < kRandomPart; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    name += kTemporaryEnd;
    return name;
}

constexpr int kNameAttempts = 100;

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

bool appendWhole(int fd, std::string_view bytes)
{
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t done = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) break;
        written += static_cast<size_t>(done);
    }
    if (written == bytes.size()) return true;
    // Only a failed write pays for finding the size: what got through of it is cut back off the
    // end (appends are serialised by the run's locks). Errors of the cut-back change nothing.
    struct stat after {};
    if (written > 0 && ::fstat(fd, &after) == 0 && after.st_size >= static_cast<off_t>(written)) {
        [[maybe_unused]] const int ignored = ::ftruncate(fd, after.st_size - static_cast<off_t>(written));
    }
    return false;
}

void removeStrayTemporaries(const std::filesystem::path& file)
{
    const UniqueFd folder(::open(folderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) removeStrayTemporaries(folder.get(), file.filename().string());
}

void removeStrayTemporaries(int folderFd, const std::string& name)
{
    if (folderFd == AT_FDCWD) return removeStrayTemporaries(std::filesystem::path(name));
    const int listingFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listingFd < 0) return;
    const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(listingFd));
    if (!dir) {
        ::close(listingFd);
        return;
    }
    const std::string prefix = temporaryPrefix(name);
    while (const dirent* entry = ::readdir(dir.get())) {
        if (const std::optional<pid_t> writer = temporaryWriter(entry->d_name, prefix))
            removeIfStray(folderFd, entry->d_name, *writer);
    }
}

bool removeIfStrayTemporary(int folderFd, const std::string& entry)
{
    const std::optional<pid_t> writer = temporaryWriterOfAny(entry);
    return writer && removeIfStray(folderFd, entry.c_str(), *writer);
}

std::optional<std::vector<std::string>> readCp932Lines(const std::filesystem::path& file)
{
    std::vector<std::string> lines;
    if (!forEachLine(file, [&](std::string_view line) { lines.push_back(cp932ToUtf8(line)); })) return std::nullopt;
    return lines;
}

bool appendCp932Lines(const std::filesystem::path& file, const std::vector<std::string>& lines)
{
    // A FIFO or device at the name would hold the open or take the lines for nobody.
    UniqueFd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    return appendWhole(fd.get(), encodeLines(lines));
}

bool replaceCp932Lines(const std::filesystem::path& file, const std::vector<std::string>& lines)
{
    return replaceFileBytes(file, encodeLines(lines));
}

namespace {

std::optional<std::string> readAll(int fd, std::uint64_t size, size_t maxSize)
{
    if (size > maxSize) return std::nullopt;
    std::string bytes(static_cast<size_t>(size), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;
        done += static_cast<size_t>(got);
    }
    return bytes;
}

}  // namespace

std::optional<std::string> readFileBytes(const std::filesystem::path& file, size_t maxSize)
{
    const UniqueFd fd = openRegularFile(file);
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0) return std::nullopt;
    return readAll(fd.get(), static_cast<std::uint64_t>(status.st_size), maxSize);
}

std::optional<std::string> readFileBytesAt(int folderFd, const std::string& name, size_t maxSize)
{
    const ReadOpen opened = openRegularForReading(folderFd, name.c_str(), O_NOFOLLOW);
    if (opened.status != ReadOpenStatus::Opened) return std::nullopt;
    return readAll(opened.fd.get(), opened.size, maxSize);
}

std::string temporaryNameOf(std::string_view name, pid_t pid, std::string_view random)
{
    std::string temporary = temporaryPrefix(name);
    temporary += std::to_string(pid);
    temporary += '-';
    temporary += random;
    temporary += kTemporaryEnd;
    return temporary;
}

namespace {

bool writeWhole(int fd, std::string_view bytes, mode_t mode, bool sync)
{
    return writeAll(fd, bytes.data(), bytes.size()) && ::fchmod(fd, mode) == 0 && (!sync || ::fsync(fd) == 0);
}

// Puts the temporary in the file's place; a temporary that cannot go there goes away.
bool renameOver(int folderFd, const std::string& temporary, const std::string& name)
{
    if (::renameat(folderFd, temporary.c_str(), folderFd, name.c_str()) == 0) return true;
    ::unlinkat(folderFd, temporary.c_str(), 0);
    return false;
}

// Gives the unnamed (O_TMPFILE) file of fd a name of the folder; errno EEXIST when it is taken.
// Through /proc, which needs no privilege; else through AT_EMPTY_PATH, which needs
// CAP_DAC_READ_SEARCH (before Linux 6.10) but no /proc.
bool linkUnnamed(int fd, int folderFd, const std::string& name)
{
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, proc.c_str(), folderFd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno == EEXIST) return false;
    return ::linkat(fd, "", folderFd, name.c_str(), AT_EMPTY_PATH) == 0;
}

enum class Replaced { yes, no, unnamedUnavailable };

// The bytes go to a file without a name, which gets one only once it is whole and on the disk:
// the file's own when there is no file of that name yet, else a temporary's that is at once
// renamed over it. A run killed before the link leaves nothing; between link and rename, one
// temporary that the next replace of the file removes.
Replaced replaceThroughUnnamed(int folderFd, const std::string& name, std::string_view bytes,
                               const ReplacedFile& replaced, bool sync)
{
    const UniqueFd fd(::openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    // EOPNOTSUPP, EISDIR or EINVAL where the file system or kernel lacks O_TMPFILE; whatever else
    // failed, the named temporary meets it again and answers for it.
    if (!fd) return Replaced::unnamedUnavailable;
    if (!writeWhole(fd.get(), bytes, replaced.mode, sync)) return Replaced::no;
    if (!replaced.exists) {
        if (linkUnnamed(fd.get(), folderFd, name)) return Replaced::yes;
        if (errno != EEXIST) return Replaced::unnamedUnavailable;
    }
    const std::string prefix = temporaryPrefix(name);
    std::random_device random;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string temporary = newTemporaryName(prefix, random);
        if (linkUnnamed(fd.get(), folderFd, temporary))
            return renameOver(folderFd, temporary, name) ? Replaced::yes : Replaced::no;
        if (errno != EEXIST) return Replaced::unnamedUnavailable;
    }
    return Replaced::no;
}

// The bytes go to a temporary created under its name, which is renamed over the file. A run
// killed on the way leaves that temporary, which the next replace of the file removes.
bool replaceThroughNamed(int folderFd, const std::string& name, std::string_view bytes, const ReplacedFile& replaced,
                         bool sync)
{
    const std::string prefix = temporaryPrefix(name);
    std::random_device random;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string temporary = newTemporaryName(prefix, random);
        UniqueFd fd(::openat(folderFd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd) {
            if (errno == EEXIST) continue;
            return false;
        }
        const bool written = writeWhole(fd.get(), bytes, replaced.mode, sync);
        fd.reset();
        if (written) return renameOver(folderFd, temporary, name);
        ::unlinkat(folderFd, temporary.c_str(), 0);
        return false;
    }
    return false;
}

}  // namespace

std::optional<ReplaceTemporary> replaceFileBytesAt(int folderFd, const std::string& name, std::string_view bytes,
                                                   ReplaceTemporary first, const ReplaceOptions& options)
{
    if (folderFd == AT_FDCWD) {
        const std::filesystem::path file(name);
        const UniqueFd folder(::open(folderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!folder) return std::nullopt;
        return replaceFileBytesAt(folder.get(), file.filename().string(), bytes, first, options);
    }
    if (options.removeStrays) removeStrayTemporaries(folderFd, name);
    const ReplacedFile replaced = replacedFileOf(folderFd, name);
    // A FIFO, socket or device at the name is someone's, not a file of ours to write over.
    if (replaced.special) return std::nullopt;
    if (first == ReplaceTemporary::unnamed) {
        switch (replaceThroughUnnamed(folderFd, name, bytes, replaced, options.sync)) {
            case Replaced::yes:
                return ReplaceTemporary::unnamed;
            case Replaced::no:
                return std::nullopt;
            case Replaced::unnamedUnavailable:
                break;
        }
    }
    if (!replaceThroughNamed(folderFd, name, bytes, replaced, options.sync)) return std::nullopt;
    return ReplaceTemporary::named;
}

bool replaceFileBytes(const std::filesystem::path& file, std::string_view bytes)
{
    return replaceFileBytesAt(AT_FDCWD, file.string(), bytes, ReplaceTemporary::unnamed).has_value();
}

bool replaceFileBytesAt(int folderFd, const std::string& name, std::string_view bytes)
{
    return replaceFileBytesAt(folderFd, name, bytes, ReplaceTemporary::unnamed).has_value();
}

bool replaceFileBytesAt(int folderFd, const std::string& name, std::string_view bytes, const ReplaceOptions& options)
{
    return replaceFileBytesAt(folderFd, name, bytes, ReplaceTemporary::unnamed, options).has_value();
}

}  // namespace bq
