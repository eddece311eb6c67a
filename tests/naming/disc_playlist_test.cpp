/*
 * Checks how a folder's planned renames become a disc playlist. Each case's names go through
 * recordFolderRename into a plan, multiDiscFolders groups the plan by folder, and playlistOf
 * answers with a problem or with the playlist's folder, name and text.
 */
#include "naming/disc_playlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bq {
namespace {

// A folder of renamed images, each by its new name and the file a player opens.
MultiDiscFolder folderOf(const std::vector<std::pair<std::string, std::string>>& images)
{
    FolderRenamePlan plan{"/games", false, {}, {}};
    // Every image gets the same old path, so all of them fall into the one folder "/games/dump"
    // and only the new name and the playable file differ.
    for (const auto& [name, playable] : images) recordFolderRename(plan, "/games/dump/x", name, std::nullopt, playable);
    const std::vector<MultiDiscFolder> folders = multiDiscFolders(plan);
    return folders.empty() ? MultiDiscFolder{} : folders.front();
}

TEST(DiscPlaylist, NamesEachDiscsFileInDiscOrderOrNoneWhenTheFolderIsNoOneGame)
{
    // The discs are given out of order on purpose: sorted as text, "Disc 10 of 10" would come
    // before "Disc 2 of 10". In the "#1 Hit" case the "./" keeps a line from starting with "#".
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::string>> images;
        PlaylistProblem problem;
        std::string name = {};
        std::string text = {};
    } cases[] = {
        {"discs renamed out of order",
         {{"Game (Disc 10 of 10)", "Game (Disc 10 of 10).chd"},
          {"Game (Disc 2 of 10)", "Game (Disc 2 of 10).cue"},
          {"Game (Disc 1 of 10)", "Game (Disc 1 of 10).gdi"}},
         PlaylistProblem::None,
         "Game.m3u",
         "Game (Disc 1 of 10).gdi\nGame (Disc 2 of 10).cue\nGame (Disc 10 of 10).chd\n"},
        {"a name a player takes for a comment",
         {{"#1 Hit Disc2", "#1 Hit Disc2.cue"}, {"#1 Hit Disc1", "#1 Hit Disc1.cue"}},
         PlaylistProblem::None,
         "#1 Hit.m3u",
         "./#1 Hit Disc1.cue\n./#1 Hit Disc2.cue\n"},
        {"two games in one folder",
         {{"Alpha (Disc 1)", "Alpha (Disc 1).cue"}, {"Bravo (Disc 2)", "Bravo (Disc 2).cue"}},
         PlaylistProblem::NotOneGame},
        {"a game without disc numbers",
         {{"Alpha", "Alpha.cue"}, {"Alpha (Japan)", "Alpha (Japan).cue"}},
         PlaylistProblem::NotOneGame},
        {"a disc from an archive", {{"Game Disc1", "Game Disc1.cue"}, {"Game Disc2", ""}}, PlaylistProblem::NoDiscFile},
        {"a file name holding a line break",
         {{"Game Disc1", "Game Disc1.cue"}, {"Game Disc2", "Game\nDisc2.cue"}},
         PlaylistProblem::NoDiscFile},
    };
    for (const auto& c : cases) {
        const PlannedPlaylist planned = playlistOf(folderOf(c.images));
        EXPECT_EQ(planned.problem, c.problem) << c.what;
        // A case with a problem leaves name and text at their empty defaults, so there is nothing
        // further to compare.
        if (c.problem != PlaylistProblem::None) continue;
        EXPECT_EQ(planned.playlist.folder, "/games/dump") << c.what;
        EXPECT_EQ(planned.playlist.name, c.name) << c.what;
        EXPECT_EQ(planned.playlist.text, c.text) << c.what;
    }
}

}  // namespace
}  // namespace bq
