#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace bq {

// Collects lines in memory and appends them to one CP932 file in one go; each job's lines
// follow those of earlier jobs. Lives for one job; not shared between threads.
class TextFileWriter {
public:
    explicit TextFileWriter(std::filesystem::path file);
    virtual ~TextFileWriter() = default;
    TextFileWriter(const TextFileWriter&) = delete;
    TextFileWriter& operator=(const TextFileWriter&) = delete;

    virtual void addLine(std::string line);
    // Appends every collected line with CR LF; an empty list still creates the file.
    // False when the file cannot be written; the job goes on without it.
    bool writeFile() const;

    const std::vector<std::string>& lines() const { return lines_; }
    const std::filesystem::path& file() const { return file_; }

private:
    std::vector<std::string> lines_;
    std::filesystem::path file_;
};

}  // namespace bq
