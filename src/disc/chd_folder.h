#pragma once

// The .chd files of one folder by the SHA-1 their headers carry, so that a child CHD finds its
// parent, and the parent its own, with each header of the folder read once.

#include "disc/chd_header.h"

#include <filesystem>
#include <map>
#include <optional>

namespace bq {

// Lists the folder and reads its headers on the first lookup. Not shared between threads.
class ChdFolder {
public:
    explicit ChdFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // The .chd file whose header carries the SHA-1, the first in name order when several do;
    // none when no file of the folder does.
    std::optional<std::filesystem::path> fileWith(const ChdSha1& sha1);

private:
    void index();

    std::filesystem::path folder_;
    std::optional<std::map<ChdSha1, std::filesystem::path>> bySha1_;
};

}  // namespace bq
