#pragma once

// The data files a cue sheet's FILE lines name, with the place of each name in the sheet's bytes:
// the one reading of FILE lines that the disc reader (cue_sheet.cpp) and the rewrite of a renamed
// set's sheet share, so that a sheet rewritten here names exactly what the reader then reads.
// Pure functions on the sheet's bytes.
//
// How a sheet is read, line by line:
// - Lines end at a line feed; a CR before it is dropped. A line longer than 510 bytes is read in
//   pieces of 510, each a line of its own, and a piece ends at a NUL byte (control_text.h).
// - Blanks separate words: space, tab, CR, vertical tab and form feed (the C library's isspace),
//   outside double quotes. A double quote opens or closes quoting and is no part of the word.
// - A line whose first word is FILE (in any case) names a data file by its second word, the
//   file's type by the third. The name is written either bare (no blank, no quote) or wholly in
//   one pair of double quotes; a name with a quote inside it, or a quote left open, names nothing.
// - The sheet is UTF-8 when its bytes are valid UTF-8, otherwise CP932; names are handed out,
//   and new names taken, as UTF-8.

#include "disc/parse_result.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bq {

// One word of a line, as the reader takes it.
struct CueWord {
    std::string text;  // quotes dropped
    size_t begin = 0;  // its bytes in the sheet, quotes included
    size_t end = 0;
    // How it was written: without quotes, wholly within one pair, or anything else (a quote
    // inside it, or left open).
    enum class Shape { Bare, Quoted, Mixed } shape = Shape::Bare;
};

// One line, or one 510-byte piece of a longer line.
struct CueLine {
    size_t number = 0;      // of the line in the sheet, from 1; the pieces of a line share it
    size_t pieceBegin = 0;  // where the piece starts in the sheet
    size_t lineEnd = 0;     // where its line's text ends (before a CR LF or LF)
    std::vector<CueWord> words;
};

// Every line of the sheet in order, as the rules above read it.
void forEachCueLine(std::string_view bytes, const std::function<void(const CueLine&)>& onLine);

// Whether the line is a FILE command.
bool isCueFileLine(const CueLine& line);

// The data file one FILE line names.
struct CueDataFile {
    std::string name;      // UTF-8
    std::string type;      // the word after the name as written ("BINARY", "WAVE"); empty when none
    size_t nameBegin = 0;  // the name's bytes in the sheet, quotes excluded
    size_t nameEnd = 0;
    bool quoted = false;
    size_t line = 0;        // from 1
    size_t pieceBegin = 0;  // the line's piece holding the name, and where its line ends (CueLine)
    size_t lineEnd = 0;
};

// What a FILE line names; the reason when it names nothing (no name, an empty one, a quote
// inside it or left open).
ParseResult<CueDataFile> readCueFileLine(const CueLine& line, bool cp932);

struct CueFileList {
    std::vector<CueDataFile> files;  // one per FILE line that names a file, in order
    bool cp932 = false;              // the sheet is not UTF-8
};

CueFileList parseCueFileList(std::string_view bytes);

// Whether a name can stand in a sheet at all: not empty, valid UTF-8, no double quote, line
// break or NUL, and in a CP932 sheet only characters CP932 holds.
bool cueSheetCanHoldName(std::string_view utf8Name, bool cp932);

// The sheet with each file newNameOf gives a new name renamed, in the sheet's encoding, a name
// with blanks put in double quotes; every other byte stays. None when a new name cannot stand in
// the sheet (cueSheetCanHoldName), when it would make its line longer than one piece (or move a
// piece boundary of a longer line), or when the result would not read back as the new names
// (a CP932 sheet whose rewritten bytes read as UTF-8): the caller keeps the sheet as it was.
std::optional<std::string> rewriteCueFileNames(
    std::string_view bytes, const CueFileList& list,
    const std::function<std::optional<std::string>(std::string_view utf8Name)>& newNameOf);

}  // namespace bq
