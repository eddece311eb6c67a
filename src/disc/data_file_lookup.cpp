#include "disc/data_file_lookup.h"

#include "disc/byte_source.h"
#include "platform/file_system.h"
#include "platform/folder_listing.h"
#include "platform/wildcard.h"

#include <sys/stat.h>

#include <map>
#include <memory>
#include <utility>

namespace bq {
namespace {

std::optional<FoundDataFile> regularFile(const std::string& path)
{
    const auto source = FileByteSource::open(path);
    if (!source) return std::nullopt;
    return FoundDataFile{path, source->size()};
}

// The file names of each folder a lookup went to, listed once and kept by the folder's identity
// (however a sheet spells its way there), so that a sheet of many lines lists each folder once.
// Owned by one lookup; not shared between threads.
class FolderNames {
public:
    // The first file of the folder, in name order, whose name equals the given one without
    // regard to case; none when there is none.
    std::optional<std::string> inAnyCase(const std::string& folder, std::string_view name)
    {
        const auto* names = namesOf(folder);
        if (!names) return std::nullopt;
        const std::string key = foldKey(name);
        const auto found = names->lower_bound(key);
        if (found == names->end() || found->first != key) return std::nullopt;
        return found->second;
    }

private:
    using Names = std::multimap<std::string, std::string>;  // fold key -> name, in name order

    const Names* namesOf(const std::string& folder)
    {
        const std::string listed = folder.empty() ? std::string(".") : folder;
        struct stat status {};
        if (::stat(listed.c_str(), &status) != 0) return nullptr;
        const auto [known, added] = byFolder_.try_emplace({status.st_dev, status.st_ino});
        if (added) {
            if (const auto entries = listFolder(listed)) {
                for (const FolderEntry& entry : *entries)
                    if (!entry.isFolder) known->second.emplace(foldKey(entry.name), entry.name);
            }
        }
        return &known->second;
    }

    std::map<std::pair<dev_t, ino_t>, Names> byFolder_;
};

}  // namespace

DataFileLookup diskFileLookup()
{
    struct State {
        FolderNames folders;
        std::map<std::string, std::optional<FoundDataFile>, std::less<>> answered;  // a sheet may repeat a name
    };
    auto state = std::make_shared<State>();
    return [state](const std::string& path) -> std::optional<FoundDataFile> {
        if (const auto known = state->answered.find(path); known != state->answered.end()) return known->second;
        auto found = regularFile(path);
        if (!found) {
            const std::string folder = parentFolder(path);
            const auto name = state->folders.inAnyCase(folder, lastComponent(path));
            if (name) found = regularFile(childPath(folder, *name));
        }
        state->answered.emplace(path, found);
        return found;
    };
}

}  // namespace bq
