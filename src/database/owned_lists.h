#pragma once

#include "database/title_database.h"
#include "platform/start_directory.h"
#include "platform/text_codec.h"

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace bq {

// The identifiers of every title ever renamed for a machine, in CP932 byte order.
using OwnedIds = std::set<std::string, Cp932Less>;

// "log/HaveID" + code + ".dat" under the start folder.
std::filesystem::path ownedIdLogPath(const StartDirectory& start, std::string_view machineCode);
std::filesystem::path ownedListPath(const StartDirectory& start, std::string_view machineCode);
std::filesystem::path missingListPath(const StartDirectory& start, std::string_view machineCode);

// Adds the lines of the machine's log; a missing log adds nothing.
void readOwnedIds(const StartDirectory& start, std::string_view machineCode, OwnedIds& ownedIds);

// How a title appears in the lists; the job decides.
using ListNameOf = std::function<std::string(const TitleRecord&)>;

// Replaces the log and the owned and missing lists, each written whole. The lists name the
// titles of the owned identifiers and of the database's others as listName shows them, each once
// per list. Each header counts the lines listed under it, and the database's count is the lines
// of the two lists together. A file that cannot be written is skipped and returned; the others
// are still written.
std::vector<std::filesystem::path> writeOwnedLists(const StartDirectory& start, const OwnedIds& ownedIds,
                                                   const TitleDatabase& database, std::string_view machineCode,
                                                   const ListNameOf& listName);

}  // namespace bq
