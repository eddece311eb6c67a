// A set's plan, carried out fresh, finished after a kill at any point, or put back, leaves the
// same files: the same names, bytes and times to the nanosecond.

#include "ident/folder_sheets.h"
#include "ident/image_set.h"
#include "ident/plan_executor.h"
#include "ident/set_renaming.h"
#include "platform/file_system.h"
#include "platform/folder_index.h"
#include "platform/text_file_replace.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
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

// The id of a process that has ended and been reaped.
pid_t deadPid()
{
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// What a run's journal is told of its sets: the plans begun, with the stamps of their files, and
// how each ended.
struct RecordedSets {
    std::vector<SetPlan> begun;
    std::vector<SetEnd> ends;
    PlanRecorder recorder;
    std::function<void(const SetPlan&)> atBegin;  // what else happens as a set begins

    RecordedSets()
    {
        recorder.begins = [this](const SetPlan& plan) {
            begun.push_back(plan);
            if (atBegin) atBegin(plan);
            return true;
        };
        recorder.ends = [this](const SetPlan&, SetEnd end) { ends.push_back(end); };
    }
};

SetPlan oneMove(const fs::path& folder, const std::string& from, const std::string& to)
{
    SetPlan plan;
    plan.folder = folder.string();
    plan.oldBase = from.substr(0, from.rfind('.'));
    plan.newBase = to.substr(0, to.rfind('.'));
    plan.moves = {{from, to, std::nullopt}};
    return plan;
}

// A set of one file is not looked at before its move: a name taken at any moment before it, even
// after the journal was told, is refused by the move itself, and both files keep their bytes. The
// set the journal was told of ends undone, so that no recovery takes it for half done.
TEST(PlanExecutorOneMove, ANameTakenJustBeforeTheMoveKeepsBothFilesAndEndsTheSetUndone)
{
    for (const bool listed : {false, true}) {
        for (const bool dated : {false, true}) {
            SCOPED_TRACE(std::string(listed ? "through the job's listing" : "by whole paths") +
                         (dated ? ", dated" : ""));
            TempFolder folder;
            writeBytes(folder / "image.gba", "the image");
            SetPlan plan = oneMove(folder.path(), "image.gba", "Title.gba");
            if (dated) {
                plan.releaseTime = kRelease;
                plan.dated = {"image.gba"};
            }
            RecordedSets sets;
            sets.atBegin = [&](const SetPlan&) { writeBytes(folder / "Title.gba", "another file"); };
            FolderIndex folders;
            FolderSheets sheets;
            const PlanContext context{listed ? &folders : nullptr, listed ? &sheets : nullptr, &sets.recorder};

            const RenameResult result = carryOutPlan(plan, PlanMode::Fresh, context);

            EXPECT_EQ(result.status, RenameStatus::NameTaken);
            EXPECT_EQ(readBytes(folder / "image.gba"), "the image");
            EXPECT_EQ(readBytes(folder / "Title.gba"), "another file");
            EXPECT_EQ(sets.begun.size(), 1u);
            EXPECT_EQ(sets.ends, std::vector<SetEnd>{SetEnd::Undone});
            if (listed) {
                EXPECT_TRUE(folders.holds(folder.path().string(), "image.gba"));
                EXPECT_EQ(folders.filesWithBaseName(folder.path().string(), "Title"), std::vector<std::string>{});
            }
            // Dated whether or not it moved, as every refused set is.
            struct stat status {};
            ASSERT_EQ(::stat((folder / "image.gba").c_str(), &status), 0);
            if (dated) {
                EXPECT_EQ(status.st_mtim.tv_sec, kRelease);
            }
        }
    }
}

// Each entry of a folder as it stands: a file's inode and bytes, a folder, a link's target.
std::map<std::string, std::string> entriesOf(const fs::path& folder)
{
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(folder)) {
        struct stat status {};
        EXPECT_EQ(::lstat(entry.path().c_str(), &status), 0);
        std::string& what = entries[entry.path().filename()];
        if (S_ISLNK(status.st_mode)) {
            what = "link to " + fs::read_symlink(entry.path()).string();
        } else if (S_ISDIR(status.st_mode)) {
            what = "folder";
        } else {
            what = "file " + std::to_string(status.st_ino) + ": " + readBytes(entry.path());
        }
    }
    return entries;
}

// Whatever holds the name, the set of one file moves only when nothing does; a change of case
// alone meets the file itself, never another.
TEST(PlanExecutorOneMove, EachKindOfTakenNameIsRefusedAndEveryBegunSetEnds)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;  // what holds "Title.gba" before the run
    };
    const std::vector<Case> cases = {
        {"a file", [](const fs::path& folder) { writeBytes(folder / "Title.gba", "another file"); }},
        {"a folder", [](const fs::path& folder) { fs::create_directory(folder / "Title.gba"); }},
        {"a dangling link", [](const fs::path& folder) { fs::create_symlink("nowhere", folder / "Title.gba"); }},
        {"another name of the same file",
         [](const fs::path& folder) { fs::create_hard_link(folder / "image.gba", folder / "Title.gba"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        writeBytes(folder / "image.gba", "the image");
        c.make(folder.path());
        const auto before = entriesOf(folder.path());
        RecordedSets sets;
        FolderIndex folders;
        FolderSheets sheets;
        const SetPlan plan = oneMove(folder.path(), "image.gba", "Title.gba");
        EXPECT_EQ(carryOutPlan(plan, PlanMode::Fresh, {&folders, &sheets, &sets.recorder}).status,
                  RenameStatus::NameTaken);
        EXPECT_EQ(entriesOf(folder.path()), before);
        EXPECT_EQ(sets.ends.size(), sets.begun.size());
        for (const SetEnd end : sets.ends) EXPECT_EQ(end, SetEnd::Undone);
    }

    TempFolder folder;
    writeBytes(folder / "image.gba", "the image");
    RecordedSets sets;
    const SetPlan plan = oneMove(folder.path(), "image.gba", "IMAGE.gba");
    EXPECT_EQ(carryOutPlan(plan, PlanMode::Fresh, {nullptr, nullptr, &sets.recorder}).status, RenameStatus::Moved);
    EXPECT_EQ(namesIn(folder.path()), std::set<std::string>{"IMAGE.gba"});
    EXPECT_EQ(readBytes(folder / "IMAGE.gba"), "the image");
    EXPECT_EQ(sets.ends, std::vector<SetEnd>{SetEnd::Done});
}

// A set of several files is still looked at first: a taken second name moves nothing, not even
// the first file and back.
TEST(PlanExecutorOneMove, ASetOfSeveralFilesIsCheckedBeforeItsFirstMove)
{
    TempFolder folder;
    writeBytes(folder / "image.gba", "the image");
    writeBytes(folder / "image.sav", "the save");
    writeBytes(folder / "Title.sav", "another save");
    SetPlan plan = oneMove(folder.path(), "image.gba", "Title.gba");
    plan.moves.push_back({"image.sav", "Title.sav", std::nullopt});
    RecordedSets sets;
    sets.atBegin = [&](const SetPlan&) { ADD_FAILURE() << "the journal was told of a set that cannot move"; };
    const Tree before = treeOf(folder.path());
    EXPECT_EQ(carryOutPlan(plan, PlanMode::Fresh, {nullptr, nullptr, &sets.recorder}).status, RenameStatus::NameTaken);
    EXPECT_EQ(treeOf(folder.path()), before);
    EXPECT_TRUE(sets.begun.empty());
}

// The journal keeps the stamp of the file the job read to identify it. A file put in its place
// between the read and the move is not that file: undo leaves it where the run put it.
TEST(PlanExecutorStamps, TheJournalKeepsTheStampOfTheFileTheJobRead)
{
    TempFolder folder;
    writeBytes(folder / "image.gba", "the image");
    const std::string dir = folder.path().string();
    FolderIndex folders;
    FolderSheets sheets;
    ASSERT_TRUE(folders.openFile((folder / "image.gba").string(), O_RDONLY));
    const auto read = fileStampAt(AT_FDCWD, (folder / "image.gba").string());
    ASSERT_TRUE(read);
    writeBytes(folder / "replacement", "a file put in its place");
    fs::rename(folder / "replacement", folder / "image.gba");

    RecordedSets sets;
    EXPECT_EQ(carryOutPlan(oneMove(folder.path(), "image.gba", "Title.gba"), PlanMode::Fresh,
                           {&folders, &sheets, &sets.recorder})
                  .status,
              RenameStatus::Moved);
    ASSERT_EQ(sets.begun.size(), 1u);
    const SetPlan& journalled = sets.begun.front();
    EXPECT_EQ(journalled.moves.front().stamp, read);

    const RenameResult undone = carryOutPlan(journalled, PlanMode::Reverse);
    EXPECT_EQ(undone.status, RenameStatus::FileChanged);
    EXPECT_EQ(readBytes(folder / "Title.gba"), "a file put in its place");
    EXPECT_FALSE(fs::exists(folder / "image.gba"));
}

// A file the job never read is stamped as it stands; so is one it read through a link, whose
// open saw the target's stamp, not the link's own.
TEST(PlanExecutorStamps, AFileNotReadOrReadThroughALinkIsStampedAsItStands)
{
    TempFolder folder;
    writeBytes(folder / "image.gba", "the image");
    writeBytes(folder / "target.bin", "the link's target");
    fs::create_symlink("target.bin", folder / "linked.gba");
    FolderIndex folders;
    FolderSheets sheets;
    ASSERT_TRUE(folders.openFile((folder / "linked.gba").string(), O_RDONLY));
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"image.gba", "Title.gba"}, {"linked.gba", "Linked Title.gba"}}) {
        SCOPED_TRACE(from);
        const auto standing = fileStampAt(AT_FDCWD, (folder / from).string());
        RecordedSets sets;
        EXPECT_EQ(
            carryOutPlan(oneMove(folder.path(), from, to), PlanMode::Fresh, {&folders, &sheets, &sets.recorder}).status,
            RenameStatus::Moved);
        ASSERT_EQ(sets.begun.size(), 1u);
        EXPECT_EQ(sets.begun.front().moves.front().stamp, standing);
        EXPECT_EQ(carryOutPlan(sets.begun.front(), PlanMode::Reverse).status, RenameStatus::Moved);
    }
    EXPECT_EQ(readBytes(folder / "linked.gba"), "the link's target");
}

// A killed rewrite leaves a temporary beside its sheet. The first rewrite of a job in a folder
// clears every such stray there, of any sheet; the folder is looked through once for the job,
// however many sets it holds, so a stray made later is left to the next job.
TEST(PlanExecutorStrays, AJobClearsTheStraysOfAFolderOnceAtItsFirstRewrite)
{
    TempFolder folder;
    const std::string dir = folder.path().string();
    for (const char* base : {"A", "B", "C"}) {
        writeBytes(folder / (std::string(base) + ".cue"), "FILE \"" + std::string(base) + ".bin\" BINARY\r\n");
        writeBytes(folder / (std::string(base) + ".bin"), base);
    }
    const pid_t dead = deadPid();
    const std::string strayOfA = temporaryNameOf("A.cue", dead, "abcdef");
    const std::string strayOfB = temporaryNameOf("B.cue", dead, "ghijkl");
    const std::string oursStill = temporaryNameOf("B.cue", ::getpid(), "mnopqr");
    for (const std::string& name : {strayOfA, strayOfB, oursStill}) writeBytes(folder / name, "half written");

    FolderIndex folders;
    FolderSheets sheets;
    const auto rename = [&](const std::string& base) {
        const ImageSet set =
            ImageSet::gather((folder / base).string(), followedSheets(RenameKind::WithCompanions), folders, sheets);
        const ImageSet::Planned planned = set.plan({"Title " + base, std::nullopt}, folders, sheets);
        ASSERT_EQ(planned.plan.rewrites.size(), 1u);
        EXPECT_EQ(carryOutPlan(planned.plan, PlanMode::Fresh, {&folders, &sheets, nullptr}).status,
                  RenameStatus::Moved);
    };
    rename("A");
    EXPECT_FALSE(fs::exists(folder / strayOfA));
    EXPECT_FALSE(fs::exists(folder / strayOfB));
    EXPECT_TRUE(fs::exists(folder / oursStill));
    EXPECT_FALSE(folders.holds(dir, strayOfB));

    const std::string laterStray = temporaryNameOf("C.cue", dead, "stuvwx");
    writeBytes(folder / laterStray, "half written");
    rename("B");
    rename("C");
    EXPECT_EQ(readBytes(folder / "Title C.cue"), "FILE \"Title C.bin\" BINARY\r\n");
    EXPECT_EQ(namesIn(folder.path()), (std::set<std::string>{"Title A.cue", "Title A.bin", "Title B.cue", "Title B.bin",
                                                             "Title C.cue", "Title C.bin", oursStill, laterStray}));

    FolderIndex nextJob;
    nextJob.clearStrayTemporaries(dir);
    EXPECT_FALSE(fs::exists(folder / laterStray));
    EXPECT_TRUE(fs::exists(folder / oursStill));
}

}  // namespace
}  // namespace bq
