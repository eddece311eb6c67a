/*
 * Turns the records of a run into CSV or JSON text and replaces a file with it. Both formats pass
 * each record through fieldsOf, which lays its values out in the order of kFields, so CSV columns
 * and JSON keys agree. A list becomes one joined cell in CSV and an array in JSON. The extension
 * picks the format, and the whole text is built in memory before the file is replaced.
 */
#include "jobs/run_report.h"

#include "platform/text_file.h"
#include "platform/utf8.h"
#include "platform/wildcard.h"

#include <array>
#include <cstdio>

namespace bq {
namespace {

// Names and values are paired by position alone: a change of order here needs the same change in
// fieldsOf.
constexpr std::array<std::string_view, 9> kFields = {"folder", "old_name", "files",   "ids",   "matched_id",
                                                     "title",  "new_name", "outcome", "reason"};

// The texts of a record in the order of kFields; lists come as one item each.
using FieldTexts = std::array<std::vector<std::string>, kFields.size()>;

FieldTexts fieldsOf(const ReportRecord& record)
{
    // A single value is wrapped as a list of one even when its text is empty; only files and ids
    // can come out with no item.
    return {{{record.folder},
             {record.oldName},
             record.files,
             record.ids,
             {record.matchedId},
             {record.title},
             {record.newName},
             {std::string(outcomeName(record.outcome))},
             {record.reason}}};
}

// json() calls front() on each field this returns false for, so a field that can be an empty list
// must be named here.
bool isList(size_t field)
{
    return kFields[field] == "files" || kFields[field] == "ids";
}

std::string csvField(std::string_view text)
{
    const std::string clean = encodeUtf8(decodeUtf8(text));
    if (clean.find_first_of(",\"\r\n") == std::string::npos) return clean;
    // Quotes inside are doubled and the whole is wrapped once: 5" disc, A becomes "5"" disc, A".
    std::string quoted = "\"";
    for (char c : clean) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string joined(const std::vector<std::string>& items)
{
    std::string text;
    for (const std::string& item : items) {
        if (!text.empty()) text += " / ";
        text += item;
    }
    return text;
}

std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    for (const char32_t c : decodeUtf8Distinct(text)) {
        // Either escape is six characters, seven bytes with the terminating null.
        char escape[8];
        if (c >= kInvalidByteBase) {
            std::snprintf(escape, sizeof escape, "\\udc%02x", static_cast<unsigned>(c - kInvalidByteBase));
            out += escape;
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else {
            out += encodeUtf8(std::u32string_view(&c, 1));
        }
    }
    return out + '"';
}

std::string jsonList(const std::vector<std::string>& items)
{
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) out += (i > 0 ? ", " : "") + jsonString(items[i]);
    return out + "]";
}

}  // namespace

std::string_view outcomeName(ReportOutcome outcome)
{
    // Without a default label, a compiler that checks switches over enums can point out an outcome
    // added without its word.
    switch (outcome) {
        case ReportOutcome::Renamed:
            return "renamed";
        case ReportOutcome::WouldRename:
            return "would-rename";
        case ReportOutcome::Unchanged:
            return "unchanged";
        case ReportOutcome::NotInDatabase:
            return "not-in-database";
        case ReportOutcome::NoId:
            return "no-id";
        case ReportOutcome::NotMoved:
            return "not-moved";
        case ReportOutcome::PutBack:
            return "put-back";
        case ReportOutcome::NotPutBack:
            return "not-put-back";
        case ReportOutcome::NotProcessed:
            break;
    }
    return "not-processed";
}

std::optional<ReportFormat> reportFormatOf(const std::filesystem::path& file)
{
    const std::string extension = foldKey(file.extension().string());
    if (extension == foldKey(".csv")) return ReportFormat::Csv;
    if (extension == foldKey(".json")) return ReportFormat::Json;
    return std::nullopt;
}

std::string RunReport::csv() const
{
    std::string out;
    for (size_t i = 0; i < kFields.size(); ++i) out += (i > 0 ? "," : "") + std::string(kFields[i]);
    out += "\r\n";
    for (const ReportRecord& record : records_) {
        const FieldTexts fields = fieldsOf(record);
        // The list is joined before quoting, so a cell is quoted once as a whole, whichever item
        // needs it.
        for (size_t i = 0; i < fields.size(); ++i) out += (i > 0 ? "," : "") + csvField(joined(fields[i]));
        out += "\r\n";
    }
    return out;
}

std::string RunReport::json() const
{
    std::string out = "{\"records\": [";
    for (size_t r = 0; r < records_.size(); ++r) {
        const FieldTexts fields = fieldsOf(records_[r]);
        out += r > 0 ? ",\n  {" : "\n  {";
        for (size_t i = 0; i < fields.size(); ++i) {
            const std::string value = isList(i) ? jsonList(fields[i]) : jsonString(fields[i].front());
            out += (i > 0 ? ", " : "") + jsonString(kFields[i]) + ": " + value;
        }
        out += "}";
    }
    // With no records the brackets close at once, as {"records": []}; otherwise the closing
    // bracket gets its own line.
    return out + (records_.empty() ? "]}\n" : "\n]}\n");
}

bool RunReport::write(const std::filesystem::path& file) const
{
    const std::optional<ReportFormat> format = reportFormatOf(file);
    // An extension of neither format returns before the file is touched.
    if (!format) return false;
    return replaceFileBytes(file, *format == ReportFormat::Csv ? csv() : json());
}

}  // namespace bq
