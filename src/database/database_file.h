#pragma once

#include "database/title_database.h"

#include <filesystem>

namespace bq {

// Adds every line of a database file: comment lines as comments, every other line (empty ones
// too) as one record keyed by its whole first column, unsplit and of every machine. False when
// the file cannot be read.
bool readDatabaseFile(const std::filesystem::path& file, TitleDatabase& database);

// Replaces the file: comment lines first, then one line per key in key order. False when it
// cannot be written; the old file then stays as it was.
bool writeDatabaseFile(const std::filesystem::path& file, const TitleDatabase& database);

// Reads both files, the one whose records win shared keys first, and rewrites databasePath.
// An add file that cannot be read adds nothing; a database file that cannot be read is left
// alone (false).
bool mergeDatabaseFiles(const std::filesystem::path& databasePath, const std::filesystem::path& addPath,
                        bool overwriteSameId);

}  // namespace bq
