// Drives the cue sheet parser with arbitrary sheet text; the data files it may name are
// answered from a fixed table, so nothing touches the disk.

#include "disc/cue_sheet.h"
#include "fuzz_lookups.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto& files = bq::fuzz::cueSheetFiles();
    const bq::DataFileLookup lookup = bq::fuzz::tableLookup(files);
    const auto table =
        bq::parseCueSheet(std::string_view(reinterpret_cast<const char*>(data), size), bq::fuzz::kCueSheetPath, lookup);
    if (table) {
        if (table->tracks.size() > bq::kMaxTracks) __builtin_trap();
        for (const bq::TrackEntry& track : table->tracks)
            if (track.sectorSize == 0 || !files.contains(track.fileName)) __builtin_trap();
    }
    return 0;
}
