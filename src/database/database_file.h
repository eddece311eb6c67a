#pragma once

#include "database/database_encoding.h"
#include "database/record_lines.h"
#include "database/title_database.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace bq {

// Adds every line of a database file: comment lines as comments, every other line (empty ones
// too) as one record keyed by its whole first column, unsplit and of every machine. Gives the
// form of the file's text; none when the file cannot be read.
std::optional<DatabaseTextForm> readDatabaseFile(const std::filesystem::path& file, TitleDatabase& database);

enum class MergeStatus {
    Merged,
    DatabaseUnreadable,  // the database was left alone
    LineTooLong,         // a line of either file is longer than kLongLineBytes; the database was left alone
    NotWritten,          // the database could not be replaced and stays as it was
};

// What became of records added to a database.
struct MergeCounts {
    size_t added = 0;     // their key was new
    size_t replaced = 0;  // they replaced the database's different line of their key
    size_t kept = 0;      // a line of their key stands (the database's, an equal one, or an earlier record's)
};

struct MergeResult {
    MergeStatus status = MergeStatus::Merged;
    // For LineTooLong: the file and the number (from 1) of its first line too long to merge.
    std::filesystem::path longLineFile;
    std::uint64_t longLineNumber = 0;
    MergeCounts counts;  // for mergeRecordsIntoDatabase

    bool merged() const { return status == MergeStatus::Merged; }
};

// Reads both files, the one whose records win shared keys first, and rewrites databasePath:
// comment lines first, then one line per key (its whole first column) in key order. Every line
// kept from the database is written back in the bytes it had, extra columns and all; a line
// taken from the add file is written from its record in the database's encoding, so a UTF-8
// database stays UTF-8 and a CP932 one CP932. An add file that cannot be read adds nothing.
// A database that is a symbolic link is rewritten where the link points; the link stays.
MergeResult mergeDatabaseFiles(const std::filesystem::path& databasePath, const std::filesystem::path& addPath,
                               bool overwriteSameId);

// Adds records to the database by the merge's rules, as if they were the lines of an add file:
// the database keeps its line of a key unless overwriteSameId, keeps its encoding and the bytes
// of every line it keeps, and is rewritten comments first and sorted. A record equal to the
// database's line of its key keeps that line's bytes, so adding the same records again changes
// nothing. Of records sharing a key the first stands. A database that does not exist is made, as
// one that holds only ASCII, in CP932 unless CP932 cannot hold a record's text; then UTF-8.
MergeResult mergeRecordsIntoDatabase(const std::filesystem::path& databasePath, const RecordLines& records,
                                     bool overwriteSameId);

}  // namespace bq
