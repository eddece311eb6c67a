#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace bq {

struct FolderEntry {
    std::string name;  // without folder
    bool isFolder = false;
};

// The entries of a folder, "." and ".." left out, in byte order of their names, so that the
// files of one base name are neighbours and every run is repeatable. A link counts as what it
// points to. None when the folder cannot be read.
std::optional<std::vector<FolderEntry>> listFolder(const std::filesystem::path& folder);

}  // namespace bq
