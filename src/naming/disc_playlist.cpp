/*
 * Builds the text of a playlist in memory and writes no file. playlistOf first refuses a folder
 * whose names do not share one title, then sorts a copy of its discs by number and adds one line
 * for each. A refusal comes back in the result's problem, which must be read before the text.
 */
#include "naming/disc_playlist.h"

#include "platform/file_system.h"

#include <algorithm>
#include <limits>

namespace bq {
namespace {

bool oneGame(const MultiDiscFolder& folder)
{
    // A name that was nothing but its marker leaves no title, and the file would be called just
    // ".m3u".
    if (folder.title.find_first_not_of(" \u3000") == std::string::npos) return false;
    return std::all_of(folder.images.begin(), folder.images.end(), [&](const FolderRenameEntry& image) {
        const std::string_view name = lastComponent(image.newFolder);
        // With the title "Some Game", "Some Game Disc 2" passes; plain "Some Game" equals the
        // title too but fails, as it holds no marker.
        return stripDiscMarker(name) == folder.title && stripDiscMarker(name) != name;
    });
}

bool holdsControlCharacter(std::string_view name)
{
    return std::any_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

// A line starting with "#" is a comment to a player: such a name is written from "./".
std::string playlistLine(const std::string& name)
{
    return (name.starts_with('#') ? "./" + name : name) + "\n";
}

}  // namespace

PlannedPlaylist playlistOf(const MultiDiscFolder& folder)
{
    PlannedPlaylist planned{{folder.folder, folder.title + ".m3u", {}}, PlaylistProblem::None};
    if (!oneGame(folder)) {
        planned.problem = PlaylistProblem::NotOneGame;
        return planned;
    }
    std::vector<FolderRenameEntry> discs = folder.images;
    // A disc whose marker holds no number goes last; discs of one number keep the renames' order.
    const auto order = [](const FolderRenameEntry& disc) {
        return discNumber(lastComponent(disc.newFolder)).value_or(std::numeric_limits<unsigned>::max());
    };
    std::stable_sort(discs.begin(), discs.end(),
                     [&](const FolderRenameEntry& a, const FolderRenameEntry& b) { return order(a) < order(b); });
    for (const FolderRenameEntry& disc : discs) {
        if (disc.playable.empty() || holdsControlCharacter(disc.playable)) {
            planned.problem = PlaylistProblem::NoDiscFile;
            // The lines of the discs before this one stay in the text.
            return planned;
        }
        planned.playlist.text += playlistLine(disc.playable);
    }
    return planned;
}

}  // namespace bq
