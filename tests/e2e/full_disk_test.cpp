// A rename whose start folder runs out of room: the journal, the log and the batch file fill a
// small disk. No set moves before its journal line, so undo brings back every set that moved;
// every set that stands moved has its log line, unless the log could not be written, which the
// run says. The same holds for a run killed at any moment on the full disk, once the next run
// has mended it, and when files move by link and unlink.

#include "e2e/journal_records.h"
#include "e2e/killed_runs.h"
#include "e2e/set_collection.h"
#include "support/small_disk.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bq::test {
namespace {

namespace fs = std::filesystem;

constexpr size_t kSets = 300;
// Room enough for the database and a whole run's records several times over.
constexpr std::uint64_t kDiskBytes = 1 << 20;
constexpr std::string_view kCouldNotWrite = "Could not write : ";
// "  (中断後に復旧)" in CP932: the mark of a line a recovery wrote for a set a kill cut off.
const std::string kRecoveredMark = "\x20\x20\x28\x92\x86\x92\x66\x8c\xe3\x82\xc9\x95\x9c\x8b\x8c\x29";

// The lines of a CP932 file ended by CR LF; a cut last line is a problem of its own.
std::vector<std::string> wholeLines(const std::string& text, std::vector<std::string>& problems)
{
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", at)) {
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    if (at != text.size()) problems.push_back("the log ends in a cut line");
    return lines;
}

// What the runs said and left, checked against the rules of a disk that fills.
struct RunsSaid {
    std::string err;  // of every run since the collection was written
    bool logRefused(const fs::path& start) const
    {
        return err.find(std::string(kCouldNotWrite) + (start / "log.txt").string()) != std::string::npos;
    }
};

class FullDisk : public KilledRunTest {
protected:
    FullDisk() : collection_(SetCollection::cartridges(kSets)) {}

    void SetUp() override
    {
        const SmallDisk probe(start(), kDiskBytes);
        if (!probe.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << probe.error();
    }

    // The collection, and a fresh small disk as the start folder holding the database, filled
    // so that the given number of pages are left.
    void prepareWithRoom(std::optional<std::uint64_t> freePages)
    {
        disk_.reset();
        resetFolders();
        disk_ = std::make_unique<SmallDisk>(start(), kDiskBytes);
        ASSERT_TRUE(disk_->mounted()) << disk_->error();
        fs::create_directories(otherFolder());
        writeTree(images(), collection_.oldTree());
        writeDatabase(collection_.databaseLines("GBA"));
        freeBytes_ = freePages ? disk_->fillLeaving(*freePages) : disk_->freeBytes();
    }

    void prepare() override { prepareWithRoom(kRoomInPages[rooms_++ % std::size(kRoomInPages)]); }

    std::unique_ptr<RunningProgram> startRun() override { return startRename("GBA", {"--batch"}); }

    void fillTheDisk() { freeBytes_ = disk_->fillLeaving(0); }
    void freeTheDisk() { fs::remove(start() / "filler"); }

    // The next run: a rename of an empty folder, which first mends what the killed run left.
    ProgramResult runNext()
    {
        return run({"rename", "-m", "GBA", "-f", otherFolder().string(), "-d", "titles.txt", "--batch"});
    }

    void expectNoProblems(const std::vector<std::string>& problems, const std::string& when)
    {
        for (const std::string& problem : problems) ADD_FAILURE() << when << ": " << problem;
    }

    // Every set that stands moved has one success line naming its new name, unless a run said
    // the log could not be written; a set that did not move has none.
    void expectLogLines(const std::vector<SetSide>& sides, const RunsSaid& said)
    {
        std::vector<std::string> problems;
        const fs::path log = start() / "log.txt";
        const std::vector<std::string> lines =
            fs::exists(log) ? wholeLines(readBytes(log), problems) : std::vector<std::string>();
        for (size_t i = 0; i < sides.size() && problems.size() < 10; ++i) {
            const CollectionSet& set = collection_.sets()[i];
            const std::string line = cp932::kSuccessId + set.id + cp932::kFileTitle + set.newBase;
            const auto count = std::count_if(lines.begin(), lines.end(), [&](const std::string& logged) {
                return logged == line || logged == line + kRecoveredMark;
            });
            if (count > 1) problems.push_back(set.oldBase + " has " + std::to_string(count) + " success lines");
            if (sides[i] == SetSide::Old && count > 0) problems.push_back(set.oldBase + " did not move but is logged");
            if (sides[i] == SetSide::New && count == 0 && !said.logRefused(start()))
                problems.push_back(set.oldBase + " moved without a log line, and no run said the log was not written");
        }
        expectNoProblems(problems, "in log.txt");
    }

    // With the room back, the killed run's journal brings every set it moved back home.
    void expectUndoPutsEverySetBack(const std::vector<fs::path>& killedRunJournals)
    {
        freeTheDisk();
        ASSERT_LE(killedRunJournals.size(), 1u);
        if (!killedRunJournals.empty() && holdsRecord(killedRunJournals.front(), "set-begin")) {
            const ProgramResult undone = run({"undo", killedRunJournals.front().string()});
            EXPECT_EQ(undone.exitStatus, 0) << undone.out << undone.err;
        }
        const FolderCheck back = collection_.checkSettled(images());
        expectNoProblems(back.problems, "after the undo");
        const size_t home = std::count(back.sides.begin(), back.sides.end(), SetSide::Old);
        EXPECT_EQ(home, kSets) << "sets back under their old names after the undo";
    }

    fs::path otherFolder() const { return root() / "another folder"; }
    std::uint64_t freeBytes() const { return freeBytes_; }
    std::uint64_t roomLeft() const { return disk_->freeBytes(); }

    SetCollection collection_;

private:
    // From one page to nearly what a whole run writes (some fifty), so that the disk fills early
    // or late in a run, and now the journal, now the log is the first to find it full.
    static constexpr std::uint64_t kRoomInPages[] = {1, 3, 6, 10, 15, 21, 28, 36, 45};

    std::unique_ptr<SmallDisk> disk_;
    std::uint64_t freeBytes_ = 0;
    size_t rooms_ = 0;
};

TEST_P(FullDisk, AStartFolderFullFromTheStartMovesNothingAndSaysSo)
{
    prepareWithRoom(0);

    const ProgramResult result = startRun()->finish();

    EXPECT_EQ(result.exitStatus, 1) << result.err;
    EXPECT_NE(result.err.find(std::string(kCouldNotWrite) + (start() / "log/journal").string()), std::string::npos)
        << result.err;
    const FolderCheck left = collection_.checkSettled(images());
    expectNoProblems(left.problems, "after the run");
    EXPECT_EQ(std::count(left.sides.begin(), left.sides.end(), SetSide::Old), kSets);
    for (const fs::path& journal : journalsOf(start())) EXPECT_FALSE(holdsRecord(journal, "set-begin")) << journal;
}

TEST_P(FullDisk, ARunThatFillsTheDiskStopsBeforeASetMovesUnjournalled)
{
    for (const std::uint64_t pages : {1, 6, 21}) {
        prepareWithRoom(pages);
        SCOPED_TRACE(std::to_string(freeBytes()) + " bytes free");

        const ProgramResult result = startRun()->finish();

        EXPECT_EQ(result.exitStatus, 1) << result.err;
        EXPECT_NE(result.err.find(kCouldNotWrite), std::string::npos) << result.err;
        const FolderCheck left = collection_.checkSettled(images());
        expectNoProblems(left.problems, "after the run");
        EXPECT_GT(std::count(left.sides.begin(), left.sides.end(), SetSide::New), 0) << "no set moved";
        EXPECT_GT(std::count(left.sides.begin(), left.sides.end(), SetSide::Old), 0) << "every set moved";
        expectLogLines(left.sides, {result.err});
        expectUndoPutsEverySetBack(journalsOf(start()));
    }
}

// An undo records each set before it puts it back: on a disk that fills it stops, every set
// whole, and once there is room again the next undo puts back the rest.
TEST_P(FullDisk, AnUndoThatFillsTheDiskStopsWithEverySetWholeAndTheNextEndsIt)
{
    prepareWithRoom(std::nullopt);
    ASSERT_EQ(startRun()->finish().exitStatus, 0);
    const std::vector<fs::path> journals = journalsOf(start());
    ASSERT_EQ(journals.size(), 1u);
    fillTheDisk();

    const ProgramResult stopped = run({"undo", journals.front().string()});

    EXPECT_EQ(stopped.exitStatus, 1) << stopped.out << stopped.err;
    EXPECT_NE(stopped.err.find(std::string(kCouldNotWrite) + journals.front().string()), std::string::npos)
        << stopped.err;
    const FolderCheck left = collection_.checkSettled(images());
    expectNoProblems(left.problems, "after the stopped undo");
    EXPECT_GT(std::count(left.sides.begin(), left.sides.end(), SetSide::New), 0) << "every set was put back";
    expectUndoPutsEverySetBack(journals);
}

TEST_P(FullDisk, ARunKilledOnAFullDiskLeavesNoSetItsUndoCannotBringBack)
{
    prepareWithRoom(std::nullopt);
    const auto began = std::chrono::steady_clock::now();
    const ProgramResult whole = startRun()->finish();
    const auto duration = std::chrono::steady_clock::now() - began;
    ASSERT_EQ(whole.exitStatus, 0) << whole.err;
    std::cout << "a whole run of " << kSets << " sets wrote " << freeBytes() - roomLeft() << " bytes to the disk\n";

    size_t kill = 0;
    killAtRandom(20, duration, [&](const ProgramResult& killed) {
        SCOPED_TRACE(std::to_string(freeBytes()) + " bytes were free");
        const FolderCheck afterKill = collection_.checkKilled(images());
        expectNoProblems(afterKill.problems, "after the kill");
        EXPECT_LE(std::count(afterKill.sides.begin(), afterKill.sides.end(), SetSide::Split), 1);
        const std::vector<fs::path> killedRunJournals = journalsOf(start());
        // Half the next runs find the disk as full as the killed run left it.
        if (kill++ % 2 == 1) freeTheDisk();

        const ProgramResult next = runNext();

        const FolderCheck settled = collection_.checkSettled(images());
        expectNoProblems(settled.problems, "after the next run");
        expectLogLines(settled.sides, {killed.err + next.err});
        expectUndoPutsEverySetBack(killedRunJournals);
    });
}

INSTANTIATE_TEST_SUITE_P(MoveKinds, FullDisk, ::testing::Values(false, true), moveKindName);

}  // namespace
}  // namespace bq::test
