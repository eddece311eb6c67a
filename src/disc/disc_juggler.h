#pragma once

#include "disc/byte_source.h"
#include "disc/parse_result.h"
#include "disc/track_table.h"

#include <string>

namespace bq {

// The tracks a DiscJuggler image describes at its end; every track lies in the image itself. The
// reason when no layout reads the description (a track header's unknown mode or sector size
// when one layout found its headers).
ParseResult<TrackTable> parseDiscJuggler(const ByteSource& image, const std::string& imagePath);

ParseResult<TrackTable> parseDiscJugglerFile(const std::string& imagePath);

// The description has been written in several layouts, told apart only by where their fields
// stand; parseDiscJuggler tries them in the order 1 to kDiscJugglerLayoutCount and takes the
// first that reads. One layout alone, for tests that tell the layouts apart.
inline constexpr int kDiscJugglerLayoutCount = 8;
ParseResult<TrackTable> parseDiscJugglerLayout(const ByteSource& image, const std::string& imagePath, int layout);

}  // namespace bq
