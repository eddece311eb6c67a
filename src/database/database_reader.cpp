#include "database/title_database.h"
#include "platform/text_codec.h"

#include <boost/tokenizer.hpp>

#include <algorithm>
#include <vector>

namespace bq {
namespace {

void addLine(std::string_view line, TitleDatabase& database)
{
    // The identifier column may be quoted and hold commas, so its end is found by the parse.
    TitleRecord shared = TitleRecord::parse(line);
    const std::string idColumn = std::move(shared.id);

    // Tokenising the UTF-8 form never cuts a character: its bytes are all above 0x7F.
    const boost::char_separator<char> separators(std::string(kIdSeparators).c_str());
    const boost::tokenizer<boost::char_separator<char>> ids(idColumn, separators);
    for (const std::string& id : ids) {
        TitleRecord record = shared;
        record.id = id;
        database.add(std::move(record));
    }
}

}  // namespace

std::string withoutIdSeparators(std::string_view id)
{
    std::string joined;
    for (const char c : id) {
        if (kIdSeparators.find(c) == std::string_view::npos) joined.push_back(c);
    }
    return joined;
}

std::optional<TextEncoding> readDatabaseForMachine(const std::filesystem::path& file, std::string_view machineCode,
                                                   TitleDatabase& database, const LongLineSink& onLongLine)
{
    // The filter is searched in the raw bytes, so that only the lines kept are converted. No
    // byte of a CP932 or UTF-8 multi-byte character is a comma, so a match starts and ends on
    // character boundaries in either encoding. A code that is not ASCII has two byte forms;
    // both pass, and the UTF-8 line decides. An ASCII code has one, and the bytes decide alone.
    // A spreadsheet may quote every field, the code among them.
    const std::string code(machineCode);
    const std::vector<std::string> filters{"," + code + ",", ",\"" + code + "\","};
    std::vector<std::string> rawFilters = filters;
    for (const std::string& filter : filters) {
        if (std::string cp932 = utf8ToCp932(filter); cp932 != filter) rawFilters.push_back(std::move(cp932));
    }
    const bool oneForm = rawFilters.size() == filters.size();
    const auto holdsAny = [](std::string_view line, const std::vector<std::string>& any) {
        return std::any_of(any.begin(), any.end(),
                           [&](const std::string& filter) { return line.find(filter) != std::string_view::npos; });
    };
    const auto form = forEachDatabaseLine(
        file, [&](std::string_view raw) { return raw.starts_with(';') || holdsAny(raw, rawFilters); },
        [&](std::string&& line) {
            if (line.starts_with(';')) {
                database.addComment(std::move(line));
            } else if (oneForm || holdsAny(line, filters)) {
                addLine(line, database);
            }
        },
        onLongLine);
    if (!form) return std::nullopt;
    return form->encoding;
}

}  // namespace bq
