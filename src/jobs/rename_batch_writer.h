#pragma once

#include "jobs/text_file_writer.h"

#include <string_view>

namespace bq {

// The batch file of renames: one line per renamed set, old and new base name with a wildcard
// extension, so that files kept elsewhere under the old name can follow.
class RenameBatchWriter : public TextFileWriter {
public:
    explicit RenameBatchWriter(std::filesystem::path file);

    // Adds "old.*" "new.*" for the last component of basePath, unless the names are equal or
    // either holds a double quote (it could not be quoted). Percent signs are doubled so that
    // the command interpreter never expands a name taken from the database.
    virtual void addRename(std::string_view basePath, std::string_view newName);
};

}  // namespace bq
