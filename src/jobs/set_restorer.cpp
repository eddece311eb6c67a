#include "jobs/set_restorer.h"

#include "platform/text_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <optional>

namespace bq {
namespace {

// The file a name holds, by device and inode; none when the name holds nothing.
std::optional<std::pair<dev_t, ino_t>> fileAt(const std::string& path)
{
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    return std::make_pair(status.st_dev, status.st_ino);
}

struct Step {
    std::string from;
    std::string to;
    bool unlinkFrom = false;  // the file is under both names already: only the name "from" goes
};

// The step that brings one file from the name "away" to the name "home": none when it is home
// already; the outcome says why it cannot be done. Two files under the two names are a name
// taken, unless the one at home is taken for the set's own (a file that never moved).
RestoreOutcome stepHome(const std::string& away, const std::string& home, bool homeWins, std::vector<Step>& steps)
{
    const auto awayFile = fileAt(away);
    const auto homeFile = fileAt(home);
    if (awayFile && homeFile) {
        if (*awayFile != *homeFile) return homeWins ? RestoreOutcome::Done : RestoreOutcome::NameTaken;
        steps.push_back({away, home, true});
    } else if (awayFile) {
        steps.push_back({away, home, false});
    } else if (!homeFile) {
        return RestoreOutcome::Missing;
    }
    return RestoreOutcome::Done;
}

// Every step or none: the first file that cannot be brought home stops the set.
RestoreOutcome plan(const SetRenamePlan& set, bool back, bool homeWins, std::vector<Step>& steps)
{
    for (auto move = set.moves.rbegin(); move != set.moves.rend(); ++move) {
        const std::string oldPath = childPath(set.folder, move->first);
        const std::string newPath = childPath(set.folder, move->second);
        const RestoreOutcome outcome = back ? stepHome(newPath, oldPath, homeWins, steps)
                                             : stepHome(oldPath, newPath, false, steps);
        if (outcome != RestoreOutcome::Done) {
            steps.clear();
            return outcome;
        }
    }
    return RestoreOutcome::Done;
}

bool take(const Step& step)
{
    if (step.unlinkFrom) return ::unlink(step.from.c_str()) == 0;
    return !moveNoReplace(step.from, step.to);
}

bool takeAll(const std::vector<Step>& steps)
{
    bool whole = true;
    for (const Step& step : steps) whole = take(step) && whole;
    return whole;
}

}  // namespace

RestoreOutcome planMoveBack(const SetRenamePlan& set, std::vector<RestoreStep>& steps)
{
    std::vector<Step> found;
    const RestoreOutcome outcome = plan(set, true, false, found);
    for (const Step& step : found) steps.push_back({step.unlinkFrom ? std::string() : step.from, step.to});
    return outcome;
}

RestoreOutcome moveSetBack(const SetRenamePlan& set, MoveBack kind)
{
    std::vector<Step> steps;
    const RestoreOutcome outcome = plan(set, true, kind == MoveBack::HalfMoved, steps);
    if (outcome != RestoreOutcome::Done) return outcome;
    bool whole = takeAll(steps);
    for (const FileBefore& file : set.files) {
        if (file.bytes) whole = replaceFileBytes(childPath(set.folder, file.name), *file.bytes) && whole;
    }
    restoreTimes(set);
    return whole ? RestoreOutcome::Done : RestoreOutcome::Failed;
}

RestoreOutcome finishSet(const SetRenamePlan& set)
{
    std::vector<Step> steps;
    const RestoreOutcome outcome = plan(set, false, false, steps);
    if (outcome != RestoreOutcome::Done) return outcome;
    bool whole = takeAll(steps);
    const std::map<std::string, std::string> moves(set.moves.begin(), set.moves.end());
    const auto currentPath = [&](const std::string& name) {
        const auto moved = moves.find(name);
        return childPath(set.folder, moved == moves.end() ? name : moved->second);
    };
    // The sheets are rewritten from their old bytes, whether the killed run got to them or not.
    for (const FileBefore& file : set.files) {
        if (!file.bytes) continue;
        whole = replaceFileBytes(currentPath(file.name), *file.bytes) &&
                rewriteCompanionForMoves(set.folder, file.name, set.oldBase, moves) && whole;
    }
    if (set.releaseTime) {
        for (const auto& [from, to] : set.moves) setFileTimes(childPath(set.folder, to), *set.releaseTime);
        for (const FileBefore& file : set.files) {
            if (!file.bytes && !moves.contains(file.name)) setFileTimes(currentPath(file.name), *set.releaseTime);
        }
    }
    return whole ? RestoreOutcome::Done : RestoreOutcome::Failed;
}

void restoreTimes(const SetRenamePlan& set)
{
    for (const FileBefore& file : set.files) {
        if (file.times) restoreFileTimes(childPath(set.folder, file.name), *file.times);
    }
}

}  // namespace bq
