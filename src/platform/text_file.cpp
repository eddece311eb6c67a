#include "platform/text_file.h"

#include "platform/line_reader.h"
#include "platform/text_codec.h"
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>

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
    const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    std::string temporary = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    UniqueFd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd) return false;
    const std::string bytes = encodeLines(lines);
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
