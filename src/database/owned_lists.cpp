#include "database/owned_lists.h"

#include "platform/text_file.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace bq {
namespace {

using NameSet = std::set<std::string, Cp932Less>;

std::string header(size_t registered, std::string_view label, size_t count)
{
    return "データベース登録数:" + std::to_string(registered) + "本 " + std::string(label) + ":" +
           std::to_string(count) + "本";
}

bool writeList(const std::filesystem::path& file, std::string headerLine, const NameSet& names)
{
    std::vector<std::string> lines{std::move(headerLine)};
    lines.insert(lines.end(), names.begin(), names.end());
    return replaceCp932Lines(file, lines);
}

// The lines of the two lists: the titles of the owned identifiers the database knows, and those
// of its identifiers not owned. A title is one line of a list however many of its identifiers or
// database lines fall there, so each header counts the lines under it. A title with one
// identifier owned and another not stands in both lists.
struct ListedTitles {
    NameSet owned;
    NameSet missing;
};

ListedTitles listedTitles(const TitleDatabase& database, const OwnedIds& ownedIds, const ListNameOf& listName)
{
    ListedTitles titles;
    for (const std::string& id : ownedIds) {
        if (const TitleRecord* record = database.find(id)) titles.owned.insert(listName(*record));
    }
    for (const auto& [id, record] : database.records()) {
        if (!ownedIds.contains(id)) titles.missing.insert(listName(record));
    }
    return titles;
}

}  // namespace

std::filesystem::path ownedIdLogPath(const StartDirectory& start, std::string_view machineCode)
{
    return start.resolve(std::filesystem::path("log") / ("HaveID" + std::string(machineCode) + ".dat"));
}

std::filesystem::path ownedListPath(const StartDirectory& start, std::string_view machineCode)
{
    return start.resolve("所持リスト(" + std::string(machineCode) + ").txt");
}

std::filesystem::path missingListPath(const StartDirectory& start, std::string_view machineCode)
{
    return start.resolve("未所持リスト(" + std::string(machineCode) + ").txt");
}

void readOwnedIds(const StartDirectory& start, std::string_view machineCode, OwnedIds& ownedIds)
{
    if (const auto lines = readCp932Lines(ownedIdLogPath(start, machineCode))) {
        ownedIds.insert(lines->begin(), lines->end());
    }
}

std::vector<std::filesystem::path> writeOwnedLists(const StartDirectory& start, const OwnedIds& ownedIds,
                                                   const TitleDatabase& database, std::string_view machineCode,
                                                   const ListNameOf& listName)
{
    std::vector<std::filesystem::path> failed;
    const std::filesystem::path log = ownedIdLogPath(start, machineCode);
    std::error_code ignored;  // a folder that cannot be made shows as the log's failure
    std::filesystem::create_directories(log.parent_path(), ignored);
    if (!replaceCp932Lines(log, std::vector<std::string>(ownedIds.begin(), ownedIds.end()))) failed.push_back(log);

    const ListedTitles titles = listedTitles(database, ownedIds, listName);
    const size_t registered = titles.owned.size() + titles.missing.size();
    const std::filesystem::path ownedList = ownedListPath(start, machineCode);
    if (!writeList(ownedList, header(registered, "所持数", titles.owned.size()), titles.owned))
        failed.push_back(ownedList);
    const std::filesystem::path missingList = missingListPath(start, machineCode);
    if (!writeList(missingList, header(registered, "未所持数", titles.missing.size()), titles.missing))
        failed.push_back(missingList);
    return failed;
}

}  // namespace bq
