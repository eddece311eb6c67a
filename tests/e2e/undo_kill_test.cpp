// An undo killed at any moment: whichever command runs next leaves every file once and every set
// whole, says so when it mends a set the undo left half put back, and the undo after that puts
// every set back, names, bytes and times. The same holds when files move by link and unlink.

#include "e2e/journal_records.h"
#include "e2e/killed_runs.h"
#include "e2e/set_collection.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace bq::test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUndoFinished = "Finished putting back a set a stopped undo left half done : ";
constexpr std::string_view kUndoReverted = "A set a stopped undo left half done could not be put back whole";

// The old base name of the set whose undo the journal's last line begins: the set a kill left
// half put back, if any.
std::optional<std::string> setLeftInUndo(const fs::path& journal)
{
    const std::vector<JsonValue> records = recordsOf(journal);
    if (records.empty() || records.back().stringOr("record") != "undo-set") return std::nullopt;
    const std::int64_t id = records.back().integerOr("set", -1);
    for (const JsonValue& record : records) {
        if (record.stringOr("record") == "set-begin" && record.integerOr("set", -2) == id)
            return record.stringOr("base");
    }
    return "set " + std::to_string(id) + ", which the journal does not hold";
}

// The first entry in which two trees differ, for a message that reads short.
std::string firstDifference(const TimedTree& found, const TimedTree& wanted)
{
    for (const auto& [name, entry] : wanted) {
        const auto there = found.find(name);
        if (there == found.end()) return name + " is missing";
        if (there->second.contents != entry.contents) return name + " holds other bytes";
        if (there->second.modifiedNs != entry.modifiedNs)
            return name + " modified at " + std::to_string(there->second.modifiedNs) + ", not " +
                   std::to_string(entry.modifiedNs);
    }
    for (const auto& [name, entry] : found) {
        if (!wanted.contains(name)) return name + " is there, and was not";
    }
    return {};
}

// What runs after a killed undo: commands of every kind start by mending it.
enum class NextCommand { RenameOfAnotherFolder, JournalList, Undo };

const char* nameOf(NextCommand command)
{
    switch (command) {
        case NextCommand::RenameOfAnotherFolder:
            return "a rename of another folder";
        case NextCommand::JournalList:
            return "the journal list";
        default:
            return "an undo";
    }
}

class UndoKill : public KilledRunTest {
protected:
    UndoKill(SetCollection collection, std::string machine)
        : collection_(std::move(collection)), machine_(std::move(machine))
    {
    }

    // A whole rename (setting the release dates, so that times have to come back too) whose
    // undo is then killed.
    void prepare() override
    {
        resetFolders();
        fs::create_directories(otherFolder());
        writeTree(images(), collection_.oldTree());
        stampFiles(images());
        before_ = timedTreeOf(images());
        writeDatabase(collection_.databaseLines(machine_));
        const ProgramResult renamed = runRename(machine_, "titles.txt", {"--timestamps"}, {"TZ=JST-9"});
        ASSERT_EQ(renamed.exitStatus, 0) << renamed.err;
        ASSERT_EQ(journalsOf(start()).size(), 1u);
        journal_ = journalsOf(start()).front();
    }

    std::unique_ptr<RunningProgram> startRun() override { return startProgram({"undo", journal_.string()}); }

    std::unique_ptr<RunningProgram> startProgram(std::vector<std::string> arguments)
    {
        fs::path program = BARROWQUINT_BINARY;
        if (linkFallback()) {
            arguments.insert(arguments.begin(), program.string());
            program = WITHOUT_RENAMEAT2_BINARY;
        }
        return std::make_unique<RunningProgram>(program, start(), arguments, environment({"TZ=JST-9"}));
    }

    ProgramResult runNext(NextCommand command)
    {
        switch (command) {
            case NextCommand::RenameOfAnotherFolder:
                return startProgram({"rename", "-m", machine_, "-f", otherFolder().string(), "-d", "titles.txt"})
                    ->finish();
            case NextCommand::JournalList:
                return startProgram({"journal"})->finish();
            default:
                return startProgram({"undo", journal_.string()})->finish();
        }
    }

    void expectNoProblems(const std::vector<std::string>& problems, const std::string& when)
    {
        for (const std::string& problem : problems) ADD_FAILURE() << when << ": " << problem;
    }

    void expectAllPutBack(const std::string& when)
    {
        const std::string difference = firstDifference(timedTreeOf(images()), before_);
        EXPECT_TRUE(difference.empty()) << when << ": " << difference;
    }

    void afterKill()
    {
        const FolderCheck killed = collection_.checkKilled(images());
        expectNoProblems(killed.problems, "after the kill");
        const std::optional<std::string> halfUndone = setLeftInUndo(journal_);
        // An undo records a set before it touches it: a split set is the one the journal's last
        // line names.
        for (size_t i = 0; i < killed.sides.size(); ++i) {
            if (killed.sides[i] == SetSide::Split) {
                EXPECT_EQ(halfUndone, collection_.sets()[i].oldBase) << "split by the kill";
            }
        }
        halfUndoneSets_ += halfUndone.has_value();
        runNextAndExpectMended(kNextCommands[next_++ % std::size(kNextCommands)], halfUndone);
    }

    // The next command mends the set left half put back, and says so; the undo after it puts
    // back every set.
    void runNextAndExpectMended(NextCommand next, const std::optional<std::string>& halfUndone)
    {
        SCOPED_TRACE(std::string("then ") + nameOf(next));
        const ProgramResult result = runNext(next);
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        const FolderCheck settled = collection_.checkSettled(images());
        expectNoProblems(settled.problems, "after the next command");
        if (halfUndone) {
            const std::string mended = std::string(kUndoFinished) + (images() / *halfUndone).string() + " (" +
                                       journal_.filename().string() + ")";
            EXPECT_NE(result.err.find(mended), std::string::npos) << result.err;
        } else {
            EXPECT_EQ(result.err.find(kUndoFinished), std::string::npos) << result.err;
        }
        // Nothing stood in the way of any set.
        EXPECT_EQ(result.err.find(kUndoReverted), std::string::npos) << result.err;
        if (next == NextCommand::Undo) expectAllPutBack("after the next undo");

        const ProgramResult last = runNext(NextCommand::Undo);
        EXPECT_EQ(last.exitStatus, 0) << last.err;
        expectAllPutBack("after the last undo");
    }

    // Kills an undo in rounds until one kill has left a set half put back: only such a kill
    // shows the mending, and where a sheet's sync costs nothing fewer kills land there.
    void killUndoAtRandom(int killsInARound, int roundsAtMost)
    {
        prepare();
        const auto began = std::chrono::steady_clock::now();
        const ProgramResult whole = startRun()->finish();
        const auto duration = std::chrono::steady_clock::now() - began;
        ASSERT_EQ(whole.exitStatus, 0) << whole.err;
        expectAllPutBack("after a whole undo");
        std::cout << "a whole undo of " << collection_.sets().size() << " sets took "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(duration).count() << " ms\n";

        int kills = 0;
        for (int round = 0; round < roundsAtMost && (round == 0 || halfUndoneSets_ == 0); ++round) {
            killAtRandom(killsInARound, duration, [&] { afterKill(); });
            kills += killsInARound;
        }
        std::cout << halfUndoneSets_ << " of " << kills << " kills left a set half put back\n";
    }

    // What an undo killed in its first set leaves: its undo begun in the journal, and the first
    // of its files back under its old name. Returns the set's old base name.
    std::string leaveLastSetHalfPutBack()
    {
        const std::vector<JsonValue> records = recordsOf(journal_);
        const auto last = std::find_if(records.rbegin(), records.rend(), [](const JsonValue& record) {
            return record.stringOr("record") == "set-begin";
        });
        EXPECT_NE(last, records.rend());
        if (last == records.rend()) return {};
        const JsonValue& firstMove = (*last)["moves"].array()->front();
        fs::rename(images() / firstMove.stringOr("to"), images() / firstMove.stringOr("from"));
        const std::string lines =
            JsonValue(JsonValue::Object{{"record", "undo-begin"}}).serialized() + "\n" +
            JsonValue(JsonValue::Object{{"record", "undo-set"}, {"set", (*last)["set"]}}).serialized() + "\n";
        writeBytes(journal_, readBytes(journal_) + lines);
        return last->stringOr("base");
    }

    fs::path otherFolder() const { return root() / "another folder"; }
    const SetCollection& collection() const { return collection_; }
    size_t halfUndoneSets() const { return halfUndoneSets_; }

    static constexpr NextCommand kNextCommands[] = {NextCommand::RenameOfAnotherFolder, NextCommand::JournalList,
                                                    NextCommand::Undo};

private:
    SetCollection collection_;
    std::string machine_;
    TimedTree before_;
    fs::path journal_;
    size_t next_ = 0;
    size_t halfUndoneSets_ = 0;
};

// Enough sets that most kills land among the sets' moves rather than in the start.
class CartridgeUndoKill : public UndoKill {
protected:
    CartridgeUndoKill() : UndoKill(SetCollection::cartridges(300), "GBA") {}
};

// A set of three files whose sheet is rewritten after its moves: a kill may land between.
class CueSheetUndoKill : public UndoKill {
protected:
    CueSheetUndoKill() : UndoKill(SetCollection::cueDiscs(100), "MEGACD") {}
};

TEST_P(CartridgeUndoKill, EveryCommandMendsASetAnUndoLeftHalfPutBackAndSaysSo)
{
    for (const NextCommand next : kNextCommands) {
        prepare();
        const std::string set = leaveLastSetHalfPutBack();
        const FolderCheck split = collection().checkKilled(images());
        ASSERT_EQ(std::count(split.sides.begin(), split.sides.end(), SetSide::Split), 1) << set;

        runNextAndExpectMended(next, set);
    }
}

// A set is seldom caught half put back: its moves take a moment, the checks between sets more.
TEST_P(CartridgeUndoKill, TheNextCommandMendsTheSetAndTheUndoAfterPutsEverySetBack)
{
    killUndoAtRandom(20, 1);
}

TEST_P(CueSheetUndoKill, TheNextCommandMendsTheSetAndTheUndoAfterPutsEverySetBack)
{
    killUndoAtRandom(10, 5);
    EXPECT_GT(halfUndoneSets(), 0u) << "no kill came while a set was being put back";
}

INSTANTIATE_TEST_SUITE_P(MoveKinds, CartridgeUndoKill, ::testing::Values(false, true), moveKindName);
INSTANTIATE_TEST_SUITE_P(MoveKinds, CueSheetUndoKill, ::testing::Values(false, true), moveKindName);

}  // namespace
}  // namespace bq::test
