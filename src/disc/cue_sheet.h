#pragma once

#include "disc/data_file_lookup.h"
#include "disc/parse_result.h"
#include "disc/track_table.h"

#include <string>
#include <string_view>

namespace bq {

// The tracks a cue sheet places. A data file is looked for beside the sheet, by its last
// component whichever separator the sheet used; never against the working directory. Before that,
// the name as written is tried: a relative one below the sheet's folder (backslashes taken as
// folder separators), an absolute one where it says (a Windows drive path is not tried). A sheet
// that is not UTF-8 is read as CP932. Each track's fileName is the path found. None when the
// sheet is refused (a 100th track, a WAVE file, a data file not found, ...), with the reason and
// the number of the line that gave it. FILE lines are read as cue_file_list.h reads them.
ParseResult<TrackTable> parseCueSheet(std::string_view sheetText, const std::string& sheetPath,
                                      const DataFileLookup& lookup);

// The same for a sheet on disk.
ParseResult<TrackTable> parseCueSheetFile(const std::string& sheetPath);

}  // namespace bq
