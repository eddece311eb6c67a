#include "jobs/journal_contents.h"

#include "ident/plan_executor.h"
#include "jobs/journal_file.h"
#include "platform/regular_file.h"
#include "platform/text_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

namespace bq {
namespace {

// Journals grow with the sets of a run; their companions' bytes are small.
constexpr size_t kMaxJournalSize = size_t{1} << 31;

// One entry per file the plan changes other than by moving it: a sheet's bytes before and after,
// the times before, and whether the file is dated.
JsonValue::Array fileRecords(const SetPlan& plan)
{
    std::map<std::string, JsonValue::Object> files;
    const auto entry = [&](const std::string& name) -> JsonValue::Object& {
        JsonValue::Object& file = files[name];
        file["name"] = name;
        return file;
    };
    for (const SheetRewrite& rewrite : plan.rewrites) {
        JsonValue::Object& file = entry(rewrite.name);
        file["bytes"] = rewrite.before;
        if (rewrite.after) file["rewritten"] = *rewrite.after;
    }
    for (const TimesBefore& before : plan.timesBefore) {
        JsonValue::Object& file = entry(before.name);
        file["atime"] = before.times.accessNs;
        file["mtime"] = before.times.modifyNs;
    }
    for (const std::string& name : plan.dated) entry(name)["dated"] = true;
    JsonValue::Array array;
    for (auto& [name, file] : files) array.push_back(std::move(file));
    return array;
}

void takeFileRecord(const JsonValue& record, SetPlan& plan, bool& datedGiven)
{
    const std::string name = record.stringOr("name");
    if (const std::string* bytes = record["bytes"].string()) {
        SheetRewrite rewrite{name, *bytes, std::nullopt};
        if (const std::string* after = record["rewritten"].string()) rewrite.after = *after;
        plan.rewrites.push_back(std::move(rewrite));
    }
    const std::int64_t* access = record["atime"].integer();
    const std::int64_t* modify = record["mtime"].integer();
    if (access && modify) plan.timesBefore.push_back({name, FileTimes{*access, *modify}});
    if (const bool* dated = record["dated"].boolean()) {
        datedGiven = true;
        if (*dated) plan.dated.push_back(name);
    }
}

// Journals written before files said whether they were dated dated every file they timed that
// moved or was no sheet.
void guessDated(SetPlan& plan)
{
    for (const TimesBefore& file : plan.timesBefore) {
        const bool sheet = std::any_of(plan.rewrites.begin(), plan.rewrites.end(),
                                       [&](const SheetRewrite& rewrite) { return rewrite.name == file.name; });
        if (!sheet || plan.nameAfter(file.name) != file.name) plan.dated.push_back(file.name);
    }
}

SetPlan planOf(const JsonValue& record)
{
    SetPlan plan;
    plan.folder = record.stringOr("folder");
    plan.oldBase = record.stringOr("base");
    plan.newBase = record.stringOr("new-base");
    if (const JsonValue::Array* moves = record["moves"].array()) {
        for (const JsonValue& move : *moves) plan.moves.push_back({move.stringOr("from"), move.stringOr("to")});
    }
    bool datedGiven = false;
    if (const JsonValue::Array* files = record["files"].array()) {
        for (const JsonValue& file : *files) takeFileRecord(file, plan, datedGiven);
    }
    if (const std::int64_t* release = record["release"].integer()) plan.releaseTime = *release;
    if (plan.releaseTime && !datedGiven) guessDated(plan);
    completeSheetRewrites(plan);
    return plan;
}

std::string stateWord(JournalSetState state)
{
    switch (state) {
        case JournalSetState::Done:
            return "finished";
        case JournalSetState::Undone:
            return "moved-back";
        default:
            return "unresolved";
    }
}

JournalSetState stateOfWord(const std::string& word)
{
    if (word == "finished") return JournalSetState::Done;
    if (word == "moved-back") return JournalSetState::Undone;
    return JournalSetState::Unresolved;
}

// Applies one line to what the journal says so far.
void takeRecord(const JsonValue& record, JournalContents& contents, std::map<std::int64_t, size_t>& setAt,
                std::map<std::int64_t, size_t>& folderAt)
{
    const std::string kind = record.stringOr("record");
    // Sets run one after the other: whatever the run writes next, the set before it is done.
    const bool runGoesOn = kind == "set-begin" || kind == "folder" || kind == "run-end";
    if (runGoesOn && !contents.sets.empty() && contents.sets.back().state == JournalSetState::Begun)
        contents.sets.back().state = JournalSetState::Done;
    const std::int64_t setId = record.integerOr("set", -1);
    const auto set = setAt.find(setId);
    if (kind == "run") {
        contents.started = record.stringOr("started");
        contents.folder = record.stringOr("folder");
        contents.machine = record.stringOr("machine");
    } else if (kind == "set-begin") {
        setAt[setId] = contents.sets.size();
        contents.sets.push_back({setId, planOf(record), JournalSetState::Begun});
    } else if ((kind == "set-done" || kind == "set-undone" || kind == "recovered") && set != setAt.end()) {
        JournalSetState& state = contents.sets[set->second].state;
        if (kind == "set-done") state = JournalSetState::Done;
        if (kind == "set-undone") state = JournalSetState::Undone;
        if (kind == "recovered") state = stateOfWord(record.stringOr("outcome"));
    } else if (kind == "folder") {
        const std::int64_t id = record.integerOr("folder", -1);
        folderAt[id] = contents.folders.size();
        contents.folders.push_back({id, record.stringOr("from"), record.stringOr("to"), JournalFolderState::Begun});
    } else if (kind == "folder-done" || kind == "folder-failed") {
        const auto folder = folderAt.find(record.integerOr("folder", -1));
        if (folder == folderAt.end()) return;
        contents.folders[folder->second].state =
            kind == "folder-done" ? JournalFolderState::Done : JournalFolderState::Failed;
    } else if (kind == "undone") {
        contents.undone = true;
    }
}

}  // namespace

size_t JournalContents::completedMoves() const
{
    size_t count = 0;
    for (const JournalSet& set : sets) {
        if (set.state == JournalSetState::Done) count += set.plan.moves.size();
    }
    return count;
}

JsonValue runRecord(const std::string& folder, const std::string& machine)
{
    return JsonValue::Object{{"record", "run"}, {"started", localTimeText()}, {"folder", folder}, {"machine", machine}};
}

JsonValue setBeginRecord(std::int64_t id, const SetPlan& plan)
{
    JsonValue::Array moves;
    for (const PlannedMove& move : plan.moves) moves.push_back(JsonValue::Object{{"from", move.from}, {"to", move.to}});
    JsonValue::Object record{
        {"record", "set-begin"},    {"set", id},      {"folder", plan.folder},     {"base", plan.oldBase},
        {"new-base", plan.newBase}, {"moves", moves}, {"files", fileRecords(plan)}};
    if (plan.releaseTime) record["release"] = *plan.releaseTime;
    return record;
}

JsonValue setEndRecord(std::int64_t id, SetEnd end)
{
    return JsonValue::Object{{"record", end == SetEnd::Done ? "set-done" : "set-undone"}, {"set", id}};
}

JsonValue runEndRecord()
{
    return JsonValue::Object{{"record", "run-end"}};
}

JsonValue folderRecord(std::int64_t id, const std::string& from, const std::string& to)
{
    return JsonValue::Object{{"record", "folder"}, {"folder", id}, {"from", from}, {"to", to}};
}

JsonValue folderOutcomeRecord(std::int64_t id, const std::error_code& error)
{
    JsonValue::Object record{{"record", error ? "folder-failed" : "folder-done"}, {"folder", id}};
    if (error) record["error"] = error.message();
    return record;
}

JsonValue recoveredRecord(std::int64_t id, JournalSetState outcome)
{
    return JsonValue::Object{
        {"record", "recovered"}, {"set", id}, {"outcome", stateWord(outcome)}, {"at", localTimeText()}};
}

JsonValue undoneRecord(const std::vector<std::int64_t>& skippedSets, const std::vector<std::int64_t>& failedSets)
{
    const auto ids = [](const std::vector<std::int64_t>& sets) {
        JsonValue::Array array;
        for (const std::int64_t id : sets) array.push_back(JsonValue(id));
        return array;
    };
    return JsonValue::Object{
        {"record", "undone"}, {"at", localTimeText()}, {"skipped", ids(skippedSets)}, {"failed", ids(failedSets)}};
}

std::optional<JournalContents> readJournal(const std::filesystem::path& file)
{
    const auto bytes = readFileBytes(file, kMaxJournalSize);
    if (!bytes) return std::nullopt;
    JournalContents contents;
    std::map<std::int64_t, size_t> setAt;
    std::map<std::int64_t, size_t> folderAt;
    size_t at = 0;
    for (size_t end = bytes->find('\n'); end != std::string::npos; end = bytes->find('\n', at)) {
        const auto record = JsonValue::parse(std::string_view(*bytes).substr(at, end - at));
        at = end + 1;
        if (record) takeRecord(*record, contents, setAt, folderAt);
    }
    return contents;
}

// The last line of the file, without its line feed; none when the file cannot be read or does
// not end with a line feed.
std::optional<std::string> lastLine(const std::filesystem::path& file)
{
    const UniqueFd fd = openRegularFile(file);
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0 || status.st_size <= 0) return std::nullopt;
    constexpr off_t kChunk = 64 * 1024;
    std::string tail;
    off_t end = status.st_size;
    while (end > 0) {
        const off_t start = end > kChunk ? end - kChunk : 0;
        std::string chunk(static_cast<size_t>(end - start), '\0');
        if (::pread(fd.get(), chunk.data(), chunk.size(), start) != static_cast<ssize_t>(chunk.size()))
            return std::nullopt;
        tail.insert(0, chunk);
        if (tail.back() != '\n') return std::nullopt;
        if (tail.size() >= 2) {
            const size_t feed = tail.rfind('\n', tail.size() - 2);
            if (feed != std::string::npos) return tail.substr(feed + 1, tail.size() - feed - 2);
        }
        end = start;
    }
    return tail.substr(0, tail.size() - 1);
}

bool mayEndInBegunSet(const std::filesystem::path& file)
{
    std::error_code error;
    if (std::filesystem::file_size(file, error) == 0 && !error) return false;
    const std::optional<std::string> line = lastLine(file);
    if (!line) return true;  // unreadable or cut short: the whole journal decides
    const std::optional<JsonValue> record = JsonValue::parse(*line);
    return !record || record->stringOr("record") == "set-begin";
}

}  // namespace bq
