#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace bq {

struct FolderEntry {
    std::string name;  // without folder
    bool isFolder = false;
    // A FIFO, socket or device (or a link to one): never an image, and never opened to find out.
    bool isSpecial = false;
    bool isLink = false;  // a symbolic link, whatever it points to
};

// The entries of a folder, "." and ".." left out, in byte order of their names, so that the
// files of one base name are neighbours and every run is repeatable. A link counts as what it
// points to (and says it is a link). None when the folder cannot be read.
std::optional<std::vector<FolderEntry>> listFolder(const std::filesystem::path& folder);

}  // namespace bq
