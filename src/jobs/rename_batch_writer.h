#pragma once

#include "jobs/text_file_writer.h"

#include <string>
#include <string_view>

namespace bq {

// What became of a rename in the batch file.
enum class BatchLineStatus {
    Written,
    SameName,          // nothing to rename
    DoubleQuote,       // the name could not be quoted
    ControlCharacter,  // a line break would end the command and run the rest as one of its own
    NotInCodePage,     // the file, read as CP932, would name another file or none
    NotWritten,        // the file could not be written
};

// The line of a rename, old and new base name with a wildcard extension, so that files kept
// elsewhere under the old name can follow; empty with the reason when there can be none. The
// text is bound for the CP932 file: a name in CP932 is carried as nameForCp932 gives it.
struct BatchLine {
    BatchLineStatus status = BatchLineStatus::Written;
    std::string text;
};
BatchLine batchLine(std::string_view oldName, std::string_view newName);

// The batch file of renames: one line per renamed set, written as the set moves.
class RenameBatchWriter : public TextFileWriter {
public:
    explicit RenameBatchWriter(std::filesystem::path file);

    // Writes the line for the last component of basePath renamed to newName, when it can have
    // one. Percent signs are doubled so that the command interpreter never expands a name taken
    // from the database.
    BatchLineStatus addRename(std::string_view basePath, std::string_view newName);
};

}  // namespace bq
