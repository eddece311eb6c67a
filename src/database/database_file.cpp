#include "database/database_file.h"

#include "platform/text_codec.h"
#include "platform/text_file.h"

#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace bq {
namespace {

std::string textOf(std::string_view raw, TextEncoding encoding)
{
    return encoding == TextEncoding::Utf8 ? std::string(raw) : cp932ToUtf8(raw);
}

// One line of the merged file: the database's own bytes, given back as they were, or the UTF-8
// text of a line from the add file, encoded when the database's encoding is known.
struct MergedLine {
    std::string text;
    bool databaseBytes = false;
};

// The lines of both files as the rewrite orders them. The first line read for a key stays.
class MergedLines {
public:
    // False when the file cannot be read; a line too long to merge is remembered.
    std::optional<DatabaseTextForm> take(const std::filesystem::path& file, bool fromDatabase)
    {
        return forEachRawDatabaseLine(
            file, [](std::string_view) { return true; },
            [&](std::string_view raw, TextEncoding encoding) { add(raw, encoding, fromDatabase); },
            [&](std::uint64_t lineNumber) {
                if (longLineNumber_ != 0) return;
                longLineFile_ = file;
                longLineNumber_ = lineNumber;
            });
    }

    std::uint64_t longLineNumber() const { return longLineNumber_; }
    const std::filesystem::path& longLineFile() const { return longLineFile_; }

    std::string bytes(DatabaseTextForm form) const
    {
        std::string out;
        if (form.encoding == TextEncoding::Utf8 && form.byteOrderMark) out += "\xEF\xBB\xBF";
        const auto append = [&](const MergedLine& line) {
            out += line.databaseBytes ? line.text : encodeDatabaseLine(line.text, form.encoding);
            out += "\r\n";
        };
        for (const MergedLine& comment : comments_) append(comment);
        for (const auto& [key, line] : records_) append(line);
        return out;
    }

private:
    void add(std::string_view raw, TextEncoding encoding, bool fromDatabase)
    {
        std::string text = textOf(raw, encoding);
        if (text.starts_with(';')) {
            comments_.push_back(fromDatabase ? MergedLine{std::string(raw), true} : MergedLine{std::move(text)});
            return;
        }
        TitleRecord record = TitleRecord::parse(text);
        if (records_.find(record.id) != records_.end()) return;
        std::string key = record.id;
        records_.emplace(std::move(key),
                         fromDatabase ? MergedLine{std::string(raw), true} : MergedLine{record.toLine()});
    }

    std::vector<MergedLine> comments_;
    std::map<std::string, MergedLine, Cp932Less> records_;
    std::filesystem::path longLineFile_;
    std::uint64_t longLineNumber_ = 0;
};

}  // namespace

std::optional<DatabaseTextForm> readDatabaseFile(const std::filesystem::path& file, TitleDatabase& database)
{
    return forEachDatabaseLine(
        file, [](std::string_view) { return true; },
        [&](std::string&& line) {
            if (line.starts_with(';')) {
                database.addComment(std::move(line));
            } else {
                database.add(TitleRecord::parse(line));
            }
        });
}

MergeResult mergeDatabaseFiles(const std::filesystem::path& databasePath, const std::filesystem::path& addPath,
                               bool overwriteSameId)
{
    MergedLines merged;
    // The file read first keeps every shared key. A database that cannot be read is never
    // rewritten: that would replace it with the add file alone.
    std::optional<DatabaseTextForm> databaseForm;
    if (overwriteSameId) {
        merged.take(addPath, false);
        databaseForm = merged.take(databasePath, true);
    } else {
        databaseForm = merged.take(databasePath, true);
        merged.take(addPath, false);
    }
    if (!databaseForm) return {MergeStatus::DatabaseUnreadable, {}, 0};
    // A line that cannot be held would be lost from the rewritten file, so nothing is written.
    if (merged.longLineNumber() != 0) return {MergeStatus::LineTooLong, merged.longLineFile(), merged.longLineNumber()};

    // The file a link names is replaced, beside itself, so that the link stays a link to it.
    std::error_code error;
    const std::filesystem::path target = std::filesystem::canonical(databasePath, error);
    if (error || !replaceFileBytes(target, merged.bytes(*databaseForm))) return {MergeStatus::NotWritten, {}, 0};
    return {};
}

}  // namespace bq
