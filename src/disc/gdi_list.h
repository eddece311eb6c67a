#pragma once

// The track list of a GD-ROM dump (.gdi): the track count on its first line, then one line per
// track: number, start sector, type (4 data, 0 audio), sector size (2352 or 2048), file name
// (in double quotes when it holds blanks) and an offset every writer leaves at 0.

#include "disc/data_file_lookup.h"
#include "disc/parse_result.h"
#include "disc/track_table.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bq {

// The disc sector where a GD-ROM's high-density area begins.
inline constexpr std::int64_t kHighDensityStart = 45000;

// One track line as written.
struct GdiTrackLine {
    std::int64_t startSector = 0;
    bool data = false;
    std::uint32_t sectorSize = 0;
    std::string fileName;  // UTF-8, as the list names it
    size_t nameBegin = 0;  // where the name's bytes stand in the list, quotes excluded
    size_t nameEnd = 0;
    bool quoted = false;
};

struct GdiList {
    std::vector<GdiTrackLine> tracks;
    bool cp932 = false;  // the list is not UTF-8: its names were written in CP932
};

// The lines of a list; the reason (and the line) when the list is malformed: a count other than
// the lines that follow, tracks out of order, a type or size not listed above, start sectors that
// do not rise or lie beyond any GD-ROM, a name with a folder in it or a quote left open, an
// overlong line.
ParseResult<GdiList> readGdiList(std::string_view text);

// The tracks of a list: each file is looked for beside the list (see DataFileLookup). Data
// tracks are mode 1. The reason when the list is malformed or names a file that is not there.
ParseResult<TrackTable> parseGdiList(std::string_view text, const std::string& listPath, const DataFileLookup& lookup);

// The same for a list on disk.
ParseResult<TrackTable> parseGdiListFile(const std::string& listPath);

// The index of the first data track of the high-density area, where a GD-ROM boots from and
// keeps its file system; none when the table holds no such track.
std::optional<std::int32_t> highDensityDataTrack(const TrackTable& table);

}  // namespace bq
