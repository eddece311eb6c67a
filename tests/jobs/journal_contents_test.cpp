// A set's record is written straight into a line, without a tree: it must read back as the
// very plan it was written from, whatever bytes its names and sheets hold, and say it in the
// form earlier versions wrote, so that their journals and this one's read alike.

#include "jobs/journal_contents.h"
#include "jobs/journal_file.h"
#include "platform/json_value.h"
#include "platform/sha256.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bq {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test::TempFolder;

// Names a folder may hold: controls, quotes, backslashes, text that looks like an escape, and
// bytes of no UTF-8 (CP932, Latin-1, cut, overlong, encoded surrogates, past U+10FFFF).
const std::vector<std::string> kAwkwardNames = {
    "plain",
    "tab\tline\nfeed\rbell\x07unit\x1f"
    "del\x7f",
    "\"quoted\" and \\backslashed\\",
    R"(\udc80\u0000\n)",
    "ゲーム 𝄞 café",
    "\x83\x51\x81\x5b\x83\x80 CP932",
    "caf\xe9 Latin-1",
    "cut \xe3\x81",
    "overlong \xc0\xaf and \xe0\x80\xaf",
    "surrogate \xed\xa0\x80\xed\xbf\xbf",
    "past the last \xf4\x90\x80\x80",
    "lone \x80\xbf\xfe\xff",
};

FileStamp stampNumber(std::uint64_t n)
{
    return FileStamp{2049, 1'000'000 + n, 4096 * n, 1'700'000'000'123'456'789 + static_cast<std::int64_t>(n)};
}

// The plan of renaming a set of base `base`: an image, a save and a cue sheet with its track,
// the sheet rewritten to name the track anew, every file dated when `dated`.
SetPlan planOf(const std::string& folder, const std::string& base, const std::string& newBase, bool dated)
{
    SetPlan plan;
    plan.folder = folder;
    plan.oldBase = base;
    plan.newBase = newBase;
    const std::vector<std::string> extensions = {".cue", ".bin", ".sav"};
    for (size_t i = 0; i < extensions.size(); ++i)
        plan.moves.push_back({base + extensions[i], newBase + extensions[i], stampNumber(i + 1)});
    const std::string before = "FILE \"" + base + ".bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n\0\xff"s;
    const std::string after = "FILE \"" + newBase + ".bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n\0\xff"s;
    plan.rewrites.push_back({base + ".cue", before, after});
    if (dated) {
        plan.releaseTime = 946'652'400;
        for (const PlannedMove& move : plan.moves) {
            plan.dated.push_back(move.from);
            plan.timesBefore.push_back({move.from, FileTimes{1'600'000'000'000'000'001, 1'600'000'000'000'000'002}});
        }
    }
    return plan;
}

// The record as earlier versions wrote it: a tree of members, its keys in byte order.
JsonValue treeOf(std::int64_t id, const SetPlan& plan, const SetRecordExtras& extras)
{
    JsonValue::Array moves;
    for (const PlannedMove& move : plan.moves) {
        JsonValue::Object record{{"from", move.from}, {"to", move.to}};
        if (move.stamp) {
            record["dev"] = static_cast<std::int64_t>(move.stamp->device);
            record["ino"] = static_cast<std::int64_t>(move.stamp->inode);
            record["size"] = static_cast<std::int64_t>(move.stamp->size);
            record["mtime"] = move.stamp->modifyNs;
        }
        moves.push_back(std::move(record));
    }
    std::map<std::string, JsonValue::Object> files;
    for (const SheetRewrite& rewrite : plan.rewrites) {
        JsonValue::Object& file = files[rewrite.name];
        file["name"] = rewrite.name;
        file["bytes"] = rewrite.before;
        if (rewrite.after) {
            file["rewritten"] = *rewrite.after;
            file["rewritten-sha256"] = sha256Hex(*rewrite.after);
        }
    }
    for (const TimesBefore& before : plan.timesBefore) {
        JsonValue::Object& file = files[before.name];
        file["name"] = before.name;
        file["atime"] = before.times.accessNs;
        file["mtime"] = before.times.modifyNs;
    }
    for (const std::string& name : plan.dated) {
        files[name]["name"] = name;
        files[name]["dated"] = true;
    }
    JsonValue::Array fileArray;
    for (auto& [name, file] : files) fileArray.push_back(std::move(file));
    JsonValue::Object record{{"record", "set-begin"},        {"set", id},
                             {"folder", plan.folder},        {"base", plan.oldBase},
                             {"new-base", plan.newBase},     {"moves", std::move(moves)},
                             {"files", std::move(fileArray)}};
    if (plan.releaseTime) record["release"] = *plan.releaseTime;
    if (extras.matchedId) record["id"] = *extras.matchedId;
    if (extras.logSizeBefore) record["log-size"] = static_cast<std::int64_t>(*extras.logSizeBefore);
    if (extras.batchSizeBefore) record["batch-size"] = static_cast<std::int64_t>(*extras.batchSizeBefore);
    return record;
}

// What a plan says, its per-file lists in name order (as a record keeps them).
struct PlanText {
    std::string folder, oldBase, newBase;
    std::vector<std::string> moves;
    std::vector<std::string> files;
    std::optional<std::int64_t> releaseTime;
    bool operator==(const PlanText&) const = default;
};

PlanText textOf(const SetPlan& plan)
{
    PlanText text{plan.folder, plan.oldBase, plan.newBase, {}, {}, plan.releaseTime};
    for (const PlannedMove& move : plan.moves) {
        text.moves.push_back(move.from + " -> " + move.to);
        if (move.stamp) {
            text.moves.back() += " " + std::to_string(move.stamp->device) + "/" + std::to_string(move.stamp->inode) +
                                 "/" + std::to_string(move.stamp->size) + "/" + std::to_string(move.stamp->modifyNs);
        }
    }
    for (const SheetRewrite& rewrite : plan.rewrites)
        text.files.push_back("sheet " + rewrite.name + ": " + rewrite.before + " => " + rewrite.after.value_or("?"));
    for (const TimesBefore& file : plan.timesBefore) {
        text.files.push_back("times " + file.name + ": " + std::to_string(file.times.accessNs) + " " +
                             std::to_string(file.times.modifyNs));
    }
    for (const std::string& name : plan.dated) text.files.push_back("dated " + name);
    std::sort(text.files.begin(), text.files.end());
    return text;
}

struct Case {
    std::string what;
    SetPlan plan;
    SetRecordExtras extras;
};

std::vector<Case> casesIn(const fs::path& folder)
{
    std::vector<Case> cases;
    for (size_t i = 0; i < kAwkwardNames.size(); ++i) {
        const std::string& name = kAwkwardNames[i];
        const bool dated = i % 2 == 0;
        SetRecordExtras extras;
        if (i % 3 != 0)
            extras = {"ID" + name, std::uint64_t{1234} + i,
                      i % 3 == 1 ? std::optional<std::uint64_t>(99) : std::nullopt};
        cases.push_back({"base " + name, planOf(folder.string(), name, "Title", dated), extras});
        cases.push_back({"new base " + name, planOf(folder.string(), "Game", name, dated), extras});
        // The folder's own name may hold such bytes too.
        cases.push_back({"folder " + name, planOf((folder / name).string(), "Game", "Title", dated), extras});
    }
    SetPlan noSheet = planOf(folder.string(), "Game", "Title", true);
    noSheet.rewrites.clear();
    cases.push_back({"no sheet", noSheet, {}});
    return cases;
}

TEST(SetBeginRecord, ReadsBackAsThePlanItWasWrittenFrom)
{
    TempFolder start;
    TempFolder images;
    const std::vector<Case> cases = casesIn(images.path());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        auto file = JournalFile::create(start / std::to_string(i));
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->append(runRecord(images.path().string(), std::nullopt, "PS1")));
        std::string line;
        writeSetBeginRecord(line, 7, c.plan, c.extras);
        ASSERT_TRUE(file->appendLine(line + "\n"));

        const auto contents = readJournal(file->path());
        ASSERT_TRUE(contents);
        EXPECT_TRUE(contents->refused.empty());
        ASSERT_EQ(contents->sets.size(), 1u);
        EXPECT_EQ(contents->sets.front().id, 7);
        EXPECT_EQ(contents->sets.front().moves, c.plan.moves.size());
        std::string why;
        const auto record = readSetRecord(file->path(), *contents, contents->sets.front(), why);
        ASSERT_TRUE(record) << why;
        EXPECT_EQ(textOf(record->plan), textOf(c.plan));
        EXPECT_EQ(record->extras.matchedId, c.extras.matchedId);
        EXPECT_EQ(record->extras.logSizeBefore, c.extras.logSizeBefore);
        EXPECT_EQ(record->extras.batchSizeBefore, c.extras.batchSizeBefore);
    }
}

// Journals of earlier versions hold the tree's text; a line of this one must be the same bytes,
// so that both are read alike and a line is never told apart by its writer.
TEST(SetBeginRecord, IsTheTextEarlierVersionsWrote)
{
    TempFolder images;
    for (const Case& c : casesIn(images.path())) {
        SCOPED_TRACE(c.what);
        std::string line;
        writeSetBeginRecord(line, 42, c.plan, c.extras);
        EXPECT_EQ(line, treeOf(42, c.plan, c.extras).serialized());
    }
}

// A line is appended to what the buffer holds; a plan that names one file twice (times, and a
// rewrite of the same sheet) gives that file one entry.
TEST(SetBeginRecord, AppendsToTheBufferAndKeepsOneEntryAFile)
{
    SetPlan plan = planOf("/images", "Game", "Title", true);
    plan.timesBefore.push_back({"Game.cue", FileTimes{5, 6}});
    std::string line = "{\"record\":\"run\"}\n";
    writeSetBeginRecord(line, 1, plan, {});
    ASSERT_TRUE(line.starts_with("{\"record\":\"run\"}\n{"));
    const auto parsed = JsonValue::parse(std::string_view(line).substr(line.find('\n') + 1));
    ASSERT_TRUE(parsed);
    const JsonValue::Array* files = (*parsed)["files"].array();
    ASSERT_TRUE(files);
    EXPECT_EQ(files->size(), 3u);
    EXPECT_EQ(line.substr(line.find('\n') + 1), treeOf(1, plan, {}).serialized());
}

// Whether a run moved anything, as undo chooses the run to put back: a set its own run put back
// without dating its files changed nothing; any other set it began did, or may have.
TEST(JournalContentsOfARun, ASetPutBackUndatedByItsRunMovedNothing)
{
    const std::string run = R"({"record":"run","folder":"/images","machine":"GBA","started":"2024-05-01 12:00:00"})";
    const std::string begun = R"({"record":"set-begin","set":1,"folder":"/images","moves":[],"files":[]})";
    const std::string begunDated =
        R"({"record":"set-begin","set":1,"folder":"/images","moves":[],"files":[],"release":946652400})";
    const std::string undone = R"({"record":"set-undone","set":1})";
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        bool moved;
    };
    const std::vector<Case> cases = {
        {"no set", {run, R"({"record":"run-end"})"}, false},
        {"a set done", {run, begun, R"({"record":"run-end"})"}, true},
        {"a set a kill left begun", {run, begun}, true},
        {"a set put back undated by its run", {run, begun, undone, R"({"record":"run-end"})"}, false},
        {"a set put back dated by its run", {run, begunDated, undone, R"({"record":"run-end"})"}, true},
        {"a set a recovery moved back", {run, begun, R"({"record":"recovered","set":1,"outcome":"moved-back"})"}, true},
        {"a set put back, then a folder moved",
         {run, begun, undone, R"({"record":"folder","folder":1,"from":"/images/a","to":"/images/b"})"},
         true},
    };
    TempFolder start;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        auto file = JournalFile::create(start / std::to_string(i));
        ASSERT_TRUE(file);
        for (const std::string& line : cases[i].lines) ASSERT_TRUE(file->appendLine(line + "\n"));
        const auto contents = readJournal(file->path());
        ASSERT_TRUE(contents);
        EXPECT_TRUE(contents->refused.empty());
        EXPECT_EQ(contents->movedAnything(), cases[i].moved);
    }
}

}  // namespace
}  // namespace bq
