#include "jobs/rename_batch_writer.h"

#include "platform/file_system.h"

namespace bq {
namespace {

std::string doublePercentSigns(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

std::string quotedWildcard(std::string_view name)
{
    std::string quoted = "\"";
    quoted += doublePercentSigns(name);
    quoted += ".*\"";
    return quoted;
}

}  // namespace

RenameBatchWriter::RenameBatchWriter(std::filesystem::path file) : TextFileWriter(std::move(file)) {}

void RenameBatchWriter::addRename(std::string_view basePath, std::string_view newName)
{
    const std::string_view oldName = lastComponent(basePath);
    if (oldName == newName) return;
    if (oldName.find('"') != std::string_view::npos || newName.find('"') != std::string_view::npos) return;
    addLine(quotedWildcard(oldName) + " " + quotedWildcard(newName));
}

}  // namespace bq
