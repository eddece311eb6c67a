#pragma once

// A journal's lines, read within limits: a journal is read block by block, never whole, and a
// line longer than the limit is passed over without being held.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace bq {

struct JournalLine {
    std::uint64_t number = 0;  // from 1
    std::uint64_t offset = 0;  // of its first byte in the file
    std::string_view text;     // without its line feed; empty when too long
    bool tooLong = false;
};

enum class JournalLineStatus { Read, Unreadable, TooLarge };

// Gives every line ending in a line feed, and a last line without one (which a kill or a full
// disk cut short); a file larger than maxBytes is not read at all.
JournalLineStatus readJournalLines(const std::filesystem::path& file, size_t maxLine, std::uint64_t maxBytes,
                                   const std::function<void(const JournalLine&)>& sink);

enum class LastLineStatus { Read, Empty, Unreadable, CutShort, TooLong };

struct LastJournalLine {
    LastLineStatus status = LastLineStatus::Unreadable;
    std::string text;
};

// The last line of the file, read from its end; at most maxLine bytes are read.
LastJournalLine lastJournalLine(const std::filesystem::path& file, size_t maxLine);

}  // namespace bq
