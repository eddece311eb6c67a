#pragma once

// GameCube discs are kept plain or in one of the compressed containers collections use. Each
// container is told by the magic its file starts with and read lazily as the disc it holds, so
// that the disc header costs a block, not the whole file.

#include "disc/byte_source.h"
#include "disc/parse_result.h"

#include <memory>

namespace bq {

// The disc inside file, which must outlive it: null when file starts with no container's magic
// and is read as the disc itself; why not when it is a container that cannot be read.
ParseResult<std::unique_ptr<ByteSource>> openGameCubeContainer(const ByteSource& file);

}  // namespace bq
