// Drives the .gdi list parser with arbitrary list text; the track files it may name are
// answered from a fixed table, so nothing touches the disk.

#include "disc/gdi_list.h"
#include "fuzz_lookups.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto& files = bq::fuzz::gdiListFiles();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto table = bq::parseGdiList(text, bq::fuzz::kGdiListPath, bq::fuzz::tableLookup(files));
    const auto list = bq::readGdiList(text);
    if (table.has_value() && !list.has_value()) __builtin_trap();
    if (list) {
        // Every name's place lies inside the text, as the rename rewrites it there.
        for (const bq::GdiTrackLine& track : list->tracks)
            if (track.nameBegin > track.nameEnd || track.nameEnd > size) __builtin_trap();
    }
    if (table) {
        if (table->tracks.empty() || table->tracks.size() > bq::kMaxTracks) __builtin_trap();
        for (const bq::TrackEntry& track : table->tracks)
            if (track.sectorSize == 0 || !files.contains(track.fileName)) __builtin_trap();
    }
    return 0;
}
