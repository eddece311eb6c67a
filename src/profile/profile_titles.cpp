#include "profile/profile_titles.h"

#include "platform/folder_listing.h"
#include "platform/wildcard.h"

namespace bq {
namespace {

// Done by hand: std::filesystem takes ".ini" for a stem without extension.
std::string withoutLastExtension(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

std::vector<std::string> profileTitles(const std::filesystem::path& folder)
{
    std::vector<std::string> titles;
    const auto entries = listFolder(folder);
    if (!entries) return titles;
    for (const FolderEntry& entry : *entries) {
        // A FIFO or a device never loads as a profile, so it is no choice to offer.
        if (!entry.isFolder && !entry.isSpecial) titles.push_back(withoutLastExtension(entry.name));
    }
    return titles;
}

int findItemWithPrefix(const std::vector<std::string>& items, std::string_view prefix, int after)
{
    const size_t count = items.size();
    const std::string key = foldKey(prefix);
    const size_t first = after < 0 || static_cast<size_t>(after) + 1 >= count ? 0 : static_cast<size_t>(after) + 1;
    for (size_t step = 0; step < count; ++step) {
        const size_t position = (first + step) % count;
        if (foldKey(items[position]).starts_with(key)) return static_cast<int>(position);
    }
    return -1;
}

}  // namespace bq
