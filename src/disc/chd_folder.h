#pragma once

// The .chd files of one folder by the SHA-1 their headers carry, so that a child CHD finds its
// parent, and the parent its own, with each header of the folder read once.

#include "disc/chd_header.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace bq {

// Lists the folder and reads its headers on the first lookup. Not shared between threads.
class ChdFolder {
public:
    explicit ChdFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}

    const std::filesystem::path& path() const { return folder_; }

    // The names of the .chd files whose headers carry the SHA-1, in name order; a child made of
    // the same data as its parent carries the parent's SHA-1 too.
    const std::vector<std::string>& filesWith(const ChdSha1& sha1);

private:
    void index();

    std::filesystem::path folder_;
    bool indexed_ = false;
    std::map<ChdSha1, std::vector<std::string>> bySha1_;
};

}  // namespace bq
