#include "jobs/text_file_writer.h"

#include "platform/text_file.h"

namespace bq {

TextFileWriter::TextFileWriter(std::filesystem::path file) : file_(std::move(file)) {}

void TextFileWriter::addLine(std::string line)
{
    lines_.push_back(std::move(line));
}

bool TextFileWriter::writeFile() const
{
    return appendCp932Lines(file_, lines_);
}

}  // namespace bq
