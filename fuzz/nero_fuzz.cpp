// Any bytes handed to the Nero parser end in a table or a refusal: no crash, no hang, no read
// outside the source, and never more tracks than a disc holds.

#include "disc/nero_image.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const bq::MemoryByteSource image(std::string(reinterpret_cast<const char*>(data), size));
    const std::string path = "fuzz.nrg";
    const auto table = bq::parseNero(image, path);
    if (!table) return 0;
    if (table->tracks.size() > bq::kMaxTracks || table->controlPath != path) std::abort();
    for (const bq::TrackEntry& track : table->tracks) {
        if (track.fileName != path) std::abort();
    }
    return 0;
}
