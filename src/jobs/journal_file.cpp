#include "jobs/journal_file.h"

#include "jobs/journal_contents.h"
#include "platform/start_directory.h"
#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace bq {
namespace {

std::string formattedNow(const char* format)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

// The stamp of a journal's name and its number among journals of one second (1 for the first).
std::pair<std::string, int> sortKey(const std::filesystem::path& file)
{
    const std::string stem = file.stem().string();
    const size_t dash = stem.find('-', 9);  // past the date's own dash
    if (dash == std::string::npos) return {stem, 1};
    return {stem.substr(0, dash), std::atoi(stem.c_str() + dash + 1)};
}

}  // namespace

std::optional<JournalFile> JournalFile::create(const std::filesystem::path& folder)
{
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::string stamp = formattedNow("%Y%m%d-%H%M%S");
    for (int number = 1; number < 1000; ++number) {
        const std::string name = stamp + (number == 1 ? std::string() : "-" + std::to_string(number)) + ".jsonl";
        const std::filesystem::path file = folder / name;
        UniqueFd fd(::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (fd) return JournalFile(std::move(fd), file);
        if (errno != EEXIST) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<JournalFile> JournalFile::openForAppend(const std::filesystem::path& file)
{
    UniqueFd fd(::open(file.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    // A last line a kill or a full disk cut short stays a line of its own, refused as one: the
    // next record must not be read as its end.
    char last = '\n';
    if (status.st_size > 0 && ::pread(fd.get(), &last, 1, status.st_size - 1) != 1) return std::nullopt;
    if (last != '\n' && !appendWhole(fd.get(), "\n")) return std::nullopt;
    return JournalFile(std::move(fd), file);
}

bool JournalFile::append(const JsonValue& record)
{
    std::string line = record.serialized();
    line += '\n';
    return appendLine(line);
}

bool JournalFile::appendLine(std::string_view line)
{
    // A line too long to be read back would be a record nobody can act on.
    if (line.size() > kMaxJournalLine + 1) return false;
    return appendWhole(fd_.get(), line);
}

bool JournalFile::sync()
{
    return ::fdatasync(fd_.get()) == 0;
}

std::filesystem::path journalFolder(const StartDirectory& start)
{
    return start.resolve(std::filesystem::path(kJournalFolderName));
}

std::vector<std::filesystem::path> listJournals(const StartDirectory& start)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(journalFolder(start), error)) {
        if (entry.path().extension() == ".jsonl" && entry.is_regular_file(error)) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return sortKey(a) < sortKey(b); });
    return files;
}

std::string localTimeText()
{
    return formattedNow("%Y-%m-%d %H:%M:%S");
}

}  // namespace bq
