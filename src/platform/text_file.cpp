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

mode_t modeForNewFile(const std::filesystem::path& existing)
{
    struct stat status {};
    if (::stat(existing.c_str(), &status) == 0) return status.st_mode & 07777;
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
    const std::filesystem::path folder = folderOf(file);
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) return;
    const std::string prefix = "." + file.filename().string() + ".";
    const int folderFd = ::dirfd(dir.get());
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

std::optional<std::string> readFileBytes(const std::filesystem::path& file, size_t maxSize)
{
    const UniqueFd fd = openRegularFile(file);
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0) return std::nullopt;
    if (static_cast<std::uint64_t>(status.st_size) > maxSize) return std::nullopt;
    std::string bytes(static_cast<size_t>(status.st_size), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::nullopt;
        done += static_cast<size_t>(got);
    }
    return bytes;
}

bool replaceFileBytes(const std::filesystem::path& file, std::string_view bytes)
{
    removeStrayTemporaries(file);
    std::string temporary = (folderOf(file) / ("." + file.filename().string() + ".XXXXXX")).string();
    UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd) return false;
    const bool written = writeAll(fd.get(), bytes.data(), bytes.size()) &&
                         ::fchmod(fd.get(), modeForNewFile(file)) == 0 && ::fsync(fd.get()) == 0;
    fd.reset();
    if (!written || std::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace bq
