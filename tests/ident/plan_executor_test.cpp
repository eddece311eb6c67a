// A set's plan, carried out fresh, finished after a kill at any point, or put back, leaves the
// same files: the same names, bytes and times to the nanosecond.

#include "ident/folder_sheets.h"
#include "ident/image_set.h"
#include "ident/plan_executor.h"
#include "ident/set_renaming.h"
#include "platform/file_system.h"
#include "platform/folder_index.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace bq {
namespace {

namespace fs = std::filesystem;
using test::readBytes;
using test::TempFolder;
using test::writeBytes;

struct FileState {
    std::string bytes;
    std::int64_t modifyNs = 0;
    bool operator==(const FileState&) const = default;
};
using Tree = std::map<std::string, FileState>;

Tree treeOf(const fs::path& folder)
{
    Tree tree;
    for (const auto& entry : fs::directory_iterator(folder)) {
        struct stat status {};
        EXPECT_EQ(::lstat(entry.path().c_str(), &status), 0);
        tree[entry.path().filename()] = {readBytes(entry.path()),
                                         status.st_mtim.tv_sec * 1'000'000'000LL + status.st_mtim.tv_nsec};
    }
    return tree;
}

void writeTree(const fs::path& folder, const Tree& tree)
{
    for (const auto& [name, file] : tree) {
        writeBytes(folder / name, file.bytes);
        const timespec times[2] = {{file.modifyNs / 1'000'000'000, file.modifyNs % 1'000'000'000},
                                   {file.modifyNs / 1'000'000'000, file.modifyNs % 1'000'000'000}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (folder / name).c_str(), times, 0), 0);
    }
}

constexpr std::int64_t kRelease = 946'652'400;

// A disc published one file per track, with a save of its own name and a track named otherwise.
const Tree kOriginal = {
    {"Multi.cue",
     {"REM a remark\r\nFILE \"Multi (Track 1).bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n"
      "FILE \"multi (track 2).bin\" BINARY\r\n  TRACK 02 AUDIO\r\nFILE \"track03.bin\" BINARY\r\n  TRACK 03 AUDIO\r\n",
      1'000'000'000'123'456'789}},
    {"Multi (Track 1).bin", {"data track", 1'000'000'100'000'000'001}},
    {"Multi (Track 2).bin", {"audio track", 1'000'000'200'000'000'002}},
    {"track03.bin", {"third track", 1'000'000'300'000'000'003}},
    {"Multi.sav", {"save", 1'000'000'400'000'000'004}},
};

class PlanExecutor : public ::testing::Test {
protected:
    // The plan of renaming Multi to Title with the release date, made on a folder as kOriginal.
    SetPlan planIn(const fs::path& folder)
    {
        FolderIndex folders;
        FolderSheets sheets;
        const ImageSet set =
            ImageSet::gather((folder / "Multi").string(), followedSheets(RenameKind::WithCompanions), folders, sheets);
        const ImageSet::Planned planned = set.plan({"Title", kRelease}, folders, sheets);
        EXPECT_EQ(planned.refusal, RenameStatus::Moved);
        return planned.plan;
    }

    // A fresh folder as kOriginal, with its plan.
    SetPlan freshFolder(const TempFolder& folder)
    {
        writeTree(folder.path(), kOriginal);
        return planIn(folder.path());
    }
};

TEST_F(PlanExecutor, AFreshRunRenamesEveryFileRewritesTheSheetAndDatesItAll)
{
    TempFolder folder;
    const SetPlan plan = freshFolder(folder);
    const RenameResult result = carryOutPlan(plan, PlanMode::Fresh);
    EXPECT_EQ(result.status, RenameStatus::Moved);
    EXPECT_TRUE(result.staleSheets.empty());
    const std::int64_t released = kRelease * 1'000'000'000LL;
    const Tree expected = {
        {"Title.cue",
         {"REM a remark\r\nFILE \"Title (Track 1).bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n"
          "FILE \"Title (Track 2).bin\" BINARY\r\n  TRACK 02 AUDIO\r\nFILE \"track03.bin\" BINARY\r\n  TRACK 03 "
          "AUDIO\r\n",
          released}},
        {"Title (Track 1).bin", {"data track", released}},
        {"Title (Track 2).bin", {"audio track", released}},
        {"track03.bin", {"third track", released}},
        {"Title.sav", {"save", released}},
    };
    EXPECT_EQ(treeOf(folder.path()), expected);
}

// Every point a kill can leave a fresh run at: k moves made, the k-th of them by a link not yet
// unlinked, the sheet rewritten or not. Finishing gives what the fresh run gives; putting the
// finished set back gives the folder as it was.
TEST_F(PlanExecutor, FinishingAfterAKillAnywhereEndsAsAFreshRunAndPutsBackAsBefore)
{
    TempFolder reference;
    carryOutPlan(freshFolder(reference), PlanMode::Fresh);
    const Tree forward = treeOf(reference.path());

    TempFolder probe;
    const size_t moveCount = freshFolder(probe).moves.size();
    ASSERT_EQ(moveCount, 4u);  // the sheet, two tracks and the save; track03.bin keeps its name
    for (size_t made = 0; made <= moveCount; ++made) {
        for (const bool linkedOnly : {false, true}) {
            for (const bool sheetWritten : {false, true}) {
                if ((linkedOnly && made == 0) || (sheetWritten && made < moveCount)) continue;
                SCOPED_TRACE(std::to_string(made) + " moves made" + (linkedOnly ? ", the last by a link" : "") +
                             (sheetWritten ? ", sheet rewritten" : ""));
                TempFolder folder;
                const SetPlan plan = freshFolder(folder);
                for (size_t i = 0; i < made; ++i) {
                    const fs::path from = folder / plan.moves[i].from;
                    const fs::path to = folder / plan.moves[i].to;
                    if (linkedOnly && i + 1 == made) {
                        fs::create_hard_link(from, to);
                    } else {
                        fs::rename(from, to);
                    }
                }
                if (sheetWritten) writeBytes(folder / "Title.cue", *plan.rewrites.front().after);

                EXPECT_EQ(carryOutPlan(plan, PlanMode::Resume).status, RenameStatus::Moved);
                EXPECT_EQ(treeOf(folder.path()), forward);
                EXPECT_EQ(carryOutPlan(plan, PlanMode::Reverse).status, RenameStatus::Moved);
                EXPECT_EQ(treeOf(folder.path()), kOriginal);
            }
        }
    }
}

// A set a kill left half moved whose next name someone took since goes back instead, leaving the
// other file alone; undo of a finished set stops at an old name taken since.
TEST_F(PlanExecutor, ANameTakenSinceStopsTheSetBeforeAnyChange)
{
    TempFolder folder;
    const SetPlan plan = freshFolder(folder);
    fs::rename(folder / plan.moves[0].from, folder / plan.moves[0].to);
    writeBytes(folder / plan.moves[1].to, "someone else's");
    const Tree killed = treeOf(folder.path());
    EXPECT_EQ(carryOutPlan(plan, PlanMode::Resume).status, RenameStatus::NameTaken);
    EXPECT_EQ(treeOf(folder.path()), killed);

    EXPECT_EQ(carryOutPlan(plan, PlanMode::ReverseHalfDone).status, RenameStatus::Moved);
    Tree expected = kOriginal;
    expected[plan.moves[1].to] = killed.at(plan.moves[1].to);
    EXPECT_EQ(treeOf(folder.path()), expected);

    TempFolder done;
    const SetPlan donePlan = freshFolder(done);
    carryOutPlan(donePlan, PlanMode::Fresh);
    writeBytes(done / "Multi.sav", "a new save");
    const Tree finished = treeOf(done.path());
    EXPECT_EQ(carryOutPlan(donePlan, PlanMode::Reverse).status, RenameStatus::NameTaken);
    EXPECT_EQ(treeOf(done.path()), finished);
}

// A sheet replaced since the run by a file of other bytes is someone's new file: putting the set
// back leaves it as it is and names it.
// A sheet replaced since the run is somebody else's file: the set stays where the run left it,
// and the sheet is named.
TEST_F(PlanExecutor, ASheetReplacedSinceKeepsTheSetWhereItIsAndIsNamed)
{
    TempFolder folder;
    const SetPlan plan = freshFolder(folder);
    carryOutPlan(plan, PlanMode::Fresh);
    writeBytes(folder / "Title.cue", "FILE \"elsewhere.bin\" BINARY\r\n");
    const RenameResult result = carryOutPlan(plan, PlanMode::Reverse);
    EXPECT_EQ(result.status, RenameStatus::FileChanged);
    EXPECT_EQ(result.obstacle, (folder / "Title.cue").string());
    EXPECT_EQ(readBytes(folder / "Title.cue"), "FILE \"elsewhere.bin\" BINARY\r\n");
    EXPECT_EQ(readBytes(folder / "Title (Track 1).bin"), "data track");
    EXPECT_FALSE(fs::exists(folder / "Multi.cue"));
}

// A journal may come from anyone: a plan naming anything but one file of its folder is refused
// whole, in every mode that reads one back, and nothing outside (or inside) is touched.
TEST_F(PlanExecutor, APlanReadBackNamingAPathOutsideItsFolderIsRefused)
{
    TempFolder root;
    fs::create_directories(root / "images");
    fs::create_directories(root / "elsewhere");
    writeBytes(root / "elsewhere" / "outside.txt", "someone's file");
    writeBytes(root / "images" / "Title.gba", "image");
    const std::vector<std::function<void(SetPlan&)>> hostile = {
        [](SetPlan& plan) {
            plan.moves = {{"../elsewhere/outside.txt", "Title.gba", std::nullopt}};
        },
        [](SetPlan& plan) {
            plan.moves = {{"X.gba", "Title.gba", std::nullopt}},
            plan.rewrites = {{"../elsewhere/outside.txt", "a", "b"}};
        },
        [](SetPlan& plan) {
            plan.moves = {{"X.gba", "Title.gba", std::nullopt}};
            plan.timesBefore = {{"..", FileTimes{0, 0}}};
        },
        [](SetPlan& plan) { plan.releaseTime = 0, plan.dated = {"../elsewhere/outside.txt"}; },
    };
    for (size_t i = 0; i < hostile.size(); ++i) {
        SCOPED_TRACE(i);
        SetPlan plan;
        plan.folder = (root / "images").string();
        plan.oldBase = "X";
        plan.newBase = "Title";
        hostile[i](plan);
        const Tree before = treeOf(root / "elsewhere");
        const Tree imagesBefore = treeOf(root / "images");
        for (const PlanMode mode : {PlanMode::Resume, PlanMode::Reverse, PlanMode::ReverseHalfDone})
            EXPECT_EQ(carryOutPlan(plan, mode).status, RenameStatus::InvalidName);
        std::vector<PlannedMove> moves;
        EXPECT_EQ(reverseMovesOf(plan, {}, moves).status, RenameStatus::InvalidName);
        restorePlanTimes(plan, {});
        EXPECT_EQ(treeOf(root / "elsewhere"), before);
        EXPECT_EQ(treeOf(root / "images"), imagesBefore);
    }
}

}  // namespace
}  // namespace bq
