#pragma once

// A DAT file of either kind, told apart by its first bytes.

#include "database/dat_game.h"

#include <filesystem>
#include <string_view>

namespace bq {

enum class DatFormat { None, LogiqxXml, ClrMamePro };

// The kind the bytes at the start of a file show: "<" after an optional byte order mark and
// white space is XML, a known block word followed by "(" is clrmamepro text.
DatFormat datFormatOf(std::string_view head);

// Reads the file by its kind; a file that is no regular file is not read (a FIFO would hold the
// run).
DatReadResult readDatFile(const std::filesystem::path& file, const DatGameSink& onGame);

}  // namespace bq
