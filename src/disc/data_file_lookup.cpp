#include "disc/data_file_lookup.h"

#include "disc/byte_source.h"
#include "platform/file_system.h"
#include "platform/folder_listing.h"
#include "platform/wildcard.h"

namespace bq {
namespace {

std::optional<FoundDataFile> regularFile(const std::string& path)
{
    const auto source = FileByteSource::open(path);
    if (!source) return std::nullopt;
    return FoundDataFile{path, source->size()};
}

// The first file of the folder, in name order, whose name equals the given one without regard
// to case.
std::optional<FoundDataFile> sameNameInAnyCase(const std::string& path)
{
    const std::string folder = parentFolder(path);
    const auto entries = listFolder(folder.empty() ? std::string(".") : folder);
    if (!entries) return std::nullopt;
    const std::string_view name = lastComponent(path);
    for (const FolderEntry& entry : *entries) {
        if (!entry.isFolder && equalsIgnoringCase(entry.name, name)) return regularFile(childPath(folder, entry.name));
    }
    return std::nullopt;
}

}  // namespace

DataFileLookup diskFileLookup()
{
    return [](const std::string& path) -> std::optional<FoundDataFile> {
        if (auto found = regularFile(path)) return found;
        return sameNameInAnyCase(path);
    };
}

}  // namespace bq
