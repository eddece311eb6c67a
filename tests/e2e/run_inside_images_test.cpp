// A run that lives inside the folder it renames: started from a game's folder ("roms/tools" with
// -f ..), or keeping its start folder, database or report in one. The folder pass passes over a
// folder that holds any of them, says why, and renames the others; a dry run foresees the same.

#include "e2e/cli_fixture.h"

namespace bq::test {
namespace {

const std::string kHoldsRun = "Folder not renamed, it holds the start folder or a file of this run : ";

struct Game {
    std::string folder;  // under the image folder, holding the image "<folder>.gba"
    std::string title;
    std::string code;
};

const Game kGames[] = {
    {"tools", "Sky Kingdom", "QSKJ"},
    {"other", "Moon Base", "QMNJ"},
    {"deep", "Road Racer", "QRRJ"},
};

class RunInsideImages : public CliTest {
protected:
    void writeGames()
    {
        std::vector<std::string> lines;
        for (const Game& game : kGames) {
            writeTree(images(), {{game.folder + "/" + game.folder + ".gba", gbaImage("GAME", game.code, "01")}});
            lines.push_back(databaseLine(game.code, game.title, "GBA"));
        }
        std::filesystem::create_directories(images() / "deep" / "sub");
        writeDatabase(lines);
    }
};

TEST_F(RunInsideImages, AFolderHoldingTheRunOrItsFilesIsPassedOverWithAReasonAndTheOthersRenamed)
{
    struct Case {
        const char* what;
        std::string workingFolder;   // under the image folder; empty: the start folder beside it
        std::string folderArgument;  // the image folder as given; empty: its whole path
        std::string databaseFolder;  // under the image folder; empty: the start folder beside it
        std::vector<std::string> extra;
        std::string kept;  // the game folder passed over
        bool dryRun = false;
        size_t notImages = 0;  // files of the run that the image search meets, as any other file
    };
    const std::string otherStart = (images() / "other").string();
    const std::string report = (images() / "deep" / "sub" / "report.csv").string();
    const Case cases[] = {
        {"started from a game's folder", "tools", "..", "", {}, "tools"},
        {"the same, previewed", "tools", "..", "", {"--dry-run"}, "tools", true},
        {"started from a folder inside a game's folder", "deep/sub", "../..", "", {}, "deep"},
        {"a start folder named in a game's folder", "", "", "", {"--start-folder", otherStart}, "other"},
        {"the report file in a game's folder", "", "", "", {"--report", report}, "deep"},
        {"the database in a game's folder", "", "", "tools", {}, "tools", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetFolders();
        writeGames();
        std::filesystem::path database = start() / "titles.txt";
        if (!c.databaseFolder.empty()) {
            std::filesystem::rename(database, images() / c.databaseFolder / "titles.txt");
            database = images() / c.databaseFolder / "titles.txt";
        }
        std::vector<std::string> arguments{"rename",
                                           "-m",
                                           "GBA",
                                           "--subfolders",
                                           "--rename-folders",
                                           "-f",
                                           c.folderArgument.empty() ? images().string() : c.folderArgument,
                                           "-d",
                                           database.string()};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        const std::filesystem::path working = c.workingFolder.empty() ? start() : images() / c.workingFolder;

        const ProgramResult result = runProgram(BARROWQUINT_BINARY, working, arguments, environment());

        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_NE(result.out.find(renameSummary({.renamed = 3, .noId = c.notImages})), std::string::npos) << result.out;
        for (const Game& game : kGames) {
            SCOPED_TRACE(game.folder);
            const bool kept = game.folder == c.kept;
            const std::string oldFolder = (images() / game.folder).string();
            const std::string heldNotice = kHoldsRun + oldFolder + " -> " + (images() / game.title).string();
            EXPECT_EQ(result.err.find(heldNotice) != std::string::npos, kept) << result.err;
            if (c.dryRun) {
                EXPECT_TRUE(std::filesystem::exists(images() / game.folder / (game.folder + ".gba")));
                EXPECT_EQ(result.out.find(oldFolder + "/ -> " + game.title + "/") != std::string::npos, !kept)
                    << result.out;
                continue;
            }
            EXPECT_TRUE(std::filesystem::exists(images() / (kept ? game.folder : game.title) / (game.title + ".gba")));
            EXPECT_EQ(std::filesystem::exists(images() / game.folder), kept);
            EXPECT_EQ(std::filesystem::exists(images() / game.title), !kept);
        }
    }
}

}  // namespace
}  // namespace bq::test
