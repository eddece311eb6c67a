#include "database/database_file.h"

#include "platform/text_file.h"

namespace bq {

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

bool writeDatabaseFile(const std::filesystem::path& file, const TitleDatabase& database, DatabaseTextForm form)
{
    std::vector<std::string> lines = database.comments();
    lines.reserve(lines.size() + database.count());
    for (const auto& [id, record] : database.records()) lines.push_back(record.toLine());
    return replaceFileBytes(file, encodeDatabaseText(lines, form));
}

bool mergeDatabaseFiles(const std::filesystem::path& databasePath, const std::filesystem::path& addPath,
                        bool overwriteSameId)
{
    TitleDatabase merged;
    // The file read first keeps every shared key. A database that cannot be read is never
    // rewritten: that would replace it with the add file alone.
    std::optional<DatabaseTextForm> databaseForm;
    if (overwriteSameId) {
        readDatabaseFile(addPath, merged);
        databaseForm = readDatabaseFile(databasePath, merged);
    } else {
        databaseForm = readDatabaseFile(databasePath, merged);
        readDatabaseFile(addPath, merged);
    }
    return databaseForm && writeDatabaseFile(databasePath, merged, *databaseForm);
}

}  // namespace bq
