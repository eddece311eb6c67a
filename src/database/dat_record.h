#pragma once

// A database line made from a DAT's game: its title, the region and language tags of the title
// in the L column, its release date when the DAT gives a whole one. Nothing is invented.

#include "database/dat_game.h"
#include "database/title_record.h"

#include <string>
#include <string_view>

namespace bq {

// The title a game's line gets: its description, or its name when it has none.
std::string datTitle(const DatGame& game);

// The region and language tags among the bracketed groups of a title, without their brackets,
// joined by a space: "Game (Japan) (En,Ja) (Rev 1)" gives "Japan En,Ja". Empty when it has none.
std::string regionAndLanguageTags(std::string_view title);

// A release date as the database keeps one (YYYYMMDD), from 1998-07-08, 1998/07/08 or 19980708;
// empty for a year alone or anything that is no calendar day.
std::string datReleaseDate(std::string_view date);

TitleRecord datRecord(const DatGame& game, std::string id, std::string_view machineCode);

}  // namespace bq
