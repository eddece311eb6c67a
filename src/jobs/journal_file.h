#pragma once

// The journals of a start folder: log/journal/YYYYMMDD-HHMMSS.jsonl, one JSON object a line,
// each line appended with one write as its event happens, so that a run killed at any moment
// leaves whole lines telling what it did.

#include "platform/json_value.h"
#include "platform/unique_fd.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace bq {

class StartDirectory;

inline constexpr std::string_view kJournalFolderName = "log/journal";

class JournalFile {
public:
    // A new journal named after the local time now (with -2, -3 ... when that name is taken);
    // none when the folder or file cannot be made.
    static std::optional<JournalFile> create(const std::filesystem::path& folder);
    // An existing journal, to append to; none when it cannot be opened or is no regular file.
    static std::optional<JournalFile> openForAppend(const std::filesystem::path& file);

    // The record as one line; false when it could not be written whole, or is too long to be
    // read back.
    bool append(const JsonValue& record);
    // A line written already (by JsonWriter), its line end included; false as for append.
    bool appendLine(std::string_view line);
    // Waits until the lines written are on the disk.
    bool sync();
    const std::filesystem::path& path() const { return path_; }

private:
    JournalFile(UniqueFd fd, std::filesystem::path path) : fd_(std::move(fd)), path_(std::move(path)) {}

    UniqueFd fd_;
    std::filesystem::path path_;
};

// The folder of a start folder's journals.
std::filesystem::path journalFolder(const StartDirectory& start);
// Its journals, oldest first.
std::vector<std::filesystem::path> listJournals(const StartDirectory& start);
// The local time now as the journal records show it, "2024-05-01 12:00:00".
std::string localTimeText();

}  // namespace bq
