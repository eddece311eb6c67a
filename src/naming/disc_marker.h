#pragma once

// The disc number in the title of one disc of a multi-disc game. Titles carry it in one of two
// ways: the word Disc after a blank ("Final Fantasy VII Disc1", "Some Game Disc 2", also with an
// ideographic space or in full-width letters), or, in DAT titles, in brackets after a blank
// ("Other (Disc 1)", "Other (Disc 1 of 2)"). The folder pass names a game's folder without it,
// and a playlist orders the game's discs by it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace bq {

// Where the marker stands in the title's code points, and the number it gives, if any.
struct DiscMarker {
    size_t at = 0;
    size_t length = 0;
    std::optional<unsigned> number;
};

// The first marker of the title: a bracketed one first, else " Disc", "　Disc", " Ｄｉｓｃ" or
// "　Ｄｉｓｃ", tried in that order, with the blank and number after it, or else the one character
// after it.
std::optional<DiscMarker> findDiscMarker(std::u32string_view title);

// The title without its marker; a title without one is returned as it is.
std::string stripDiscMarker(std::string_view title);

// The number of the title's marker; none without a marker or a number in it.
std::optional<unsigned> discNumber(std::string_view title);

}  // namespace bq
