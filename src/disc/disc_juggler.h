#pragma once

#include "disc/byte_source.h"
#include "disc/track_table.h"

#include <optional>
#include <string>

namespace bq {

// The tracks a DiscJuggler image describes at its end; every track lies in the image itself.
std::optional<TrackTable> parseDiscJuggler(const ByteSource& image, const std::string& imagePath);

std::optional<TrackTable> parseDiscJugglerFile(const std::string& imagePath);

}  // namespace bq
