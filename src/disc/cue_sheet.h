#pragma once

#include "disc/data_file_lookup.h"
#include "disc/track_table.h"

#include <optional>
#include <string>
#include <string_view>

namespace bq {

// The tracks a cue sheet places. A data file is looked for beside the sheet, by its last
// component whichever separator the sheet used; never against the working directory. None when
// the sheet is refused (a 100th track, a WAVE file, ...).
std::optional<TrackTable> parseCueSheet(std::string_view sheetText, const std::string& sheetPath,
                                        const DataFileLookup& lookup);

// The same for a sheet on disk.
std::optional<TrackTable> parseCueSheetFile(const std::string& sheetPath);

}  // namespace bq
