#pragma once

// clrmamepro text DAT files: blocks such as game ( name "…" description "…" serial "…"
// rom ( name … size … crc … ) ), read as a stream of tokens, so that memory stays bounded by one
// game. The parser keeps no stack of its own beyond a depth counter: nesting deeper than
// kDeepestDatNesting is refused.

#include "database/dat_game.h"

#include <istream>

namespace bq {

DatReadResult readClrMameProDat(std::istream& in, const DatGameSink& onGame);

}  // namespace bq
