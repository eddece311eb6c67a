// The window started on a real X display (Xvfb) and used through its controls, as a user would.

#include "profile/settings_file.h"
#include "support/file_bytes.h"
#include "support/rom_builder.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <regex>

namespace bq {
namespace {

using test::TempFolder;

// The share of light pixels in a part of the picture, from ImageMagick.
double lightShare(const std::filesystem::path& picture, int x, int y, int width, int height)
{
    const test::ProgramResult result = test::runProgram(
        "/usr/bin/convert", picture.parent_path(),
        {picture.string(), "-crop",
         std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" + std::to_string(y),
         "+repage", "-colorspace", "Gray", "-threshold", "50%", "-format", "%[fx:mean]", "info:"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    return std::stod(result.out.empty() ? "-1" : result.out);
}

struct Size {
    int width = 0;
    int height = 0;
};

Size pictureSize(const std::filesystem::path& picture)
{
    const test::ProgramResult result =
        test::runProgram("/usr/bin/identify", picture.parent_path(), {"-format", "%w %h", picture.string()});
    Size size;
    std::sscanf(result.out.c_str(), "%d %d", &size.width, &size.height);
    return size;
}

TEST(GuiTest, ARenameThroughTheControlsOfTheRealWindow)
{
    TempFolder start;
    const std::filesystem::path games = start / "games";
    std::filesystem::create_directories(games);
    test::writeBytes(games / "first.gba", test::gbaImage("ROAD", "BQRE", "01"));
    test::writeBytes(games / "first.sav", "save");
    test::writeBytes(games / "second.gba", test::gbaImage("UNKNOWN", "ZZZZ", "01"));
    const std::filesystem::path database = start / "titles.csv";
    test::writeBytes(database, "BQRE,Road Racer,,,,,,GBA,,\r\n");
    const std::filesystem::path screenshot = std::filesystem::path(BARROWQUINT_BUILD_DIR) / "gui-window.png";
    std::filesystem::remove(screenshot);

    const test::ProgramResult run =
        test::runProgram("/usr/bin/xvfb-run", start.path(),
                         {"-a", "-s", "-screen 0 1280x1024x24", BARROWQUINT_GUI_DRIVER, BARROWQUINT_GUI_BINARY,
                          start.path().string(), games.string(), database.string(), screenshot.string()},
                         {"LANG=ja_JP.UTF-8", "LC_ALL=", "LSAN_OPTIONS=suppressions=" BARROWQUINT_GUI_LEAKS});
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;

    // The rename happened, the whole set moved, the unknown image stayed.
    EXPECT_TRUE(std::filesystem::exists(games / "Road Racer [BQRE].gba"));
    EXPECT_TRUE(std::filesystem::exists(games / "Road Racer [BQRE].sav"));
    EXPECT_FALSE(std::filesystem::exists(games / "first.gba"));
    EXPECT_TRUE(std::filesystem::exists(games / "second.gba"));
    EXPECT_TRUE(std::filesystem::exists(start / "log.txt"));
    // Closing the window kept what was typed.
    EXPECT_EQ(loadSettings(StartDirectory(start.path())).databaseFile, database.string());
    EXPECT_EQ(loadSettings(StartDirectory(start.path())).language, "Japanese");

    // The picture is the window, of the size the driver saw, and the window is of a size a
    // readable font needs and a screen holds.
    std::smatch reported;
    const std::string out = run.out;
    ASSERT_TRUE(std::regex_search(out, reported, std::regex("window (\\d+)x(\\d+)")));
    const int width = std::stoi(reported[1]);
    const int height = std::stoi(reported[2]);
    const Size picture = pictureSize(screenshot);
    EXPECT_EQ(picture.width, width);
    EXPECT_EQ(picture.height, height);
    EXPECT_GE(width, 480);
    EXPECT_LE(width, 1280);
    EXPECT_GE(height, 320);
    EXPECT_LE(height, 1024);

    // Text where the folder label heads the fields, beside the narrow preset column, and where
    // the status line stands at the foot; nothing in the gap under the file-name options.
    // Places are in thousandths of the window, as the layout scales with the font.
    const auto share = [&](int x, int y, int w, int h) {
        return lightShare(screenshot, x * width / 1000, y * height / 1000, w * width / 1000, h * height / 1000);
    };
    const double folderLabel = share(210, 28, 400, 32);
    EXPECT_GT(folderLabel, 0.5);
    EXPECT_LT(folderLabel, 0.97);
    const double statusLine = share(18, 940, 100, 32);
    EXPECT_LT(statusLine, 0.97);
    EXPECT_DOUBLE_EQ(share(560, 830, 200, 50), 1.0);
}

}  // namespace
}  // namespace bq
