#pragma once

// The playlist of a multi-disc game, which emulator frontends load to offer every disc of the
// game under one entry: TITLE.m3u beside the discs, naming each disc's playable file (its sheet,
// or the image itself, never a track's data file) relative to it, in disc order.

#include "naming/folder_rename_plan.h"

#include <string>

namespace bq {

struct DiscPlaylist {
    std::string folder;  // the discs' folder, as the plan names it
    std::string name;    // the game's title, ".m3u"
    std::string text;    // UTF-8 without BOM, one file a line, each ended by LF
};

enum class PlaylistProblem {
    None,
    NotOneGame,  // the folder's names are not the numbered discs of one title
    NoDiscFile,  // a disc has no file a playlist can name (an archive, a name with a line break)
};

struct PlannedPlaylist {
    DiscPlaylist playlist;
    PlaylistProblem problem = PlaylistProblem::None;
};

// The playlist of a folder the folder pass takes for the discs of one game. The discs must all
// carry a disc marker and name the same title without it: a folder holding two different games
// gets none, as such a playlist would offer one game's discs as the other's.
PlannedPlaylist playlistOf(const MultiDiscFolder& folder);

}  // namespace bq
