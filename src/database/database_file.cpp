#include "database/database_file.h"

#include "platform/line_reader.h"
#include "platform/text_codec.h"
#include "platform/text_file.h"

namespace bq {

bool readDatabaseFile(const std::filesystem::path& file, TitleDatabase& database)
{
    return forEachLine(file, [&](std::string_view rawLine) {
        std::string line = cp932ToUtf8(rawLine);
        if (!line.empty() && line.front() == ';') {
            database.addComment(std::move(line));
        } else {
            database.add(TitleRecord::parse(line));
        }
    });
}

bool writeDatabaseFile(const std::filesystem::path& file, const TitleDatabase& database)
{
    std::vector<std::string> lines = database.comments();
    lines.reserve(lines.size() + database.count());
    for (const auto& [id, record] : database.records()) lines.push_back(record.toLine());
    return replaceCp932Lines(file, lines);
}

bool mergeDatabaseFiles(const std::filesystem::path& databasePath, const std::filesystem::path& addPath,
                        bool overwriteSameId)
{
    TitleDatabase merged;
    // The file read first keeps every shared key. A database that cannot be read is never
    // rewritten: that would replace it with the add file alone.
    bool databaseRead = false;
    if (overwriteSameId) {
        readDatabaseFile(addPath, merged);
        databaseRead = readDatabaseFile(databasePath, merged);
    } else {
        databaseRead = readDatabaseFile(databasePath, merged);
        readDatabaseFile(addPath, merged);
    }
    return databaseRead && writeDatabaseFile(databasePath, merged);
}

}  // namespace bq
