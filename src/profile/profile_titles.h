#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace bq {

// The names of a folder's files without their last extension ("a.b.ini" -> "a.b", ".ini" -> ""),
// in listing order, whatever the extension. Folders, FIFOs, sockets and devices are passed over.
// Empty when the folder is missing.
std::vector<std::string> profileTitles(const std::filesystem::path& folder);

// The position of the first item beginning with prefix without regard to case, searched from
// after + 1 to the end and then from the first item round to after, the way a list box finds the
// item typed. -1 when none matches or the list is empty; after = -1 searches from the first item.
int findItemWithPrefix(const std::vector<std::string>& items, std::string_view prefix, int after = -1);

}  // namespace bq
