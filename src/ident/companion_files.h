#pragma once

// Companion files name the data files of a disc set: a cue sheet in its first line, an .mds
// file in its name table. Pure functions on the file's bytes; the encoding is kept (UTF-8 when
// the bytes are valid UTF-8, CP932 otherwise). Names handed in and out are UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bq {

struct CueFirstLine {
    std::string dataName;  // the file the first line names
    size_t nameBegin = 0;  // where that name stands in the file's bytes
    size_t nameEnd = 0;
    bool cp932 = false;
};

// The data file named in a cue sheet's first line: between the first double quote and the
// next one, or, for an unquoted line, after the first blank up to the next. None when the
// line names no file with an extension.
std::optional<CueFirstLine> parseCueFirstLine(std::string_view bytes);
// The cue sheet with that name replaced; everything else stays byte for byte.
std::string renameCueDataFile(std::string_view bytes, const CueFirstLine& line, std::string_view newDataName);

struct MdsNameTable {
    std::vector<std::string> names;  // as stored ("*.mdf" stands for the .mds file's own base name)
    bool cp932 = false;
};

// The file-name table of an .mds file: entry count at byte 160, table offset at 164, entries
// of 16 bytes whose first 4 give the offset of a zero-terminated name. None when the table or
// a name lies outside the file or a name has no extension.
std::optional<MdsNameTable> parseMdsNameTable(std::string_view bytes);
// The file up to its table, the entries pointing at the new names, then the names.
std::string renameMdsDataFiles(std::string_view bytes, const std::vector<std::string>& newNames, bool cp932);

// The extension of a name with its dot, or the empty text.
std::string_view extensionOf(std::string_view name);

}  // namespace bq
