#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace bq {

// The longest line a database may hold; a longer one is no title line, and holding it whole
// would let one broken file take any amount of memory.
inline constexpr size_t kLongLineBytes = 1024 * 1024;

using LineSink = std::function<void(std::string_view line)>;
// Told the number (from 1) of a line that was too long to deliver.
using LongLineSink = std::function<void(std::uint64_t lineNumber)>;

// Streams a text file line by line without holding it whole. A line ends at LF or CR LF; the
// terminator is not part of the line; a last line without terminator is still delivered.
// A line longer than the limit is read past in blocks, never held, and only its number is told:
// the memory a read takes is bounded by the limit, not by the file.
class LineReader {
public:
    LineReader(size_t maxLineBytes, LineSink onLine, LongLineSink onLongLine);

    // False when the file cannot be opened or a read fails (lines before it were delivered).
    bool read(const std::filesystem::path& file);
    // The most bytes ever held for one line that ran across read blocks.
    size_t peakHeldBytes() const { return peakHeld_; }

private:
    void deliver(std::string_view line, bool terminated);
    void hold(const char* from, const char* to);
    void endHeldLine(bool terminated);

    size_t maxLineBytes_;
    size_t holdLimit_;  // the line and the CR of its CR LF
    LineSink onLine_;
    LongLineSink onLongLine_;
    // A line that runs across read blocks. A vector, whose reserve takes exactly what it is asked
    // for: a string's may double it, past the limit.
    std::vector<char> held_;
    bool skipping_ = false;  // the line being read is past the limit
    std::uint64_t lineNumber_ = 0;
    size_t peakHeld_ = 0;
};

// Every line, however long. False when the file cannot be opened, is not a regular file, or a
// read fails (lines before it were delivered).
bool forEachLine(const std::filesystem::path& file, const LineSink& onLine);

}  // namespace bq
