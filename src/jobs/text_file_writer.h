#pragma once

#include "platform/unique_fd.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace bq {

// Appends lines to one CP932 file as they happen, each with its CR LF in one write, so that a
// run killed at any moment leaves whole lines telling what was done up to then. Each job's
// lines follow those of earlier jobs. Only a regular file (or a link to one) is written: anything
// else at its name fails the writer without a wait. Lives for one job; not shared between threads.
class TextFileWriter {
public:
    explicit TextFileWriter(std::filesystem::path file);
    virtual ~TextFileWriter() = default;
    TextFileWriter(const TextFileWriter&) = delete;
    TextFileWriter& operator=(const TextFileWriter&) = delete;

    // False when the line could not be written; nothing of it stays in the file. Every later
    // line is refused as well, so that the file never skips a line and goes on.
    bool addLine(std::string_view line);
    // Several lines in one write: all of them stay, or none.
    bool addLines(const std::vector<std::string>& lines);
    // Makes the file when no line has made it yet: a job leaves it even empty. False when it
    // cannot be made, or a line could not be written before.
    bool create();

    // The file's size now, as this writer has made it; opens (and so makes) the file.
    std::uint64_t size();

    bool failed() const { return failed_; }
    const std::filesystem::path& file() const { return file_; }

private:
    bool open();

    std::filesystem::path file_;
    UniqueFd fd_;
    std::uint64_t size_ = 0;
    bool failed_ = false;
};

}  // namespace bq
