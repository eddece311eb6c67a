// A rename killed after a set's moves and before its log and batch lines: the next run writes
// the lines the kill cut off, marked as written after a stopped run, so that no set stands moved
// without its lines and none has two. Disc sets rewrite (and sync) their sheet between their
// moves and their lines, which gives the kills room to land there.

#include "e2e/killed_runs.h"
#include "e2e/set_collection.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace bq::test {
namespace {

namespace fs = std::filesystem;

constexpr size_t kSets = 50;
// Kills come in rounds until one has landed between a set's moves and its log line: where a
// sheet's sync costs nothing, fewer kills land there.
constexpr int kKillsInARound = 8;
constexpr int kRoundsAtMost = 6;
// "  (中断後に復旧)" in CP932.
const std::string kRecoveredMark = "\x20\x20\x28\x92\x86\x92\x66\x8c\xe3\x82\xc9\x95\x9c\x8b\x8c\x29";
const std::string kRecoveredRemark = "REM recovered after a stopped run";

std::vector<std::string> linesOf(const fs::path& file)
{
    std::vector<std::string> lines;
    if (!fs::exists(file)) return lines;
    const std::string text = readBytes(file);
    size_t at = 0;
    for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", at)) {
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    if (at != text.size()) lines.push_back(text.substr(at) + " (cut)");
    return lines;
}

std::string successLine(const CollectionSet& set)
{
    return cp932::kSuccessId + set.id + cp932::kFileTitle + set.newBase;
}

std::string batchLine(const CollectionSet& set)
{
    return "\"" + set.oldBase + ".*\" \"" + set.newBase + ".*\"";
}

// How often each set's lines stand in a record, plain and marked as a recovery's.
struct LineCounts {
    std::vector<int> plain;
    std::vector<int> marked;
    std::vector<int> remarked;  // batch lines after the recovery's remark
};

LineCounts countLines(const std::vector<CollectionSet>& sets, const std::vector<std::string>& lines)
{
    LineCounts counts{std::vector<int>(sets.size()), std::vector<int>(sets.size()), std::vector<int>(sets.size())};
    std::map<std::string, size_t> plain;
    for (size_t i = 0; i < sets.size(); ++i) {
        plain[successLine(sets[i])] = i;
        plain[batchLine(sets[i])] = i;
    }
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        if (const auto found = plain.find(line); found != plain.end()) {
            const bool remarked = n > 0 && lines[n - 1] == kRecoveredRemark;
            ++(remarked ? counts.remarked : counts.plain)[found->second];
        } else if (line.ends_with(kRecoveredMark)) {
            const auto marked = plain.find(line.substr(0, line.size() - kRecoveredMark.size()));
            if (marked != plain.end()) ++counts.marked[marked->second];
        }
    }
    return counts;
}

class LaggingRecords : public KilledRunTest {
protected:
    LaggingRecords() : collection_(SetCollection::cueDiscs(kSets)) {}

    void prepare() override
    {
        resetFolders();
        writeTree(images(), collection_.oldTree());
        writeDatabase(collection_.databaseLines("MEGACD"));
    }

    std::unique_ptr<RunningProgram> startRun() override { return startRename("MEGACD", {"--batch"}); }

    void expectNoProblems(const std::vector<std::string>& problems, const std::string& when)
    {
        for (const std::string& problem : problems) ADD_FAILURE() << when << ": " << problem;
    }

    // A set a kill left moved without its log or batch line gets the line from the next run,
    // marked; after that run every set has each of its lines once.
    void afterKill()
    {
        const FolderCheck killed = collection_.checkKilled(images());
        expectNoProblems(killed.problems, "after the kill");
        const LineCounts logged = countLines(collection_.sets(), linesOf(start() / "log.txt"));
        const LineCounts batched = countLines(collection_.sets(), linesOf(start() / "RenameBatch.bat"));
        std::vector<bool> lagging(kSets, false);
        for (size_t i = 0; i < kSets; ++i) {
            if (killed.sides[i] != SetSide::New) continue;
            lagging[i] = logged.plain[i] == 0 || batched.plain[i] == 0;
            lagLog_ += logged.plain[i] == 0;
            lagBatch_ += logged.plain[i] == 1 && batched.plain[i] == 0;
        }
        // Sets are journalled one at a time: only the last can be behind with its lines.
        EXPECT_LE(std::count(lagging.begin(), lagging.end(), true), 1);

        const ProgramResult next = startRun()->finish();
        EXPECT_EQ(next.exitStatus, 0) << next.err;

        const FolderCheck settled = collection_.checkSettled(images());
        expectNoProblems(settled.problems, "after the next run");
        const LineCounts log = countLines(collection_.sets(), linesOf(start() / "log.txt"));
        const LineCounts batch = countLines(collection_.sets(), linesOf(start() / "RenameBatch.bat"));
        std::vector<std::string> problems;
        for (size_t i = 0; i < kSets && problems.size() < 10; ++i) {
            const std::string& set = collection_.sets()[i].oldBase;
            if (settled.sides[i] != SetSide::New) problems.push_back(set + " did not move in a whole run");
            if (log.plain[i] + log.marked[i] != 1) problems.push_back(set + " has no log line, or more than one");
            if (batch.plain[i] + batch.remarked[i] != 1)
                problems.push_back(set + " has no batch line, or more than one");
            // The lines a kill cut off are marked as a recovery's.
            if (lagging[i] && logged.plain[i] == 0 && log.marked[i] == 0)
                problems.push_back(set + " moved before the kill; its log line is not marked as recovered");
            if (lagging[i] && batched.plain[i] == 0 && batch.remarked[i] == 0)
                problems.push_back(set + " moved before the kill; its batch line has no remark before it");
        }
        const auto recovered = std::count_if(log.marked.begin(), log.marked.end(), [](int n) { return n > 0; });
        if (recovered > 1) problems.push_back(std::to_string(recovered) + " sets recovered; one was in flight");
        expectNoProblems(problems, "in the records after the next run");
    }

    SetCollection collection_;
    size_t lagLog_ = 0;
    size_t lagBatch_ = 0;
};

TEST_P(LaggingRecords, TheNextRunWritesTheLinesAKillCutOffMarked)
{
    prepare();
    const auto began = std::chrono::steady_clock::now();
    const ProgramResult whole = startRun()->finish();
    const auto duration = std::chrono::steady_clock::now() - began;
    ASSERT_EQ(whole.exitStatus, 0) << whole.err;

    std::cout << "a whole run of " << kSets << " sets took "
              << std::chrono::duration_cast<std::chrono::milliseconds>(duration).count() << " ms\n";
    for (int round = 0; round < kRoundsAtMost && (round == 0 || lagLog_ == 0); ++round)
        killAtRandom(kKillsInARound, duration, [&] { afterKill(); });

    std::cout << lagLog_ << " kills came between a set's moves and its log line, " << lagBatch_
              << " between its log and its batch line\n";
    // Unless some kill landed there, the records' recovery went untested.
    EXPECT_GT(lagLog_, 0u);
}

INSTANTIATE_TEST_SUITE_P(MoveKinds, LaggingRecords, ::testing::Values(false, true), moveKindName);

}  // namespace
}  // namespace bq::test
