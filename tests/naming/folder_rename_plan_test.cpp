/*
 * Checks the pass that renames folders after the images in them. recordFolderRename collects an
 * entry per image, given its old path and new name; applyFolderRenames then moves the folders and
 * returns what it could not move, while previewFolderRenames foretells the same result. Most tests
 * build real folders in a temporary place, record images that need not exist as files, and look at
 * the disk afterwards. stripDiscMarker and discNumber, which read the disc marker in a name, are
 * checked on plain strings.
 */
#include "naming/folder_rename_plan.h"
#include "platform/file_system.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace bq {
namespace {

using test::TempFolder;
using test::writeBytes;

TEST(StripDiscMarker, RemovesTheFirstMarkerAndTheCharacterAfterIt)
{
    // The blank before the marker goes with it, be it ASCII or full-width, and a name without that
    // blank, such as "Other(Disc 1)", stays whole. In "Some Game Disc A" no digit follows, so just
    // the one character after "Disc" is taken and "A" closes up to "Game". A bracketed form must
    // be complete: "(Disc 1 of)" is no marker.
    const std::pair<const char*, const char*> cases[] = {
        {"Final Fantasy VII Disc1", "Final Fantasy VII"},
        {"Some Game Disc 1", "Some Game"},
        {"Some Game Disc 12 (J)", "Some Game (J)"},
        {"Some Game Disc A", "Some GameA"},
        {"Other (Disc 1)", "Other"},
        {"Other (Disc 2 of 3) (Japan)", "Other (Japan)"},
        {"Other　(Disc 1)", "Other"},
        {"Other(Disc 1)", "Other(Disc 1)"},
        {"Other (Disc One)", "Other (Disc One)"},
        {"Other (Disc 1 of)", "Other (Disc 1 of)"},
        {"Game　Disc2", "Game"},
        {"Game Ｄｉｓｃ３ (J)", "Game (J)"},
        {"Game　Ｄｉｓｃ１", "Game"},
        {"Game Disc", "Game"},
        {"Discworld", "Discworld"},
        {"Game Disc1 Disc2", "Game Disc2"},
        {"Game ＤＩＳＣ１", "Game ＤＩＳＣ１"},
    };
    for (const auto& [name, stripped] : cases) EXPECT_EQ(stripDiscMarker(name), stripped) << name;
}

// The disc number a playlist orders the discs by, from the marker the pass strips.
TEST(DiscNumber, IsTheNumberOfTheMarkerThePassStrips)
{
    // A marker can be stripped and still carry no number: "Game Disc" loses its marker above but
    // yields nullopt here. Of "(Disc 2 of 3)" the disc's own number counts, not the total.
    const std::pair<const char*, std::optional<unsigned>> cases[] = {
        {"Final Fantasy VII Disc1", 1u}, {"Some Game Disc 10", 10u},  {"Other (Disc 2 of 3)", 2u},
        {"Other (Disc 11)", 11u},        {"Game　Ｄｉｓｃ３", 3u},    {"Game Disc", std::nullopt},
        {"Game DiscA", std::nullopt},    {"Discworld", std::nullopt},
    };
    for (const auto& [name, number] : cases) EXPECT_EQ(discNumber(name), number) << name;
}

// Gives each test a fresh temporary folder as the scan folder and an empty plan to record into.
class FolderPass : public ::testing::Test {
protected:
    // The scan folder ends in a slash here, while the FolderPassBounds tests give it without one,
    // so both spellings are covered.
    void SetUp() override { plan.scanFolder = folder.path().string() + "/"; }
    std::string path(const std::string& relative) const { return (folder / relative).string(); }
    // The file stays empty because these tests follow a file by its name and place, not by its
    // content.
    void image(const std::string& relative) { writeBytes(folder / relative, ""); }

    TempFolder folder;
    FolderRenamePlan plan;
};

TEST_F(FolderPass, TwoDiscsInOneFolderLoseTheMarkerAndOneKeepsIt)
{
    for (const char* dir : {"ff7", "ff7_1"}) std::filesystem::create_directory(folder / dir);
    image("ff7/Final Fantasy VII Disc1.bin");
    image("ff7_1/Final Fantasy VII Disc1.bin");
    // The first argument is the image's old path, and its parent is the folder to rename: "ff7"
    // gets two records and so drops "Disc1", while "ff7_1" gets one and keeps it. Without that
    // difference both would want the same name.
    recordFolderRename(plan, path("ff7/ff7_1"), "Final Fantasy VII Disc1", std::nullopt);
    recordFolderRename(plan, path("ff7/ff7_2"), "Final Fantasy VII Disc2", std::nullopt);
    recordFolderRename(plan, path("ff7_1/ff7_1"), "Final Fantasy VII Disc1", std::nullopt);
    recordFolderRename(plan, path("game"), "Root image", std::nullopt);  // right in the scanned folder
    applyFolderRenames(plan);
    EXPECT_TRUE(std::filesystem::exists(folder / "Final Fantasy VII" / "Final Fantasy VII Disc1.bin"));
    EXPECT_TRUE(std::filesystem::exists(folder / "Final Fantasy VII Disc1" / "Final Fantasy VII Disc1.bin"));
    EXPECT_FALSE(std::filesystem::exists(folder / "Root image"));
}

// Titles from DATs write the number as "(Disc 1)" or "(Disc 1 of 2)", other databases as "Disc 1":
// the folder of the discs takes the game's name without it, and without the blank before it.
TEST_F(FolderPass, TheDiscNumberFormsOfDatTitlesLeaveTheGamesName)
{
    // In the last case the marker stands in the middle, so the region after it must survive with a
    // single blank: "Fourth (Japan)".
    const struct {
        const char* first;
        const char* second;
        const char* folder;
    } cases[] = {
        {"Some Game Disc 1", "Some Game Disc 2", "Some Game"},
        {"Other (Disc 1)", "Other (Disc 2)", "Other"},
        {"Third (Disc 1 of 2)", "Third (Disc 2 of 2)", "Third"},
        {"Fourth (Disc 1) (Japan)", "Fourth (Disc 2) (Japan)", "Fourth (Japan)"},
    };
    for (const auto& c : cases) {
        const std::string old = std::string("old ") + c.folder;
        std::filesystem::create_directory(folder / old);
        // A plan of its own for each case keeps the entries of earlier cases, whose folders have
        // already moved, out of this pass.
        FolderRenamePlan one{plan.scanFolder, false, {}, {}};
        recordFolderRename(one, path(old + "/a"), c.first, std::nullopt);
        recordFolderRename(one, path(old + "/b"), c.second, std::nullopt);
        EXPECT_TRUE(applyFolderRenames(one).empty()) << c.first;
        EXPECT_TRUE(std::filesystem::is_directory(folder / c.folder)) << c.first;
        EXPECT_FALSE(std::filesystem::exists(folder / old)) << c.first;
    }
}

TEST_F(FolderPass, AMarkerInAParentFolderNameIsLeftAlone)
{
    // Only the last component may lose its marker. Stripping the whole path would aim at
    // "Box/Title", below a folder that does not exist.
    std::filesystem::create_directories(folder / "Box Disc1" / "game");
    recordFolderRename(plan, path("Box Disc1/game/a"), "Title Disc1", std::nullopt);
    recordFolderRename(plan, path("Box Disc1/game/b"), "Title Disc2", std::nullopt);
    applyFolderRenames(plan);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "Box Disc1" / "Title"));
}

TEST_F(FolderPass, AnExistingFolderIsNeverReplaced)
{
    // A file in each folder shows that the two are neither merged nor swapped when the target name
    // is in use.
    std::filesystem::create_directory(folder / "old");
    std::filesystem::create_directory(folder / "Taken");
    image("old/a.bin");
    image("Taken/keep.bin");
    recordFolderRename(plan, path("old/a"), "Taken", std::nullopt);
    const auto failures = applyFolderRenames(plan);
    ASSERT_EQ(failures.size(), 1u);  // reported, not dropped
    EXPECT_EQ(failures[0].entry.oldFolder, path("old"));
    EXPECT_EQ(failures[0].error, std::errc::file_exists);
    EXPECT_TRUE(std::filesystem::exists(folder / "old" / "a.bin"));
    EXPECT_TRUE(std::filesystem::exists(folder / "Taken" / "keep.bin"));
    EXPECT_FALSE(std::filesystem::exists(folder / "Taken" / "a.bin"));
}

// A preview names the renames the pass then makes, and the failures it then meets, moving nothing.
TEST_F(FolderPass, APreviewForetellsThePassAndMovesNothing)
{
    // Each folder stands for one outcome: "two" and "one" can move, "clash" meets a folder on
    // disk, and "late" meets a name that is free on disk but claimed earlier in the same plan.
    // "file" is a regular file where a folder is expected.
    for (const char* dir : {"two", "one", "clash", "Taken", "late"}) std::filesystem::create_directory(folder / dir);
    writeBytes(folder / "file", "");
    // With times asked for, a preview that wrote them would show up in the modification time
    // compared below.
    plan.setTimes = true;
    recordFolderRename(plan, path("two/a"), "Game Disc1", 946652400);
    recordFolderRename(plan, path("two/b"), "Game Disc2", 946652400);
    recordFolderRename(plan, path("one/a"), "Other", std::nullopt);
    recordFolderRename(plan, path("clash/a"), "Taken", std::nullopt);  // a folder of that name is there
    recordFolderRename(plan, path("late/a"), "Other", std::nullopt);   // "one" takes that name first
    recordFolderRename(plan, path("file/a"), "Never", std::nullopt);   // no folder at all
    const auto listing = [&] {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            names.insert(entry.path().filename());
        return names;
    };
    const std::set<std::string> before = listing();
    // The time is read before the preview, since the listing alone would not reveal a changed
    // timestamp.
    struct stat status {};
    ASSERT_EQ(::stat(path("two").c_str(), &status), 0);

    const FolderRenamePreview preview = previewFolderRenames(plan);

    EXPECT_EQ(listing(), before);
    struct stat after {};
    ASSERT_EQ(::stat(path("two").c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, status.st_mtim.tv_sec);
    std::vector<std::pair<std::string, std::string>> renames;
    for (const FolderRenameEntry& entry : preview.renames) renames.emplace_back(entry.oldFolder, entry.newFolder);
    // "two" was recorded twice but appears once, under the name without its marker, and the
    // renames keep the order in which they were recorded.
    EXPECT_EQ(renames, (std::vector<std::pair<std::string, std::string>>{{path("two"), path("Game")},
                                                                         {path("one"), path("Other")}}));
    std::vector<std::pair<std::string, std::error_code>> failures;
    for (const FolderRenameFailure& failure : preview.failures)
        failures.emplace_back(failure.entry.oldFolder, failure.error);
    // The order matters too: the vectors are compared element by element, so failures must come in
    // recording order.
    const std::vector<std::pair<std::string, std::error_code>> expectedFailures = {
        {path("clash"), std::make_error_code(std::errc::file_exists)},
        {path("late"), std::make_error_code(std::errc::file_exists)},
        {path("file"), std::make_error_code(std::errc::not_a_directory)}};
    EXPECT_EQ(failures, expectedFailures);

    // The same plan is applied after its preview, so the preview must leave it usable, and the
    // real pass must report exactly the failures foretold.
    std::vector<std::pair<std::string, std::error_code>> applied;
    for (const FolderRenameFailure& failure : applyFolderRenames(plan))
        applied.emplace_back(failure.entry.oldFolder, failure.error);
    EXPECT_EQ(applied, expectedFailures);
    EXPECT_EQ(listing(), (std::set<std::string>{"Game", "Other", "clash", "Taken", "late", "file"}));
}

// The run's own paths, however spelt (through "..", through a link, a file not made yet), keep
// every folder that holds them; the others are renamed as ever.
TEST_F(FolderPass, AFolderHoldingAPathOfTheRunIsPassedOverInPreviewAndPass)
{
    // "free" holds none of the run's paths and is the control: it must still be renamed while the
    // other three stay.
    for (const char* dir : {"tools", "deep/sub", "linked", "free"}) std::filesystem::create_directories(folder / dir);
    TempFolder elsewhere;
    std::filesystem::create_directory_symlink(folder / "linked", elsewhere / "link");
    // "deep" is held back by a report two levels down that does not exist yet, and "linked" by a
    // file reached through a link from outside the scan folder. The last path lies outside the
    // scan folder and holds nothing back.
    plan.runPaths = {path("tools") + "/../tools", path("deep/sub/report.csv"),
                     (elsewhere / "link" / "titles.txt").string(), elsewhere.path().string()};
    for (const char* dir : {"tools", "deep", "linked", "free"})
        recordFolderRename(plan, path(std::string(dir) + "/a"), std::string("New ") + dir, std::nullopt);
    // A folder passed over is reported with holdsRunPath set and no error code, which tells it
    // apart from a rename that was tried and failed.
    const auto outcomes = [&](const std::vector<FolderRenameFailure>& failures) {
        std::vector<std::pair<std::string, bool>> found;
        for (const FolderRenameFailure& failure : failures) {
            EXPECT_FALSE(failure.error) << failure.entry.oldFolder;
            found.emplace_back(failure.entry.oldFolder, failure.holdsRunPath);
        }
        return found;
    };
    const std::vector<std::pair<std::string, bool>> passedOver{
        {path("tools"), true}, {path("deep"), true}, {path("linked"), true}};

    const FolderRenamePreview preview = previewFolderRenames(plan);
    ASSERT_EQ(preview.renames.size(), 1u);
    EXPECT_EQ(preview.renames[0].oldFolder, path("free"));
    EXPECT_EQ(outcomes(preview.failures), passedOver);

    // The preview and the pass must agree on the folders passed over, in the same order.
    EXPECT_EQ(outcomes(applyFolderRenames(plan)), passedOver);
    for (const char* kept : {"tools", "deep/sub", "linked", "New free"})
        EXPECT_TRUE(std::filesystem::is_directory(folder / kept)) << kept;
    EXPECT_FALSE(std::filesystem::exists(folder / "free"));
}

TEST_F(FolderPass, TimesAreSetOnlyWhenAsked)
{
    std::filesystem::create_directory(folder / "a");
    std::filesystem::create_directory(folder / "b");
    // The switch alone is not enough: a folder's time is set only if its record also carries one,
    // so "B2" must not end up with the time given for "A2".
    plan.setTimes = true;
    recordFolderRename(plan, path("a/x"), "A2", 946652400);
    recordFolderRename(plan, path("b/x"), "B2", std::nullopt);  // a title without a usable date
    applyFolderRenames(plan);
    struct stat status {};
    ASSERT_EQ(::stat(path("A2").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtime, 946652400);
    ASSERT_EQ(::stat(path("B2").c_str(), &status), 0);
    EXPECT_NE(status.st_mtime, 946652400);
}

TEST_F(FolderPass, NeighbouringEntriesCollapseButAFolderCountsAllItsImages)
{
    std::filesystem::create_directory(folder / "a");
    std::filesystem::create_directory(folder / "b");
    // The two records of "a" are split by one of "b", so they are not neighbours. Counting only
    // neighbours would see one image each time, and the folder would keep its marker as "Game
    // Disc1".
    recordFolderRename(plan, path("a/1"), "Game Disc1", std::nullopt);
    recordFolderRename(plan, path("b/1"), "Other", std::nullopt);
    recordFolderRename(plan, path("a/2"), "Game Disc2", std::nullopt);
    EXPECT_TRUE(applyFolderRenames(plan).empty());
    // "a" counted two images, so its marker goes; its second run finds it already moved.
    EXPECT_TRUE(std::filesystem::is_directory(folder / "Game"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "Other"));
    EXPECT_FALSE(std::filesystem::exists(folder / "Game Disc2"));
}

// Guards the limit of the pass: a folder is accepted only if it really lies below the scan folder,
// whatever its path looks like as text.
TEST(FolderPassBounds, NoFolderOutsideTheScanFolderIsRenamed)
{
    TempFolder root;
    for (const char* dir : {"scan/sub", "scan2/sub", "outside"}) std::filesystem::create_directories(root / dir);
    FolderRenamePlan plan;
    // Without a closing slash, "scan" is also a textual prefix of "scan2", so a plain comparison
    // of beginnings would let the sibling through.
    plan.scanFolder = (root / "scan").string();
    // Image base paths whose folder is not below the scan folder, though the text may start alike.
    const std::pair<const char*, const char*> cases[] = {
        {"scan2/sub/a", "scan2/New"},         // a sibling whose name only starts like it
        {"outside/a", "New outside"},         // beside it
        {"scan/../outside/a", "New dotted"},  // below it in words only
        {"scan/sub/../../outside/a", "New up"},
    };
    for (const auto& [image, moved] : cases) {
        SCOPED_TRACE(image);
        // Just the last component of the second column is used as the new name, for instance "New"
        // from "scan2/New".
        recordFolderRename(plan, (root / image).string(), lastComponent(moved), std::nullopt);
        // The refusal happens while recording, so the shared plan stays empty through all cases,
        // and the pass below has neither anything to move nor a failure to report.
        EXPECT_TRUE(plan.entries.empty());
    }
    EXPECT_TRUE(applyFolderRenames(plan).empty());
    for (const char* dir : {"scan/sub", "scan2/sub", "outside"})
        EXPECT_TRUE(std::filesystem::is_directory(root / dir)) << dir;
}

// Unlike the paths above, this one is recorded, because its text does lie below the scan folder.
// The link is noticed only when the pass comes to rename it.
TEST(FolderPassBounds, ALinkInAFoldersPlaceIsNeitherRenamedNorFollowed)
{
    TempFolder root;
    std::filesystem::create_directories(root / "scan");
    std::filesystem::create_directories(root / "target");
    // The link points to a real directory outside the scan folder, so a check that followed it
    // would find a directory and go ahead.
    std::filesystem::create_directory_symlink(root / "target", root / "scan" / "link");
    FolderRenamePlan plan;
    plan.scanFolder = (root / "scan").string();
    recordFolderRename(plan, (root / "scan" / "link" / "a").string(), "Title", std::nullopt);

    const auto failures = applyFolderRenames(plan);

    ASSERT_EQ(failures.size(), 1u);  // said, not dropped
    // The error describes the link itself, not the directory it leads to.
    EXPECT_EQ(failures[0].error, std::errc::not_a_directory);
    // Both the link and its target must remain under their old names, and no "Title" may appear in
    // the scan folder.
    EXPECT_TRUE(std::filesystem::is_symlink(root / "scan" / "link"));
    EXPECT_TRUE(std::filesystem::is_directory(root / "target"));
    EXPECT_FALSE(std::filesystem::exists(root / "scan" / "Title"));
}

}  // namespace
}  // namespace bq
