#include "platform/text_file.h"

#include "platform/line_reader.h"
#include "platform/regular_file.h"
#include "platform/text_codec.h"
#include "platform/unique_fd.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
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

mode_t modeForNewFile(int folderFd, const std::string& existing)
{
    struct stat status {};
    if (::fstatat(folderFd, existing.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode))
        return status.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

std::filesystem::path folderOf(const std::filesystem::path& file)
{
    return file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
}

bool isTemporaryName(std::string_view entry, std::string_view prefix)
{
    constexpr size_t kRandomPart = 6;
    if (entry.size() != prefix.size() + kRandomPart || entry.substr(0, prefix.size()) != prefix) return false;
    for (const char c : entry.substr(prefix.size())) {
        const bool alphanumeric = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alphanumeric) return false;
    }
    return true;
}

// Like mkostemp, in a folder given by its descriptor: the trailing XXXXXX of the name become
// letters and digits that no file of the folder bears yet.
int makeTemporaryAt(int folderFd, std::string& name)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (size_t i = name.size() - 6; i < name.size(); ++i) name[i] = kLetters[random() % (sizeof kLetters - 1)];
        const int fd = ::openat(folderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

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
    const int listingFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listingFd < 0) return;
    const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(listingFd));
    if (!dir) {
        ::close(listingFd);
        return;
    }
    const std::string prefix = "." + name + ".";
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!isTemporaryName(entry->d_name, prefix)) continue;
        struct stat status {};
        if (::fstatat(folderFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) continue;
        ::unlinkat(folderFd, entry->d_name, 0);
    }
}

std::optional<std::vector<std::string>> readCp932Lines(const std::filesystem::path& file)
{
    std::vector<std::string> lines;
    if (!forEachLine(file, [&](std::string_view line) { lines.push_back(cp932ToUtf8(line)); })) return std::nullopt;
    return lines;
}

bool appendCp932Lines(const std::filesystem::path& file, const std::vector<std::string>& lines)
{
    UniqueFd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (!fd) return false;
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

bool replaceFileBytes(const std::filesystem::path& file, std::string_view bytes)
{
    const UniqueFd folder(::open(folderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return false;
    return replaceFileBytesAt(folder.get(), file.filename().string(), bytes);
}

bool replaceFileBytesAt(int folderFd, const std::string& name, std::string_view bytes)
{
    if (folderFd == AT_FDCWD) return replaceFileBytes(name, bytes);
    removeStrayTemporaries(folderFd, name);
    std::string temporary = "." + name + ".XXXXXX";
    UniqueFd fd(makeTemporaryAt(folderFd, temporary));
    if (!fd) return false;
    const bool written = writeAll(fd.get(), bytes.data(), bytes.size()) &&
                         ::fchmod(fd.get(), modeForNewFile(folderFd, name)) == 0 && ::fsync(fd.get()) == 0;
    fd.reset();
    if (!written || ::renameat(folderFd, temporary.c_str(), folderFd, name.c_str()) != 0) {
        ::unlinkat(folderFd, temporary.c_str(), 0);
        return false;
    }
    return true;
}

}  // namespace bq
