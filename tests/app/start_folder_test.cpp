/*
 * Checks how chooseStartFolder decides between a folder it is given, the working folder and a data
 * folder under home or XDG_DATA_HOME. Each test gets a fresh temporary tree containing
 * home/projects and passes home and the XDG value in as arguments. The returned choice is then
 * compared with what is on disk, since making the data folder, or leaving it unmade, is part of
 * the result.
 */
#include "app/start_folder.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace bq {
namespace {

using test::TempFolder;

class StartFolderTest : public ::testing::Test {
protected:
    StartFolderTest() { std::filesystem::create_directories(home() / "projects"); }
    std::filesystem::path home() const { return root_ / "home"; }

    // Built before the constructor body runs, so home() is already usable there.
    TempFolder root_;
};

TEST_F(StartFolderTest, WorkingFolderElsewhereThanHomeIsTheStartFolder)
{
    const StartFolderChoice choice = chooseStartFolder(std::nullopt, home() / "projects", home(), "");
    EXPECT_EQ(choice.folder, home() / "projects");
    EXPECT_TRUE(choice.error.empty());
    EXPECT_FALSE(std::filesystem::exists(home() / ".local"));
}

TEST_F(StartFolderTest, StartedInHomeOrRootTheDataFolderIsMadeAndUsed)
{
    struct Case {
        const char* what;
        std::filesystem::path working;
        std::string xdg;
        std::filesystem::path expected;
    };
    const std::vector<Case> cases = {
        {"home", home(), "", home() / ".local/share/barrowquint"},
        {"home spelled with a dot", home() / ".", "", home() / ".local/share/barrowquint"},
        {"root", "/", "", home() / ".local/share/barrowquint"},
        {"XDG_DATA_HOME set", home(), (root_ / "data").string(), root_ / "data/barrowquint"},
        {"relative XDG_DATA_HOME ignored", home(), "relative/data", home() / ".local/share/barrowquint"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for every row, or a folder made by an earlier row would satisfy the is_directory
        // check below.
        std::filesystem::remove_all(home() / ".local");
        const StartFolderChoice choice = chooseStartFolder(std::nullopt, c.working, home(), c.xdg);
        EXPECT_EQ(choice.folder, c.expected);
        EXPECT_TRUE(std::filesystem::is_directory(c.expected));
    }
}

TEST_F(StartFolderTest, AGivenFolderWinsAndAMissingOneIsAnError)
{
    // Paths compare element by element, so the match below needs the ".." resolved. The working
    // folder is home, which without a given folder would have led to .local.
    const StartFolderChoice given = chooseStartFolder(home() / "projects" / ".." / "projects", home(), home(), "");
    EXPECT_EQ(given.folder, home() / "projects");
    EXPECT_FALSE(std::filesystem::exists(home() / ".local"));

    // The working folder would be usable here, yet it does not stand in for the missing one.
    const StartFolderChoice missing = chooseStartFolder(home() / "nowhere", home() / "projects", home(), "");
    EXPECT_TRUE(missing.folder.empty());
    EXPECT_NE(missing.error.find("nowhere"), std::string::npos);
}

TEST_F(StartFolderTest, ADataFolderThatCannotBeMadeIsAnError)
{
    // A file where the folder should be.
    std::filesystem::create_directories(home() / ".local");
    {
        // The temporary stream creates an empty file and closes it at once.
        std::ofstream(home() / ".local" / "share");
    }
    const StartFolderChoice choice = chooseStartFolder(std::nullopt, home(), home(), "");
    EXPECT_TRUE(choice.folder.empty());
    EXPECT_FALSE(choice.error.empty());
}

}  // namespace
}  // namespace bq
