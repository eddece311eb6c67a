#pragma once

#include "disc/byte_source.h"
#include "disc/track_table.h"

#include <optional>
#include <string>

namespace bq {

// The tracks a Nero image describes in its chunks at the end; every track lies in the image.
std::optional<TrackTable> parseNero(const ByteSource& image, const std::string& imagePath);

std::optional<TrackTable> parseNeroFile(const std::string& imagePath);

}  // namespace bq
