#include "platform/text_file.h"

#include "platform/line_reader.h"
#include "platform/regular_file.h"
#include "platform/text_codec.h"
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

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

}  // namespace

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
    const std::string bytes = encodeLines(lines);
    return writeAll(fd.get(), bytes.data(), bytes.size());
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
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    std::string temporary = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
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
