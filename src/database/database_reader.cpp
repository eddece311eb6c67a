#include "database/title_database.h"
#include "platform/text_codec.h"

#include <boost/tokenizer.hpp>

namespace bq {
namespace {

// ASCII white space and punctuation separate the identifiers of one column, so that
// "SLPS-01234" gives two and readers deliver identifiers without punctuation.
constexpr char kIdSeparators[] =
    " \t\n\v\f\r"
    "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";

void addLine(std::string_view line, TitleDatabase& database)
{
    // The identifier column may be quoted and hold commas, so its end is found by the parse.
    TitleRecord shared = TitleRecord::parse(line);
    const std::string idColumn = std::move(shared.id);

    // Tokenising the UTF-8 form never cuts a character: its bytes are all above 0x7F.
    const boost::char_separator<char> separators(kIdSeparators);
    const boost::tokenizer<boost::char_separator<char>> ids(idColumn, separators);
    for (const std::string& id : ids) {
        TitleRecord record = shared;
        record.id = id;
        database.add(std::move(record));
    }
}

}  // namespace

std::optional<TextEncoding> readDatabaseForMachine(const std::filesystem::path& file, std::string_view machineCode,
                                                   TitleDatabase& database)
{
    // The filter is searched in the raw bytes, so that only the lines kept are converted. No
    // byte of a CP932 or UTF-8 multi-byte character is a comma, so a match starts and ends on
    // character boundaries in either encoding. A code that is not ASCII has two byte forms;
    // both pass, and the UTF-8 line decides. An ASCII code has one, and the bytes decide alone.
    std::string filter = ",";
    filter += machineCode;
    filter += ',';
    const std::string cp932Filter = utf8ToCp932(filter);
    const bool oneForm = cp932Filter == filter;
    const auto form = forEachDatabaseLine(
        file,
        [&](std::string_view raw) {
            return raw.starts_with(';') || raw.find(filter) != std::string_view::npos ||
                   (!oneForm && raw.find(cp932Filter) != std::string_view::npos);
        },
        [&](std::string&& line) {
            if (line.starts_with(';')) {
                database.addComment(std::move(line));
            } else if (oneForm || line.find(filter) != std::string::npos) {
                addLine(line, database);
            }
        });
    if (!form) return std::nullopt;
    return form->encoding;
}

}  // namespace bq
