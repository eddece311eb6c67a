#include "jobs/text_file_writer.h"

#include "platform/text_codec.h"
#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

namespace bq {
namespace {

// A name holding a line break would split its line in two; the log shows such bytes as "?",
// as it does characters CP932 cannot hold.
std::string withoutControlCharacters(std::string_view line)
{
    std::string out(line);
    std::replace_if(
        out.begin(), out.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, '?');
    return out;
}

}  // namespace

TextFileWriter::TextFileWriter(std::filesystem::path file) : file_(std::move(file)) {}

bool TextFileWriter::open()
{
    if (fd_) return true;
    fd_.reset(::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    struct stat status {};
    if (fd_ && ::fstat(fd_.get(), &status) == 0) size_ = static_cast<std::uint64_t>(status.st_size);
    return static_cast<bool>(fd_);
}

std::uint64_t TextFileWriter::size()
{
    if (!failed_) open();
    return size_;
}

bool TextFileWriter::addLine(std::string_view line)
{
    if (failed_) return false;
    const std::string bytes = utf8ToCp932(withoutControlCharacters(line)) + "\r\n";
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
