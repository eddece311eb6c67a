#pragma once

#include <filesystem>
#include <string_view>

namespace bq {

// True for "Barrowquint-" followed by the six letters and digits mkdtemp puts there.
bool isArchiveFolderName(std::string_view name);

// Removes everything in the folder but the entry named kept, reaching into inner folders only
// through descriptors opened without following links: a link is removed, never what it points at.
void removeFolderContents(int folderFd, std::string_view kept = {});

// Removes, under root, the archive folders a killed run left: those of this user whose owner
// file names a process that no longer exists. A folder without that file, or whose process
// lives, and anything not named like an archive folder, stays; no link is followed.
void removeStaleArchiveFolders(const std::filesystem::path& root);

}  // namespace bq
