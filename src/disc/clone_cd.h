#pragma once

#include "disc/data_file_lookup.h"
#include "disc/track_table.h"

#include <optional>
#include <string>
#include <string_view>

namespace bq {

// The tracks a CloneCD control file lists, all in the .img file beside it.
std::optional<TrackTable> parseCloneCd(std::string_view controlText, const std::string& controlPath,
                                       const DataFileLookup& lookup);

std::optional<TrackTable> parseCloneCdFile(const std::string& controlPath);

}  // namespace bq
