#pragma once

// Logiqx XML DAT files (<datafile> with <game> or <machine> entries), read as a stream with
// libxml2's xmlTextReader: memory stays bounded by one game whatever the file's size. The parser
// runs without entity substitution, without loading a DTD or anything over the network, and a
// document that declares entities, or nests deeper than kDeepestDatNesting, is refused, so that
// nothing outside the file is read and no small file can grow into a large one.

#include "database/dat_game.h"

#include <string_view>

namespace bq {

// Reads the open file descriptor to its end (the caller keeps and closes it).
DatReadResult readLogiqxDat(int fd, const DatGameSink& onGame);

// The same over bytes in memory.
DatReadResult readLogiqxDatBytes(std::string_view bytes, const DatGameSink& onGame);

}  // namespace bq
