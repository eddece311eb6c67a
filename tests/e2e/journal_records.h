#pragma once

// The journals of a start folder and their records, read back as the kill tests need them.

#include "platform/json_value.h"
#include "support/file_bytes.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bq::test {

// Oldest first: a journal is named after its run's start.
inline std::vector<std::filesystem::path> journalsOf(const std::filesystem::path& start)
{
    std::vector<std::filesystem::path> files;
    if (!std::filesystem::exists(start / "log/journal")) return files;
    for (const auto& entry : std::filesystem::directory_iterator(start / "log/journal")) {
        if (entry.path().extension() == ".jsonl") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// One record a whole line; a line that is no JSON is left out.
inline std::vector<JsonValue> recordsOf(const std::filesystem::path& journal)
{
    std::vector<JsonValue> records;
    const std::string text = readBytes(journal);
    for (size_t at = 0, end = text.find('\n'); end != std::string::npos; at = end + 1, end = text.find('\n', at)) {
        if (std::optional<JsonValue> record = JsonValue::parse(text.substr(at, end - at))) records.push_back(*record);
    }
    return records;
}

inline bool holdsRecord(const std::filesystem::path& journal, std::string_view kind)
{
    const std::vector<JsonValue> records = recordsOf(journal);
    return std::any_of(records.begin(), records.end(),
                       [&](const JsonValue& record) { return record.stringOr("record") == kind; });
}

}  // namespace bq::test
