#pragma once

// Sheets name the data files of a disc set: an .mds file in its name table, a .gdi list on its
// track lines (a cue sheet's FILE lines are read and rewritten in disc/cue_file_list). Pure functions on the file's
// bytes; the encoding is kept (UTF-8 when the bytes are valid UTF-8, CP932 otherwise). Names handed in and out are
// UTF-8.

#include "disc/gdi_list.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bq {

// The .gdi list with the track files that have a new name renamed, a new name with blanks put in
// double quotes; everything else stays byte for byte. None when a new name cannot stand in a list
// (a double quote, a line break or a NUL in it).
std::optional<std::string> renameGdiTrackFiles(
    std::string_view bytes, const GdiList& list,
    const std::function<std::optional<std::string>(std::string_view)>& newNameOf);

struct MdsNameTable {
    std::vector<std::string> names;  // as stored ("*.mdf" stands for the .mds file's own base name)
    bool cp932 = false;
};

// The file-name table of an .mds file: entry count at byte 160, table offset at 164, entries
// of 16 bytes whose first 4 give the offset of a zero-terminated name. None when the table or
// a name lies outside the file, a name has no extension or runs past 4096 bytes.
std::optional<MdsNameTable> parseMdsNameTable(std::string_view bytes);
// The file up to its table, the entries pointing at the new names, then the names.
std::string renameMdsDataFiles(std::string_view bytes, const std::vector<std::string>& newNames, bool cp932);

// The extension of a name with its dot, or the empty text.
std::string_view extensionOf(std::string_view name);

}  // namespace bq
