#include "jobs/text_file_writer.h"

#include "platform/text_codec.h"
#include "platform/text_file.h"

#include <fcntl.h>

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
    return static_cast<bool>(fd_);
}

bool TextFileWriter::addLine(std::string_view line)
{
    if (failed_) return false;
    failed_ = !open() || !appendWhole(fd_.get(), utf8ToCp932(withoutControlCharacters(line)) + "\r\n");
    return !failed_;
}

bool TextFileWriter::create()
{
    if (failed_) return false;
    failed_ = !open();
    return !failed_;
}

}  // namespace bq
