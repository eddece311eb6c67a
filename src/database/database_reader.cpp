#include "database/title_database.h"
#include "platform/line_reader.h"
#include "platform/text_codec.h"

#include <boost/tokenizer.hpp>

namespace bq {
namespace {

// ASCII white space and punctuation separate the identifiers of one column, so that
// "SLPS-01234" gives two and readers deliver identifiers without punctuation.
constexpr char kIdSeparators[] =
    " \t\n\v\f\r"
    "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";

void addLine(std::string_view rawLine, TitleDatabase& database)
{
    // Tokenising the UTF-8 form never cuts a character: its bytes are all above 0x7F.
    const std::string line = cp932ToUtf8(rawLine);
    // The identifier column may be quoted and hold commas, so its end is found by the parse.
    TitleRecord shared = TitleRecord::parse(line);
    const std::string idColumn = std::move(shared.id);

    const boost::char_separator<char> separators(kIdSeparators);
    const boost::tokenizer<boost::char_separator<char>> ids(idColumn, separators);
    for (const std::string& id : ids) {
        TitleRecord record = shared;
        record.id = id;
        database.add(std::move(record));
    }
}

}  // namespace

bool readDatabaseForMachine(const std::filesystem::path& file, std::string_view machineCode, TitleDatabase& database)
{
    // The filter is ASCII and no CP932 trail byte is a comma, so it is searched in the raw
    // bytes; only the lines kept are converted.
    std::string filter = ",";
    filter += utf8ToCp932(machineCode);
    filter += ',';
    return forEachLine(file, [&](std::string_view rawLine) {
        if (!rawLine.empty() && rawLine.front() == ';') {
            database.addComment(cp932ToUtf8(rawLine));
        } else if (rawLine.find(filter) != std::string_view::npos) {
            addLine(rawLine, database);
        }
    });
}

}  // namespace bq
