#include "jobs/rename_batch_writer.h"

#include "platform/control_bytes.h"
#include "platform/file_system.h"
#include "platform/text_codec.h"

#include <algorithm>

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

BatchLineStatus reasonForNoLine(std::string_view name)
{
    if (name.find('"') != std::string_view::npos) return BatchLineStatus::DoubleQuote;
    if (holdsControlByte(name)) return BatchLineStatus::ControlCharacter;
    // A character CP932 lacks would become "?", a wildcard; one of the characters that share their
    // CP932 bytes with another would come back as the other: either way the line would name
    // another file. A name in CP932 already goes out as its own bytes.
    if (!cp932HoldsName(name)) return BatchLineStatus::NotInCodePage;
    return BatchLineStatus::Written;
}

}  // namespace

BatchLine batchLine(std::string_view oldName, std::string_view newName)
{
    if (oldName == newName) return {BatchLineStatus::SameName, {}};
    for (const std::string_view name : {oldName, newName}) {
        const BatchLineStatus reason = reasonForNoLine(name);
        if (reason != BatchLineStatus::Written) return {reason, {}};
    }
    return {BatchLineStatus::Written,
            quotedWildcard(nameForCp932(oldName)) + " " + quotedWildcard(nameForCp932(newName))};
}

RenameBatchWriter::RenameBatchWriter(std::filesystem::path file) : TextFileWriter(std::move(file)) {}

BatchLineStatus RenameBatchWriter::addRename(std::string_view basePath, std::string_view newName)
{
    const BatchLine line = batchLine(lastComponent(basePath), newName);
    if (line.status != BatchLineStatus::Written) return line.status;
    return addLine(line.text) ? BatchLineStatus::Written : BatchLineStatus::NotWritten;
}

}  // namespace bq
