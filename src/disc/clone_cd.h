#pragma once

#include "disc/data_file_lookup.h"
#include "disc/parse_result.h"
#include "disc/track_table.h"

#include <string>
#include <string_view>

namespace bq {

// The tracks a CloneCD control file lists, all in the .img file beside it; the reason when the
// image is not there or the control file names what cannot be read.
ParseResult<TrackTable> parseCloneCd(std::string_view controlText, const std::string& controlPath,
                                     const DataFileLookup& lookup);

ParseResult<TrackTable> parseCloneCdFile(const std::string& controlPath);

}  // namespace bq
