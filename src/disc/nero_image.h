#pragma once

#include "disc/byte_source.h"
#include "disc/parse_result.h"
#include "disc/track_table.h"

#include <string>

namespace bq {

// The tracks a Nero image describes in its chunks at the end; every track lies in the image.
// The reason when the chunks cannot be read.
ParseResult<TrackTable> parseNero(const ByteSource& image, const std::string& imagePath);

ParseResult<TrackTable> parseNeroFile(const std::string& imagePath);

}  // namespace bq
