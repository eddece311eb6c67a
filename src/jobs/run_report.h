#pragma once

// The record of a rename run that --report asks for: one record per candidate, written whole
// at the job's end as CSV or JSON, chosen by the file's extension.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bq {

// What became of one candidate; its name in the report is the stable word of outcomeName.
enum class ReportOutcome {
    Renamed,
    WouldRename,  // a preview's set that a real run would rename
    Unchanged,    // already so named, or a kind of image that keeps its name
    NotInDatabase,
    NoId,
    NotMoved,      // identified and named, but the move was refused or failed
    NotProcessed,  // the run was stopped before it
    PutBack,       // an undo gave the set (or folder) its names before the run back
    NotPutBack,    // an undo left it as the run had left it: a name taken, a file changed or gone
};

std::string_view outcomeName(ReportOutcome outcome);

struct ReportRecord {
    std::string folder;
    std::string oldName;             // the base name, without folder and extension
    std::vector<std::string> files;  // the names of the set's files before the run
    std::vector<std::string> ids;    // every identifier read, in reading order
    std::string matchedId;           // the first the database knows; empty when none
    std::string title;               // the database's title of that identifier
    std::string newName;             // the name the set was (or would be) given; empty when none
    ReportOutcome outcome = ReportOutcome::NotProcessed;
    std::string reason;  // the run's own words, in its language
};

enum class ReportFormat { Csv, Json };

// By the extension, in any case: .csv or .json; none for anything else.
std::optional<ReportFormat> reportFormatOf(const std::filesystem::path& file);

class RunReport {
public:
    void add(ReportRecord record) { records_.push_back(std::move(record)); }
    const std::vector<ReportRecord>& records() const { return records_; }

    // RFC 4180: a header row, CR LF line ends, a field quoted when it holds a comma, a quote or a
    // line break. A list's items are joined by " / ", which no file name can hold; bytes that
    // are not UTF-8 become U+FFFD.
    std::string csv() const;
    // {"records": [...]}, the lists as arrays. A byte that is not part of valid UTF-8 is written
    // as the escape \udcXX (XX the byte), as Python's surrogateescape reads it back, so the file
    // stays UTF-8 text and loses nothing.
    std::string json() const;
    // Replaces the file whole in the format its extension names; false when it cannot.
    bool write(const std::filesystem::path& file) const;

private:
    std::vector<ReportRecord> records_;
};

}  // namespace bq
