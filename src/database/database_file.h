#pragma once

#include "database/database_encoding.h"
#include "database/title_database.h"

#include <filesystem>
#include <optional>

namespace bq {

// Adds every line of a database file: comment lines as comments, every other line (empty ones
// too) as one record keyed by its whole first column, unsplit and of every machine. Gives the
// form of the file's text; none when the file cannot be read.
std::optional<DatabaseTextForm> readDatabaseFile(const std::filesystem::path& file, TitleDatabase& database);

// Replaces the file: comment lines first, then one line per key in key order, in the given
// form. False when it cannot be written; the old file then stays as it was.
bool writeDatabaseFile(const std::filesystem::path& file, const TitleDatabase& database, DatabaseTextForm form);

// Reads both files, the one whose records win shared keys first, and rewrites databasePath in
// the form its text had, so a UTF-8 database stays UTF-8 and a CP932 one CP932; each file is
// read in its own encoding. An add file that cannot be read adds nothing; a database file that
// cannot be read is left alone (false).
bool mergeDatabaseFiles(const std::filesystem::path& databasePath, const std::filesystem::path& addPath,
                        bool overwriteSameId);

}  // namespace bq
