#pragma once

// Reaching a folder that must lie inside another, for paths read back from files anyone may
// have written: no step may be a link, "..", "." or empty, so the descriptor got is one of the
// base folder's own subfolders whatever links the tree holds.

#include "platform/unique_fd.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace bq {

// A folder's identity, to tell that a path still names the folder it named.
struct FolderIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FolderIdentity&) const = default;
};

std::optional<FolderIdentity> folderIdentityOf(int folderFd);

// The path below base ("" when path is base itself), or none when path does not lie inside base
// or takes a step that is not one plain name.
std::optional<std::string> pathBeneath(std::string_view base, std::string_view path);

// Opens the relative path (plain names joined by "/", or "" for the base itself) below baseFd,
// following no link; an empty descriptor when a step is missing, a link or no folder.
UniqueFd openFolderBeneath(int baseFd, std::string_view relative);

}  // namespace bq
