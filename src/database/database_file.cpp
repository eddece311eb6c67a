#include "database/database_file.h"

#include "database/text_arena.h"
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
// text of a line from the add file, encoded when the database's encoding is known. The text
// lies in the merge's arena or in the records handed over.
struct MergedLine {
    std::string_view text;
    bool databaseBytes = false;
    bool fromRecords = false;  // made from a record handed over, not read from a file
    bool settled = false;      // the database's line of the same key has been met
};

// Whether CP932 holds every character of the text.
bool cp932Holds(std::string_view text)
{
    return isAscii(text) || cp932ToUtf8(utf8ToCp932(text)) == text;
}

// The lines of both files as the rewrite orders them. The first line read for a key stays.
// Lines read from files are packed in one arena, and keys and lines are views of it or of the
// records: a string per line and per key would cost more than the lines' own bytes.
class MergedLines {
public:
    MergedLines() = default;
    explicit MergedLines(MergeCounts* counts) : counts_(counts) {}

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

    // Records handed over as lines of an add file would be; a key already held keeps its line.
    // The records must outlive the merge: their lines are not copied.
    void addRecords(const RecordLines& records)
    {
        for (const RecordLines::Line& record : records) {
            if (records_.emplace(record.key, MergedLine{record.text, false, true}).second) {
                ++recordsTaken_;
            } else {
                ++counts_->kept;
            }
        }
    }

    // Records taken that met no line of the database.
    size_t recordsUnmet() const { return recordsTaken_ - recordsMet_; }
    // No line of the database was other than ASCII, so that its encoding is still open.
    bool databaseAscii() const { return databaseAscii_; }
    // CP932 holds every line made from a record.
    bool recordsFitCp932() const
    {
        for (const auto& [key, line] : records_) {
            if (line.fromRecords && !line.databaseBytes && !cp932Holds(line.text)) return false;
        }
        return true;
    }

    std::uint64_t longLineNumber() const { return longLineNumber_; }
    const std::filesystem::path& longLineFile() const { return longLineFile_; }

    std::string bytes(DatabaseTextForm form) const
    {
        std::string out;
        out.reserve(byteBound());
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
    // No line grows when encoded to CP932, so the lines as held bound the file's size: reserved,
    // the file is built without a copy of twice its size.
    size_t byteBound() const
    {
        size_t bound = 3;  // a byte order mark
        for (const MergedLine& comment : comments_) bound += comment.text.size() + 2;
        for (const auto& [key, line] : records_) bound += line.text.size() + 2;
        return bound;
    }

    void add(std::string_view raw, TextEncoding encoding, bool fromDatabase)
    {
        const std::string text = textOf(raw, encoding);
        if (fromDatabase && !isAscii(raw)) databaseAscii_ = false;
        if (text.starts_with(';')) {
            comments_.push_back(fromDatabase ? MergedLine{text_.keep(raw), true} : MergedLine{text_.keep(text)});
            return;
        }
        const TitleRecord record = TitleRecord::parse(text);
        if (const auto found = records_.find(record.id); found != records_.end()) {
            if (fromDatabase && found->second.fromRecords) settle(found->second, raw, text);
            return;
        }
        const MergedLine line =
            fromDatabase ? MergedLine{text_.keep(raw), true} : MergedLine{text_.keep(record.toLine())};
        records_.emplace(text_.keep(record.id), line);
    }

    // A record that was taken before the database's line of its key: an equal line keeps the
    // database's own bytes, so that a second import of the same records changes nothing.
    void settle(MergedLine& line, std::string_view raw, const std::string& text)
    {
        if (line.settled) return;
        line.settled = true;
        ++recordsMet_;
        if (line.text == text) {
            line = MergedLine{text_.keep(raw), true, true, true};
            ++counts_->kept;
        } else {
            ++counts_->replaced;
        }
    }

    MergeCounts ownCounts_;
    MergeCounts* counts_ = &ownCounts_;
    size_t recordsTaken_ = 0;
    size_t recordsMet_ = 0;
    bool databaseAscii_ = true;
    TextArena text_;
    std::vector<MergedLine> comments_;
    std::map<std::string_view, MergedLine, Cp932Less> records_;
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
    if (!databaseForm) return {MergeStatus::DatabaseUnreadable, {}, 0, {}};
    // A line that cannot be held would be lost from the rewritten file, so nothing is written.
    if (merged.longLineNumber() != 0)
        return {MergeStatus::LineTooLong, merged.longLineFile(), merged.longLineNumber(), {}};

    // The file a link names is replaced, beside itself, so that the link stays a link to it.
    std::error_code error;
    const std::filesystem::path target = std::filesystem::canonical(databasePath, error);
    if (error || !replaceFileBytes(target, merged.bytes(*databaseForm))) return {MergeStatus::NotWritten, {}, 0, {}};
    return {};
}

MergeResult mergeRecordsIntoDatabase(const std::filesystem::path& databasePath, const RecordLines& records,
                                     bool overwriteSameId)
{
    const size_t recordCount = records.size();
    MergeCounts counts;
    MergedLines merged(&counts);
    std::error_code error;
    const bool exists = std::filesystem::exists(databasePath, error);
    std::optional<DatabaseTextForm> databaseForm = DatabaseTextForm{};
    if (overwriteSameId) {
        merged.addRecords(records);
        if (exists) databaseForm = merged.take(databasePath, true);
    } else {
        if (exists) databaseForm = merged.take(databasePath, true);
        merged.addRecords(records);
    }
    if (!databaseForm) return {MergeStatus::DatabaseUnreadable, {}, 0, {}};
    if (merged.longLineNumber() != 0)
        return {MergeStatus::LineTooLong, merged.longLineFile(), merged.longLineNumber(), {}};
    if (overwriteSameId) {
        counts.added = merged.recordsUnmet();
    } else {
        counts.added = recordCount - counts.kept;
    }
    // A database of ASCII alone (or none yet) has shown no encoding: it stays CP932, as databases
    // are by tradition, unless a new title holds a character CP932 cannot, which UTF-8 keeps.
    DatabaseTextForm form = *databaseForm;
    if (merged.databaseAscii() && !form.byteOrderMark && !merged.recordsFitCp932()) form.encoding = TextEncoding::Utf8;

    const std::filesystem::path target = exists ? std::filesystem::canonical(databasePath, error) : databasePath;
    if (error || !replaceFileBytes(target, merged.bytes(form))) return {MergeStatus::NotWritten, {}, 0, counts};
    return {MergeStatus::Merged, {}, 0, counts};
}

}  // namespace bq
