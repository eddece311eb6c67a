// Drives the cue sheet parser with arbitrary sheet text; the data files it may name are
// answered from a fixed table, so nothing touches the disk.

#include "disc/cue_sheet.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::map<std::string, std::uint64_t> files = {
        {"/f/game.bin", 1000ull * 2352}, {"/f/a.bin", 75ull * 2048}, {"/f/b.bin", 0},
        {"/f/sub/c.bin", 12345},         {"/big.bin", ~0ull},          {"/f/huge.bin", 1ull << 62},
    };
    const bq::DataFileLookup lookup = [](const std::string& path) -> std::optional<bq::FoundDataFile> {
        const auto found = files.find(path);
        if (found == files.end()) return std::nullopt;
        return bq::FoundDataFile{path, found->second};
    };
    const auto table = bq::parseCueSheet(std::string_view(reinterpret_cast<const char*>(data), size), "/f/game.cue", lookup);
    if (table) {
        if (table->tracks.size() > bq::kMaxTracks) __builtin_trap();
        for (const bq::TrackEntry& track : table->tracks)
            if (track.sectorSize == 0 || !files.contains(track.fileName)) __builtin_trap();
    }
    return 0;
}
