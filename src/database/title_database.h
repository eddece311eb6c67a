#pragma once

#include "database/database_encoding.h"
#include "database/title_record.h"
#include "platform/text_codec.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bq {

// Titles keyed by identifier, keys ordered by their CP932 bytes. The first record added under
// an identifier stays. Built and used by one job; not shared between threads.
class TitleDatabase {
public:
    using RecordMap = std::map<std::string, TitleRecord, Cp932Less>;

    // Records the identifier in ids() and keeps the record unless its identifier is known.
    void add(TitleRecord record);
    void addComment(std::string line);

    // Exact, case-sensitive match of the whole identifier.
    const TitleRecord* find(std::string_view id) const;
    // Distinct identifiers.
    size_t count() const { return records_.size(); }

    const RecordMap& records() const { return records_; }
    // Every identifier passed to add, in order, duplicates kept.
    const std::vector<std::string>& ids() const { return ids_; }
    // Comment lines verbatim, in the order read.
    const std::vector<std::string>& comments() const { return comments_; }

private:
    RecordMap records_;
    std::vector<std::string> ids_;
    std::vector<std::string> comments_;
};

// Reads the comment lines and the record lines of one machine (those holding "," + code + ",")
// into an empty database; one line gives a record for each identifier of its first column.
// Gives the encoding the file was read in (see DatabaseTextForm), so that it can be told once;
// none when the file cannot be read (the database then holds what was read before).
// ASCII white space and punctuation separate the identifiers of one column, so that a line's
// "SLPS-01234" gives two; a reader's identifier must hold none of them to be found.
inline constexpr std::string_view kIdSeparators =
    " \t\n\v\f\r"
    "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";

// The identifier as one a database line can hold: without the separators.
std::string withoutIdSeparators(std::string_view id);

// A line longer than kLongLineBytes is read past and its number told to `onLongLine`.
std::optional<TextEncoding> readDatabaseForMachine(const std::filesystem::path& file, std::string_view machineCode,
                                                   TitleDatabase& database, const LongLineSink& onLongLine = {});

}  // namespace bq
