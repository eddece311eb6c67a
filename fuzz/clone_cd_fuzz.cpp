// Drives the CloneCD parser with arbitrary control text; the image beside it is answered from
// a fixed table, so nothing touches the disk.

#include "disc/ccd_ini_file.h"
#include "disc/clone_cd.h"
#include "fuzz_lookups.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto table = bq::parseCloneCd(text, bq::fuzz::kCloneCdPath, bq::fuzz::tableLookup(bq::fuzz::cloneCdFiles()));
    if (table) {
        if (table->tracks.size() > bq::kMaxTracks) __builtin_trap();
        for (const bq::TrackEntry& track : table->tracks)
            if (!track.fileName.empty() && track.fileName != "/f/game.img") __builtin_trap();
    }
    if (const auto ini = bq::CcdIniFile::parse(text)) {
        for (const auto& section : ini->sections())
            for (const auto& key : section.keys)
                if (ini->findSection(section.name) == nullptr || bq::CcdIniFile::findKey(section, key.name) == nullptr)
                    __builtin_trap();
    }
    return 0;
}
