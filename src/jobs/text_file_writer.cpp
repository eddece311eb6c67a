#include "jobs/text_file_writer.h"

#include "platform/control_bytes.h"
#include "platform/text_codec.h"
#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace bq {
namespace {

// A name holding a line break would split its line in two; the log shows such bytes as "?",
// as it does characters CP932 cannot hold.
std::string withoutControlCharacters(std::string_view line)
{
    std::string out(line);
    std::replace_if(out.begin(), out.end(), isControlByte, '?');
    return out;
}

// A line is written in one write(), but a kill can still stop that write between two pages and
// leave part of the line: it is cut off, so that the next line does not run on from it and a
// recovery, which tells by the size whether a line was written, sees it missing. A tail with no
// line end in its last 64 KiB is no line of ours and is left alone.
std::uint64_t withoutCutLine(int fd, std::uint64_t size)
{
    constexpr std::uint64_t kSearched = 64 * 1024;
    const std::uint64_t from = size > kSearched ? size - kSearched : 0;
    std::string tail(static_cast<size_t>(size - from), '\0');
    if (tail.empty() ||
        ::pread(fd, tail.data(), tail.size(), static_cast<off_t>(from)) != static_cast<ssize_t>(tail.size()))
        return size;
    if (tail.back() == '\n') return size;
    const size_t lineEnd = tail.rfind('\n');
    if (lineEnd == std::string::npos && from > 0) return size;
    const std::uint64_t whole = lineEnd == std::string::npos ? 0 : from + lineEnd + 1;
    return ::ftruncate(fd, static_cast<off_t>(whole)) == 0 ? whole : size;
}

}  // namespace

TextFileWriter::TextFileWriter(std::filesystem::path file) : file_(std::move(file)) {}

bool TextFileWriter::open()
{
    if (fd_) return true;
    // Read as well, to find a line a kill cut short; a file that may only be written is appended to.
    // A FIFO or device in the file's place must not hold the run on its open or its writes, and
    // gets no line: the open cannot block, and only a regular file is kept.
    constexpr int kFlags = O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    fd_.reset(::open(file_.c_str(), O_RDWR | kFlags, 0666));
    if (!fd_) fd_.reset(::open(file_.c_str(), O_WRONLY | kFlags, 0666));
    struct stat status {};
    if (fd_ && (::fstat(fd_.get(), &status) != 0 || !S_ISREG(status.st_mode))) fd_.reset();
    if (fd_) size_ = withoutCutLine(fd_.get(), static_cast<std::uint64_t>(status.st_size));
    return static_cast<bool>(fd_);
}

std::uint64_t TextFileWriter::size()
{
    if (!failed_) open();
    return size_;
}

bool TextFileWriter::addLine(std::string_view line)
{
    return addLines({std::string(line)});
}

bool TextFileWriter::addLines(const std::vector<std::string>& lines)
{
    if (failed_) return false;
    std::string bytes;
    for (const std::string& line : lines) bytes += utf8ToCp932(withoutControlCharacters(line)) + "\r\n";
    failed_ = !open() || !appendWhole(fd_.get(), bytes);
    if (!failed_) size_ += bytes.size();
    return !failed_;
}

bool TextFileWriter::create()
{
    if (failed_) return false;
    failed_ = !open();
    return !failed_;
}

}  // namespace bq
