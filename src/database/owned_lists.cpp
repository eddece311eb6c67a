#include "database/owned_lists.h"

#include "naming/name_template.h"
#include "platform/text_file.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace bq {
namespace {

using NameSet = std::set<std::string, Cp932Less>;

std::string listName(const TitleRecord& record) { return expandTemplate(record, listTemplate(), ""); }

// The header of both lists; the missing list passes N - M as its second number.
std::string header(size_t registered, long long held)
{
    return "データベース登録数:" + std::to_string(registered) + "本 所持数:" + std::to_string(held) + "本";
}

void writeList(const std::filesystem::path& file, std::string headerLine, const NameSet& names)
{
    std::vector<std::string> lines{std::move(headerLine)};
    lines.insert(lines.end(), names.begin(), names.end());
    replaceCp932Lines(file, lines);
}

// The database's identifiers, duplicates kept, less one occurrence of each owned identifier.
std::vector<std::string> missingIds(const TitleDatabase& database, const OwnedIds& ownedIds)
{
    std::vector<std::string> all = database.ids();
    std::sort(all.begin(), all.end(), Cp932Less{});
    std::vector<std::string> missing;
    std::set_difference(all.begin(), all.end(), ownedIds.begin(), ownedIds.end(), std::back_inserter(missing),
                        Cp932Less{});
    return missing;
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

void writeOwnedLists(const StartDirectory& start, const OwnedIds& ownedIds, const TitleDatabase& database,
                     std::string_view machineCode)
{
    const std::filesystem::path log = ownedIdLogPath(start, machineCode);
    std::error_code ignored;
    std::filesystem::create_directories(log.parent_path(), ignored);
    replaceCp932Lines(log, std::vector<std::string>(ownedIds.begin(), ownedIds.end()));

    NameSet ownedNames;
    for (const std::string& id : ownedIds) {
        if (const TitleRecord* record = database.find(id)) ownedNames.insert(listName(*record));
    }
    const size_t registered = database.count();
    const auto held = static_cast<long long>(ownedIds.size());
    writeList(ownedListPath(start, machineCode), header(registered, held), ownedNames);

    NameSet missingNames;
    for (const std::string& id : missingIds(database, ownedIds)) missingNames.insert(listName(*database.find(id)));
    writeList(missingListPath(start, machineCode), header(registered, static_cast<long long>(registered) - held),
              missingNames);
}

}  // namespace bq
