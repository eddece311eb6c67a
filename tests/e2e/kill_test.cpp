// A rename killed at any moment leaves every file once, every set whole but the one in flight,
// and records that tell exactly which sets moved: whole lines, one log and one batch line per
// moved set, history files old or new. The same holds when files move by link and unlink.

#include "e2e/killed_runs.h"
#include "platform/json_value.h"

#include <chrono>
#include <iostream>
#include <set>

namespace bq::test {
namespace {

// A few thousand sets, so that the kills land in every phase of a run; twenty kills of each kind
// end in well under a minute here.
constexpr size_t kSets = 2000;
constexpr int kKills = 20;

std::string number(size_t i)
{
    std::string digits = std::to_string(i);
    return std::string(4 - digits.size(), '0') + digits;
}
std::string gameCode(size_t i)
{
    return {'Q', static_cast<char>('A' + i / 676), static_cast<char>('A' + i / 26 % 26),
            static_cast<char>('A' + i % 26)};
}
std::string oldName(size_t i)
{
    return "g" + number(i);
}
std::string newName(size_t i)
{
    return "Title " + number(i);
}
std::string imageBytes(size_t i)
{
    return gbaImage("GAME", gameCode(i), "01");
}
std::string saveBytes(size_t i)
{
    return "save of " + gameCode(i);
}

// What became of one set after a kill.
enum class SetState { NotMoved, Moved, InFlight };

// Everything a killed run left, checked against the rules; problems are collected, so that one
// kill reports what it broke in a few lines rather than thousands.
class Aftermath {
public:
    Aftermath(bool linkFallback, const Tree& history) : linkFallback_(linkFallback), history_(history)
    {
        for (size_t i = 0; i < kSets; ++i) {
            setOfCode_[gameCode(i)] = i;
            setOfBatchLine_["\"" + oldName(i) + ".*\" \"" + newName(i) + ".*\""] = i;
        }
    }

    std::vector<std::string> check(const std::filesystem::path& images, const std::filesystem::path& start)
    {
        const std::vector<SetState> states = setStates(images);
        // A run killed before its first line has made no log.
        const bool hasLog = std::filesystem::exists(start / "log.txt");
        const std::vector<int> logged = successLinesBySet(hasLog ? readBytes(start / "log.txt") : std::string());
        const std::vector<int> batched = batchLinesBySet(start / "RenameBatch.bat");
        size_t inFlight = 0;
        for (size_t i = 0; i < kSets; ++i) {
            if (logged[i] > 1 || batched[i] > 1) problem("set " + number(i) + " has more than one line");
            if (batched[i] > 0 && logged[i] == 0) problem("set " + number(i) + " has a batch line but no log line");
            const bool recorded = logged[i] > 0 && batched[i] > 0;
            if (states[i] == SetState::InFlight) ++inFlight;
            if (states[i] != SetState::Moved && logged[i] + batched[i] > 0)
                problem("set " + number(i) + " did not move but has lines");
            if (states[i] == SetState::Moved && !recorded) ++inFlight;  // moved, its lines not yet out
        }
        if (inFlight > 1) problem(std::to_string(inFlight) + " sets in flight");
        checkStartFolder(start);
        return problems_;
    }

private:
    void problem(std::string text)
    {
        if (problems_.size() < 10) problems_.push_back(std::move(text));
    }

    std::vector<SetState> setStates(const std::filesystem::path& images)
    {
        std::map<std::string, std::vector<std::string>> namesOf;
        for (const auto& entry : std::filesystem::directory_iterator(images))
            namesOf[readBytes(entry.path())].push_back(entry.path().filename());
        size_t found = 0;
        std::vector<SetState> states;
        for (size_t i = 0; i < kSets; ++i) {
            const auto stateOf = [&](const std::string& bytes, const std::string& extension) {
                std::vector<std::string>& names = namesOf[bytes];
                found += names.size();
                std::sort(names.begin(), names.end());
                if (names == std::vector<std::string>{oldName(i) + extension}) return SetState::NotMoved;
                if (names == std::vector<std::string>{newName(i) + extension}) return SetState::Moved;
                // Linked under the new name, not yet unlinked under the old.
                std::vector<std::string> both{oldName(i) + extension, newName(i) + extension};
                std::sort(both.begin(), both.end());
                if (!(linkFallback_ && names == both))
                    problem("set " + number(i) + extension + " is at " + joined(names));
                return SetState::InFlight;
            };
            const SetState image = stateOf(imageBytes(i), ".gba");
            const SetState save = stateOf(saveBytes(i), ".sav");
            states.push_back(image == save ? image : SetState::InFlight);
        }
        const size_t files = countFiles(images);
        if (files != found) problem(std::to_string(files) + " files, " + std::to_string(found) + " of the sets");
        return states;
    }

    static size_t countFiles(const std::filesystem::path& folder)
    {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
    }

    static std::string joined(const std::vector<std::string>& names)
    {
        std::string text = names.empty() ? "nowhere" : "";
        for (const std::string& name : names) text += "[" + name + "]";
        return text;
    }

    // Whole CR LF lines. A line goes out in one write(), yet a kill can stop that write between
    // two pages and leave part of the last line (which the next run drops): that part is no line,
    // and its set counts as in flight.
    static std::vector<std::string> wholeLines(const std::string& text)
    {
        std::vector<std::string> lines;
        size_t at = 0;
        for (size_t end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", at)) {
            lines.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return lines;
    }

    std::vector<int> successLinesBySet(const std::string& log)
    {
        std::vector<int> counts(kSets, 0);
        for (const std::string& line : wholeLines(log)) {
            if (line.starts_with(cp932::kRenameStart)) continue;
            const size_t title = line.find(cp932::kFileTitle);
            const auto set = setOfCode_.find(line.substr(cp932::kSuccessId.size(), title - cp932::kSuccessId.size()));
            if (!line.starts_with(cp932::kSuccessId) || title == std::string::npos || set == setOfCode_.end() ||
                line.substr(title + cp932::kFileTitle.size()) != newName(set->second)) {
                problem("log line out of place: " + line);
                continue;
            }
            ++counts[set->second];
        }
        return counts;
    }

    std::vector<int> batchLinesBySet(const std::filesystem::path& file)
    {
        std::vector<int> counts(kSets, 0);
        if (!std::filesystem::exists(file)) return counts;
        for (const std::string& line : wholeLines(readBytes(file))) {
            const auto set = setOfBatchLine_.find(line);
            if (set == setOfBatchLine_.end()) {
                problem("batch line out of place: " + line);
                continue;
            }
            ++counts[set->second];
        }
        return counts;
    }

    // A history file is absent (old) or whole (new); beside it may lie a temporary of its
    // replace, never anything else.
    void checkStartFolder(const std::filesystem::path& start)
    {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(start)) {
            const std::string name = std::filesystem::relative(entry.path(), start).string();
            if (entry.is_directory() || name == "log.txt" || name == "RenameBatch.bat" || name == "titles.txt")
                continue;
            if (name.starts_with("log/journal/")) {
                checkJournal(entry.path(), name);
                continue;
            }
            const auto kept = history_.find(name);
            if (kept != history_.end()) {
                if (readBytes(entry.path()) != kept->second.bytes) problem(name + " is neither old nor new");
            } else if (!isTemporaryOfHistory(name)) {
                problem("unexpected file " + name);
            }
        }
    }

    // A run's journal (named after its start time) holds records, each a whole line, but for
    // the part of a last line a kill cut short in its write.
    void checkJournal(const std::filesystem::path& file, const std::string& name)
    {
        const std::string text = readBytes(file);
        for (size_t at = 0, end = text.find('\n'); end != std::string::npos; at = end + 1, end = text.find('\n', at)) {
            if (!JsonValue::parse(text.substr(at, end - at))) problem(name + " holds a line that is no record");
        }
    }

    // ".NAME.barrowquint-PID-XXXXXX.tmp" beside a history file NAME.
    bool isTemporaryOfHistory(const std::string& name) const
    {
        const std::filesystem::path path(name);
        const std::string file = path.filename().string();
        const size_t tag = file.find(".barrowquint-");
        if (file[0] != '.' || tag == std::string::npos || !file.ends_with(".tmp")) return false;
        const std::filesystem::path of = path.parent_path() / file.substr(1, tag - 1);
        return history_.count(of.string()) > 0;
    }

    bool linkFallback_;
    const Tree& history_;
    std::map<std::string, size_t> setOfCode_;
    std::map<std::string, size_t> setOfBatchLine_;
    std::vector<std::string> problems_;
};

class KillTest : public KilledRunTest {
protected:
    void prepare() override
    {
        resetFolders();
        if (collection_.empty()) {
            for (size_t i = 0; i < kSets; ++i) {
                collection_[oldName(i) + ".gba"] = imageBytes(i);
                collection_[oldName(i) + ".sav"] = saveBytes(i);
                database_.push_back(databaseLine(gameCode(i), newName(i), "GBA"));
            }
        }
        writeTree(images(), collection_);
        writeDatabase(database_);
    }

    std::unique_ptr<RunningProgram> startRun() override { return startRename("GBA", {"--batch"}); }

    // The history files a whole run writes, by their path under the start folder.
    Tree historyOf() const
    {
        Tree history = treeOf(CliTest::start());
        for (const char* name : {"log.txt", "RenameBatch.bat", "titles.txt", "log/"}) history.erase(name);
        std::erase_if(history, [](const auto& entry) { return entry.first.starts_with("log/journal"); });
        return history;
    }

private:
    Tree collection_;
    std::vector<std::string> database_;
};

TEST_P(KillTest, KilledRunLeavesEveryFileOnceAndRecordsThatMatchTheMoves)
{
    prepare();
    const auto began = std::chrono::steady_clock::now();
    const ProgramResult whole = startRun()->finish();
    const auto duration = std::chrono::steady_clock::now() - began;
    std::cout << "a whole run of " << kSets << " sets took "
              << std::chrono::duration_cast<std::chrono::milliseconds>(duration).count() << " ms\n";
    ASSERT_EQ(whole.exitStatus, 0) << whole.err;
    const Tree history = historyOf();
    ASSERT_FALSE(history.empty());
    Aftermath finished(linkFallback(), history);
    const std::vector<std::string> wholeRun = finished.check(images(), CliTest::start());
    ASSERT_TRUE(wholeRun.empty()) << wholeRun.front();
    ASSERT_EQ(startFile("RenameBatch.bat").size(), kSets * std::string("\"g0000.*\" \"Title 0000.*\"\r\n").size());

    killAtRandom(kKills, duration, [&] {
        Aftermath aftermath(linkFallback(), history);
        for (const std::string& problem : aftermath.check(images(), CliTest::start())) ADD_FAILURE() << problem;
    });
}

INSTANTIATE_TEST_SUITE_P(MoveKinds, KillTest, ::testing::Values(false, true), moveKindName);

}  // namespace
}  // namespace bq::test
