/*
 * Turns a run's events into journal lines and journal lines back into sets, folder moves and
 * playlists with their states. Reading has two stages. readJournal() passes each line to
 * ContentsBuilder, which follows the states through the order of the lines and keeps only the
 * place of a set's record; readSetRecord() later returns to that place, rebuilds the whole plan
 * and refuses one that no run writes. Ids tie an outcome line to the line that opened the work, so
 * a change to a record has to be made on the writing and the reading side alike.
 */
#include "jobs/journal_contents.h"

#include "ident/plan_executor.h"
#include "ident/set_sheet.h"
#include "jobs/journal_file.h"
#include "jobs/journal_lines.h"
#include "platform/json_writer.h"
#include "platform/regular_file.h"
#include "platform/sha256.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

namespace bq {
namespace {

// A set's record is written for every set of a run, straight into the run's buffer: no tree is
// built. Members go out in the byte order of their keys, as the tree of earlier versions wrote
// them, so that a line reads the same whichever version wrote it.

void writeMove(JsonWriter& out, const PlannedMove& move)
{
    // The four stamp members go out together or not at all, spread around the names by the key
    // order. stampOf() accepts a stamp only when it finds all four.
    out.beginObject();
    // Device and inode numbers fit 63 bits on the file systems the program meets.
    if (move.stamp) {
        out.key("dev");
        out.integer(static_cast<std::int64_t>(move.stamp->device));
    }
    out.key("from");
    out.string(move.from);
    if (move.stamp) {
        out.key("ino");
        out.integer(static_cast<std::int64_t>(move.stamp->inode));
        out.key("mtime");
        out.integer(move.stamp->modifyNs);
        out.key("size");
        out.integer(static_cast<std::int64_t>(move.stamp->size));
    }
    out.key("to");
    out.string(move.to);
    out.endObject();
}

// What the plan does to one file other than moving it, by the file's name before the moves.
struct FileChanges {
    // These point into the plan, so an entry must not outlive it or be used after its vectors have
    // changed.
    const std::string* name = nullptr;
    const SheetRewrite* rewrite = nullptr;
    const TimesBefore* times = nullptr;
    bool dated = false;
};

// One entry per file the plan changes other than by moving it, in name order: a sheet's bytes
// before and after (with the hash of what the run writes), the times before, and whether the
// file is dated. A name the plan gives twice is one entry, its last word counting.
std::vector<FileChanges> fileChangesOf(const SetPlan& plan)
{
    std::vector<FileChanges> files;
    if (plan.rewrites.empty() && plan.timesBefore.empty() && plan.dated.empty()) return files;
    files.reserve(plan.rewrites.size() + plan.timesBefore.size() + plan.dated.size());
    for (const SheetRewrite& rewrite : plan.rewrites) files.push_back({&rewrite.name, &rewrite, nullptr, false});
    for (const TimesBefore& times : plan.timesBefore) files.push_back({&times.name, nullptr, &times, false});
    for (const std::string& name : plan.dated) files.push_back({&name, nullptr, nullptr, true});
    // The sort has to be stable: entries of one name keep the order in which they were added, and
    // so the plan's later word comes last and wins below.
    std::stable_sort(files.begin(), files.end(),
                     [](const FileChanges& a, const FileChanges& b) { return *a.name < *b.name; });
    size_t kept = 0;
    // Merges in place; kept never passes at, so no unread entry is overwritten. A rewrite of
    // a.cue, times of a.cue and times of b.bin are three entries that become two: a.cue with
    // rewrite and times, then b.bin.
    for (size_t at = 0; at < files.size(); ++at) {
        if (kept > 0 && *files[kept - 1].name == *files[at].name) {
            FileChanges& merged = files[kept - 1];
            if (files[at].rewrite) merged.rewrite = files[at].rewrite;
            if (files[at].times) merged.times = files[at].times;
            merged.dated = merged.dated || files[at].dated;
        } else {
            files[kept++] = files[at];
        }
    }
    files.resize(kept);
    return files;
}

void writeFile(JsonWriter& out, const FileChanges& file)
{
    out.beginObject();
    if (file.times) {
        out.key("atime");
        out.integer(file.times->times.accessNs);
    }
    if (file.rewrite) {
        out.key("bytes");
        out.string(file.rewrite->before);
    }
    if (file.dated) {
        out.key("dated");
        out.boolean(true);
    }
    // This is the time the file had before the run, unlike the member of the same name in a move,
    // which belongs to the stamp. takeFileRecord() uses it only together with atime.
    if (file.times) {
        out.key("mtime");
        out.integer(file.times->times.modifyNs);
    }
    out.key("name");
    out.string(*file.name);
    // A plan may not hold the new bytes; the entry then carries the old ones alone and reads back
    // without an after.
    if (file.rewrite && file.rewrite->after) {
        out.key("rewritten");
        out.string(*file.rewrite->after);
        out.key("rewritten-sha256");
        out.string(sha256Hex(*file.rewrite->after));
    }
    out.endObject();
}

std::optional<FileStamp> stampOf(const JsonValue& move)
{
    const std::int64_t* device = move["dev"].integer();
    const std::int64_t* inode = move["ino"].integer();
    const std::int64_t* size = move["size"].integer();
    const std::int64_t* modify = move["mtime"].integer();
    // A single member missing or of another type voids the stamp, and unlikeAnyRun() then refuses
    // the set that holds the move.
    if (!device || !inode || !size || !modify) return std::nullopt;
    return FileStamp{static_cast<std::uint64_t>(*device), static_cast<std::uint64_t>(*inode),
                     static_cast<std::uint64_t>(*size), *modify};
}

bool takeFileRecord(const JsonValue& record, SetPlan& plan, bool& datedGiven, std::string& why)
{
    const std::string name = record.stringOr("name");
    // The old bytes are what makes an entry a rewrite: without them the new ones are not looked
    // at.
    if (const std::string* bytes = record["bytes"].string()) {
        SheetRewrite rewrite{name, *bytes, std::nullopt};
        if (const std::string* after = record["rewritten"].string()) {
            const std::string* hash = record["rewritten-sha256"].string();
            // A mismatch costs the whole set and not just this file, because planOf() then returns
            // no plan.
            if (hash && *hash != sha256Hex(*after)) {
                why = "the bytes written to " + name + " do not match their hash";
                return false;
            }
            rewrite.after = *after;
        }
        plan.rewrites.push_back(std::move(rewrite));
    }
    const std::int64_t* access = record["atime"].integer();
    const std::int64_t* modify = record["mtime"].integer();
    // The two times count as a pair; with one of them missing the file has no times to put back.
    if (access && modify) plan.timesBefore.push_back({name, FileTimes{*access, *modify}});
    if (const bool* dated = record["dated"].boolean()) {
        // Shared by all files of the set and noted for a false too: one file that says whether it
        // was dated is enough to keep guessDated() from running.
        datedGiven = true;
        if (*dated) plan.dated.push_back(name);
    }
    return true;
}

// Journals written before files said whether they were dated dated every file they timed that
// moved or was no sheet.
void guessDated(SetPlan& plan)
{
    for (const TimesBefore& file : plan.timesBefore) {
        const bool sheet = std::any_of(plan.rewrites.begin(), plan.rewrites.end(),
                                       [&](const SheetRewrite& rewrite) { return rewrite.name == file.name; });
        // A sheet disc.cue that was rewritten under an unchanged name is left out, while disc.bin,
        // which no rewrite names, is taken whether it moved or not.
        if (!sheet || plan.nameAfter(file.name) != file.name) plan.dated.push_back(file.name);
    }
}

std::optional<SetPlan> planOf(const JsonValue& record, std::string& why)
{
    SetPlan plan;
    // A missing member is no error here; whether the plan can be used is decided by the checks in
    // readSetRecord().
    plan.folder = record.stringOr("folder");
    plan.oldBase = record.stringOr("base");
    plan.newBase = record.stringOr("new-base");
    if (const JsonValue::Array* moves = record["moves"].array()) {
        for (const JsonValue& move : *moves)
            plan.moves.push_back({move.stringOr("from"), move.stringOr("to"), stampOf(move)});
    }
    bool datedGiven = false;
    if (const JsonValue::Array* files = record["files"].array()) {
        for (const JsonValue& file : *files) {
            if (!takeFileRecord(file, plan, datedGiven, why)) return std::nullopt;
        }
    }
    if (const std::int64_t* release = record["release"].integer()) plan.releaseTime = *release;
    // Has to follow the loops above, as the guess compares the timed files with the rewrites and
    // the moves.
    if (plan.releaseTime && !datedGiven) guessDated(plan);
    // Comes last, when the moves and rewrites it is given are all in the plan.
    completeSheetRewrites(plan);
    return plan;
}

std::optional<std::uint64_t> sizeOf(const JsonValue& record, std::string_view key)
{
    const std::int64_t* size = record[key].integer();
    // A negative number would become a huge one in the unsigned type, so it counts as missing.
    if (!size || *size < 0) return std::nullopt;
    return static_cast<std::uint64_t>(*size);
}

const char* stateWord(JournalSetState state)
{
    switch (state) {
        case JournalSetState::Done:
            return "finished";
        case JournalSetState::Undone:
            return "moved-back";
        // Begun has no word of its own and is written like Unresolved.
        default:
            return "unresolved";
    }
}

JournalSetState stateOfWord(const std::string& word)
{
    if (word == "finished") return JournalSetState::Done;
    if (word == "moved-back") return JournalSetState::Undone;
    // An unknown or missing word also ends here, so that a set counts as carried out only when its
    // line plainly says so.
    return JournalSetState::Unresolved;
}

const char* undoWord(UndoState state)
{
    switch (state) {
        case UndoState::Restored:
            return "restored";
        case UndoState::Skipped:
            return "skipped";
        // NotUndone and Begun would be written as failed too, so callers should pass an outcome
        // that is final.
        default:
            return "failed";
    }
}

UndoState undoStateOfWord(const std::string& word)
{
    if (word == "restored") return UndoState::Restored;
    if (word == "skipped") return UndoState::Skipped;
    // An unknown word is read as a failure, which isUndoOpen() leaves open for another undo.
    return UndoState::Failed;
}

// Builds the contents line by line; only the run line and each set's place are kept.
class ContentsBuilder {
public:
    void take(const JournalLine& line)
    {
        if (!ours_) return;
        // Counts refused lines too. It stays 0 only when no line came at all, which is how ours()
        // recognises an empty file.
        contents_.lines = line.number;
        const std::optional<JsonValue> record = line.tooLong ? std::nullopt : JsonValue::parse(line.text);
        // Every journal of ours opens with its run: any other file is none of ours to act on or
        // append to.
        if (line.number == 1 && (!record || record->stringOr("record") != "run")) {
            ours_ = false;
            return;
        }
        // A refused line is noted with its number and reading goes on, so that one damaged line
        // does not cost the records after it.
        if (line.tooLong) return refuse(line.number, "line too long");
        if (!record || !record->object()) return refuse(line.number, "not a record");
        takeRecord(*record, line);
    }
    bool ours() const { return ours_ && contents_.lines > 0; }
    JournalContents take() { return std::move(contents_); }

private:
    void refuse(std::uint64_t number, std::string reason) { contents_.refused.push_back({number, std::move(reason)}); }

    JournalSet* setOf(const JsonValue& record)
    {
        // When an id is used twice, the map holds the later set, and outcome lines then reach that
        // one.
        const auto found = setAt_.find(record.integerOr("set", -1));
        return found == setAt_.end() ? nullptr : &contents_.sets[found->second];
    }
    JournalFolder* folderOf(const JsonValue& record)
    {
        const auto found = folderAt_.find(record.integerOr("folder", -1));
        return found == folderAt_.end() ? nullptr : &contents_.folders[found->second];
    }
    JournalPlaylist* playlistOf(const JsonValue& record)
    {
        const auto found = playlistAt_.find(record.integerOr("playlist", -1));
        return found == playlistAt_.end() ? nullptr : &contents_.playlists[found->second];
    }

    void takeRecord(const JsonValue& record, const JournalLine& line)
    {
        const std::string kind = record.stringOr("record");
        // Sets run one after the other: whatever the run writes next, the set before it is done.
        const bool runGoesOn = kind == "set-begin" || kind == "playlist" || kind == "folder" || kind == "run-end";
        // If set 7 has no set-done but set 8 begins after it, set 7 becomes Done. A set with
        // nothing of the kind after it stays Begun. Lines such as undo-begin or refused are left
        // out of the test, for they say nothing about how the set ended.
        if (runGoesOn && !contents_.sets.empty() && contents_.sets.back().state == JournalSetState::Begun)
            contents_.sets.back().state = JournalSetState::Done;
        if (kind == "run") {
            takeRun(record);
        } else if (kind == "set-begin") {
            takeSetBegin(record, line);
        } else if (kind == "playlist") {
            takePlaylist(record, line);
        } else if (kind == "folder") {
            // The size before the push is the index the new element will get, so this line must
            // stay ahead of the push_back.
            folderAt_[record.integerOr("folder", -1)] = contents_.folders.size();
            contents_.folders.push_back({record.integerOr("folder", -1), line.number, record.stringOr("from"),
                                         record.stringOr("to"), JournalFolderState::Begun, UndoState::NotUndone,
                                         identityOf(record)});
        } else {
            // Kinds without a branch of their own, such as run-end and refused, also come here and
            // match none of the tests.
            takeOutcome(kind, record);
        }
    }

    static std::optional<FolderIdentity> identityOf(const JsonValue& record, std::string_view deviceKey = "dev",
                                                    std::string_view inodeKey = "ino")
    {
        const std::int64_t* device = record[deviceKey].integer();
        const std::int64_t* inode = record[inodeKey].integer();
        // Half an identity is none: a device without its inode cannot tell one folder from
        // another.
        if (!device || !inode) return std::nullopt;
        return FolderIdentity{static_cast<dev_t>(*device), static_cast<ino_t>(*inode)};
    }

    void takeRun(const JsonValue& record)
    {
        contents_.started = record.stringOr("started");
        contents_.folder = record.stringOr("folder");
        contents_.machine = record.stringOr("machine");
        contents_.folderIdentity = identityOf(record, "folder-dev", "folder-ino");
    }

    void takeSetBegin(const JsonValue& record, const JournalLine& line)
    {
        const std::int64_t id = record.integerOr("set", -1);
        const JsonValue::Array* moves = record["moves"].array();
        setAt_[id] = contents_.sets.size();
        // Only the line's offset and length are kept, not the plan, so memory does not grow with
        // the bytes of the sheets; readSetRecord() fetches the line again. Whether a release time
        // is present is remembered as dated, which takeOutcome() needs for a set that was moved
        // back.
        contents_.sets.push_back({id, line.number, line.offset, line.text.size(), moves ? moves->size() : 0,
                                  JournalSetState::Begun, UndoState::NotUndone,
                                  record["release"].integer() != nullptr});
    }

    void takePlaylist(const JsonValue& record, const JournalLine& line)
    {
        JournalPlaylist playlist;
        playlist.id = record.integerOr("playlist", -1);
        playlist.line = line.number;
        playlist.folder = record.stringOr("folder");
        playlist.name = record.stringOr("name");
        // A size that is missing or negative stays empty here and is turned down later by
        // playlistRefusal().
        playlist.size = sizeOf(record, "size");
        playlist.sha256 = record.stringOr("sha256");
        playlistAt_[playlist.id] = contents_.playlists.size();
        contents_.playlists.push_back(std::move(playlist));
    }

    void takeOutcome(const std::string& kind, const JsonValue& record)
    {
        // The three lookups do not exclude each other, but an outcome line carries the id of one
        // kind of work, so the others normally find nothing.
        if (JournalPlaylist* playlist = playlistOf(record)) {
            if (kind == "playlist-done") playlist->state = JournalPlaylistState::Written;
            if (kind == "playlist-failed") playlist->state = JournalPlaylistState::Failed;
            if (kind == "undo-playlist") playlist->undo = undoStateOfWord(record.stringOr("outcome"));
        }
        if (JournalSet* set = setOf(record)) {
            if (kind == "set-done") set->state = JournalSetState::Done;
            if (kind == "set-undone") {
                set->state = JournalSetState::Undone;
                // Moving back returns the names but is not taken to return the times: a set with a
                // release time still counts in movedAnything().
                set->changedNothing = !set->dated;
            }
            // Being the later line, this replaces whatever state the set had, including one taken
            // from the order of the lines.
            if (kind == "recovered") set->state = stateOfWord(record.stringOr("outcome"));
            // Without an undo-set-end the set stays Begun, which still counts as left to undo. A
            // later undo of the same set starts from here again.
            if (kind == "undo-set") set->undo = UndoState::Begun;
            if (kind == "undo-set-end") set->undo = undoStateOfWord(record.stringOr("outcome"));
        }
        if (JournalFolder* folder = folderOf(record)) {
            if (kind == "folder-done") folder->state = JournalFolderState::Done;
            if (kind == "folder-failed") folder->state = JournalFolderState::Failed;
            if (kind == "undo-folder") folder->undo = UndoState::Begun;
            if (kind == "undo-folder-end") folder->undo = undoStateOfWord(record.stringOr("outcome"));
        }
        if (kind == "undo-begin") {
            ++contents_.undoRuns;
            // Marks an undo whose sets and folders tell their outcomes on lines of their own. The
            // undone line that closes it must then not go through takeEarlierUndo(), which would
            // count the undo twice and overwrite those outcomes.
            inUndo_ = true;
        } else if (kind == "undone") {
            if (!inUndo_) takeEarlierUndo(record);
            inUndo_ = false;
        }
    }

    // An undo of an earlier version wrote one line for the whole journal, naming the sets (and,
    // negated, the folder moves) it skipped or failed: the others were put back.
    void takeEarlierUndo(const JsonValue& record)
    {
        ++contents_.undoRuns;
        std::vector<std::int64_t> notPutBack;
        for (const char* key : {"skipped", "failed"}) {
            if (const JsonValue::Array* ids = record[key].array()) {
                for (const JsonValue& id : *ids) {
                    if (const std::int64_t* value = id.integer()) notPutBack.push_back(*value);
                }
            }
        }
        // With skipped [3] and failed [-2], set 3 and folder move 2 keep the undo state they had
        // and the others are marked Restored, as far as they were carried out.
        const auto putBack = [&](std::int64_t id) {
            return std::find(notPutBack.begin(), notPutBack.end(), id) == notPutBack.end();
        };
        for (JournalSet& set : contents_.sets) {
            if (set.state == JournalSetState::Done && putBack(set.id)) set.undo = UndoState::Restored;
        }
        for (JournalFolder& folder : contents_.folders) {
            // A folder move with no outcome line is treated as carried out, here as in
            // leftToUndo(); only a folder-failed line rules it out.
            if (folder.state != JournalFolderState::Failed && putBack(-folder.id)) folder.undo = UndoState::Restored;
        }
    }

    JournalContents contents_;
    // The maps hold indexes and not pointers, because the vectors may move their elements as they
    // grow.
    std::map<std::int64_t, size_t> setAt_;
    std::map<std::int64_t, size_t> folderAt_;
    std::map<std::int64_t, size_t> playlistAt_;
    bool inUndo_ = false;
    bool ours_ = true;
};

// What no run writes, though every name in it is a plain one: a move without the stamp of the
// file it moved, which would move whatever file bears the name in whatever folder the journal
// names; a move to the name it comes from, which read back looks like a file under both names
// and would lose its only name; a rewrite of a file that is no sheet, which would let a journal
// write any bytes over any file it knows. A run rewrites sheets only beside moving the set's
// files, and a rewritten sheet is known by its bytes alone: a set that rewrites must move a file
// that its stamp checks (one no rewrite names), else a journal could rewrite any sheet it knows.
std::optional<std::string> unlikeAnyRun(const SetPlan& plan)
{
    bool stampChecked = false;
    for (const PlannedMove& move : plan.moves) {
        if (!move.stamp) return "it keeps no stamp of " + move.from + ", as journals of earlier versions did not";
        if (move.from == move.to) return "it moves " + move.from + " to its own name";
        // One moved file that no rewrite names is enough. A set that moves and rewrites nothing
        // but its sheet is refused at the end; with one more stamped file moved beside it, it
        // passes.
        stampChecked =
            stampChecked || std::none_of(plan.rewrites.begin(), plan.rewrites.end(),
                                         [&](const SheetRewrite& rewrite) { return rewrite.name == move.from; });
    }
    for (const SheetRewrite& rewrite : plan.rewrites) {
        if (!sheetKindOf(rewrite.name)) return "it rewrites " + rewrite.name + ", which is no sheet";
    }
    if (!plan.rewrites.empty() && !stampChecked) return "it rewrites sheets but moves no file its stamp checks";
    return std::nullopt;
}

std::optional<std::string> lineAt(const std::filesystem::path& file, std::uint64_t offset, size_t length)
{
    const UniqueFd fd = openRegularFile(file);
    // The length is checked before the string is made, which keeps the memory asked for within the
    // longest line allowed.
    if (!fd || length > kMaxJournalLine) return std::nullopt;
    std::string line(length, '\0');
    size_t done = 0;
    while (done < length) {
        // pread may return less than asked for, so the loop goes on from what it has. A 0 means
        // the file now ends before the line does; that and an error both give no line, never a
        // part of one.
        const ssize_t got = ::pread(fd.get(), line.data() + done, length - done, static_cast<off_t>(offset + done));
        if (got <= 0) return std::nullopt;
        done += static_cast<size_t>(got);
    }
    return line;
}

bool isUndoOpen(const UndoState state)
{
    // Skipped and failed work stays open as well as work never begun, so a further undo can take
    // it up again.
    return state != UndoState::Restored;
}

}  // namespace

size_t JournalContents::completedMoves() const
{
    size_t count = 0;
    for (const JournalSet& set : sets) {
        // Counts the moves the set-begin line listed, and only for sets that ended as Done; sets
        // moved back or unresolved add nothing.
        if (set.state == JournalSetState::Done) count += set.moves;
    }
    return count;
}

size_t JournalContents::leftToUndo() const
{
    size_t count = 0;
    // Each comparison adds 0 or 1. A set has to be Done to count, whereas a folder move or
    // playlist counts unless it failed, even without an outcome line.
    for (const JournalSet& set : sets) count += set.state == JournalSetState::Done && isUndoOpen(set.undo);
    for (const JournalFolder& folder : folders)
        count += folder.state != JournalFolderState::Failed && isUndoOpen(folder.undo);
    for (const JournalPlaylist& playlist : playlists)
        count += playlist.state != JournalPlaylistState::Failed && isUndoOpen(playlist.undo);
    return count;
}

bool JournalContents::movedAnything() const
{
    // Leans towards true: a set that is unresolved or still Begun counts as having moved
    // something, since only a set-undone line can set changedNothing. A journal with no work in it
    // gives false.
    return std::any_of(sets.begin(), sets.end(), [](const JournalSet& set) { return !set.changedNothing; }) ||
           std::any_of(folders.begin(), folders.end(),
                       [](const JournalFolder& folder) { return folder.state != JournalFolderState::Failed; }) ||
           std::any_of(playlists.begin(), playlists.end(),
                       [](const JournalPlaylist& playlist) { return playlist.state != JournalPlaylistState::Failed; });
}

JsonValue runRecord(const std::string& folder, const std::optional<FolderIdentity>& identity,
                    const std::string& machine)
{
    JsonValue::Object record{{"record", "run"}, {"started", localTimeText()}, {"folder", folder}, {"machine", machine}};
    // Both members or neither, as identityOf() reads them back only as a pair.
    if (identity) {
        record["folder-dev"] = static_cast<std::int64_t>(identity->device);
        record["folder-ino"] = static_cast<std::int64_t>(identity->inode);
    }
    return record;
}

void writeSetBeginRecord(std::string& out, std::int64_t id, const SetPlan& plan, const SetRecordExtras& extras)
{
    // The order of the calls below is the order of the keys in the line, so a new member belongs
    // at its place by bytes, as "log-size" stands between "id" and "moves".
    JsonWriter record(out);
    record.beginObject();
    record.key("base");
    record.string(plan.oldBase);
    // An unknown size is left out and not written as 0, so that the reader can tell it from a file
    // that was there and empty.
    if (extras.batchSizeBefore) {
        record.key("batch-size");
        record.integer(static_cast<std::int64_t>(*extras.batchSizeBefore));
    }
    record.key("files");
    record.beginArray();
    for (const FileChanges& file : fileChangesOf(plan)) writeFile(record, file);
    record.endArray();
    record.key("folder");
    record.string(plan.folder);
    if (extras.matchedId) {
        record.key("id");
        record.string(*extras.matchedId);
    }
    if (extras.logSizeBefore) {
        record.key("log-size");
        record.integer(static_cast<std::int64_t>(*extras.logSizeBefore));
    }
    record.key("moves");
    record.beginArray();
    for (const PlannedMove& move : plan.moves) writeMove(record, move);
    record.endArray();
    record.key("new-base");
    record.string(plan.newBase);
    record.key("record");
    // mayNeedRecovery() looks for this word: a journal that ends with this line has a set whose
    // end was not recorded.
    record.string("set-begin");
    if (plan.releaseTime) {
        record.key("release");
        record.integer(*plan.releaseTime);
    }
    record.key("set");
    record.integer(id);
    record.endObject();
}

JsonValue setEndRecord(std::int64_t id, SetEnd end)
{
    return JsonValue::Object{{"record", end == SetEnd::Done ? "set-done" : "set-undone"}, {"set", id}};
}

JsonValue runEndRecord()
{
    // Also settles the last set: if that is still Begun when the reader meets this line, it
    // becomes Done.
    return JsonValue::Object{{"record", "run-end"}};
}

JsonValue folderRecord(std::int64_t id, const std::string& from, const std::string& to,
                       const std::optional<FolderIdentity>& identity)
{
    // Alone, this line reads back as a move that is Begun, until a folder-done or folder-failed
    // line with the same id follows.
    JsonValue::Object record{{"record", "folder"}, {"folder", id}, {"from", from}, {"to", to}};
    if (identity) {
        record["dev"] = static_cast<std::int64_t>(identity->device);
        record["ino"] = static_cast<std::int64_t>(identity->inode);
    }
    return record;
}

JsonValue folderOutcomeRecord(std::int64_t id, const std::error_code& error)
{
    JsonValue::Object record{{"record", error ? "folder-failed" : "folder-done"}, {"folder", id}};
    // The message is there for people who read the journal; takeOutcome() goes by the record's
    // kind alone.
    if (error) record["error"] = error.message();
    return record;
}

JsonValue playlistRecord(std::int64_t id, const std::string& folder, const std::string& name, const std::string& bytes)
{
    // Size and hash stand in for the bytes, which keeps the line short. playlistRefusal() later
    // insists on both, so neither may be dropped.
    return JsonValue::Object{{"record", "playlist"},
                             {"playlist", id},
                             {"folder", folder},
                             {"name", name},
                             {"size", static_cast<std::int64_t>(bytes.size())},
                             {"sha256", sha256Hex(bytes)}};
}

JsonValue playlistOutcomeRecord(std::int64_t id, const std::error_code& error)
{
    JsonValue::Object record{{"record", error ? "playlist-failed" : "playlist-done"}, {"playlist", id}};
    if (error) record["error"] = error.message();
    return record;
}

JsonValue recoveredRecord(std::int64_t id, JournalSetState outcome)
{
    return JsonValue::Object{
        {"record", "recovered"}, {"set", id}, {"outcome", stateWord(outcome)}, {"at", localTimeText()}};
}

JsonValue refusedRecord(std::uint64_t line, const std::string& reason)
{
    // Names the refused line by its number and not by a set, and changes no state when it is read
    // back.
    return JsonValue::Object{
        {"record", "refused"}, {"line", static_cast<std::int64_t>(line)}, {"reason", reason}, {"at", localTimeText()}};
}

JsonValue undoBeginRecord()
{
    return JsonValue::Object{{"record", "undo-begin"}, {"at", localTimeText()}};
}

JsonValue undoSetRecord(std::int64_t id)
{
    // Written apart from the outcome, so that an undo cut off in between leaves the set Begun and
    // this line as the last one, which mayNeedRecovery() looks for.
    return JsonValue::Object{{"record", "undo-set"}, {"set", id}};
}

JsonValue undoSetEndRecord(std::int64_t id, UndoState outcome)
{
    return JsonValue::Object{{"record", "undo-set-end"}, {"set", id}, {"outcome", undoWord(outcome)}};
}

JsonValue undoFolderRecord(std::int64_t id)
{
    return JsonValue::Object{{"record", "undo-folder"}, {"folder", id}};
}

JsonValue undoFolderEndRecord(std::int64_t id, UndoState outcome)
{
    return JsonValue::Object{{"record", "undo-folder-end"}, {"folder", id}, {"outcome", undoWord(outcome)}};
}

JsonValue undoPlaylistRecord(std::int64_t id, UndoState outcome)
{
    // A playlist's undo has this one line and no opening one, so its state goes straight from
    // NotUndone to the outcome.
    return JsonValue::Object{{"record", "undo-playlist"}, {"playlist", id}, {"outcome", undoWord(outcome)}};
}

JsonValue undoneRecord(const std::vector<std::int64_t>& skippedSets, const std::vector<std::int64_t>& failedSets)
{
    // The reader uses these lists only when no undo-begin came before; otherwise the line just
    // closes the undo, and each outcome was already told on its own line.
    const auto ids = [](const std::vector<std::int64_t>& sets) {
        JsonValue::Array array;
        for (const std::int64_t id : sets) array.push_back(JsonValue(id));
        return array;
    };
    return JsonValue::Object{
        {"record", "undone"}, {"at", localTimeText()}, {"skipped", ids(skippedSets)}, {"failed", ids(failedSets)}};
}

std::optional<JournalContents> readJournal(const std::filesystem::path& file, std::string* why)
{
    ContentsBuilder builder;
    const JournalLineStatus status =
        readJournalLines(file, kMaxJournalLine, kMaxJournalBytes, [&](const JournalLine& line) { builder.take(line); });
    // An empty file is read without error but is not ours, so it gets the same reason as a file
    // with another first line.
    if (status == JournalLineStatus::Read && builder.ours()) return builder.take();
    // The caller may pass null when it does not need the reason; on success the text is left
    // untouched.
    if (why) {
        *why = status == JournalLineStatus::TooLarge ? "larger than a journal can be"
               : status == JournalLineStatus::Read   ? "no journal of this program: it does not open with a run record"
                                                     : "cannot be read";
    }
    return std::nullopt;
}

std::optional<JournalSetRecord> readSetRecord(const std::filesystem::path& file, const JournalContents& contents,
                                              const JournalSet& set, std::string& why)
{
    const std::optional<std::string> line = lineAt(file, set.offset, set.length);
    const std::optional<JsonValue> record = line ? JsonValue::parse(*line) : std::nullopt;
    // The file may have changed since readJournal() noted the place, and the offset could now fall
    // on other text. Kind and id are therefore compared again before anything in the line is
    // believed.
    if (!record || record->stringOr("record") != "set-begin" || record->integerOr("set", -1) != set.id) {
        why = "the line changed since it was read";
        return std::nullopt;
    }
    std::optional<SetPlan> plan = planOf(*record, why);
    if (!plan) return std::nullopt;
    // This and the two checks after it come before the plan is handed out, so a caller gets either
    // a plan that passed them all or a reason in why.
    if (!namesStayInFolder(*plan)) {
        why = "a name is no single file of its folder";
        return std::nullopt;
    }
    if (const std::optional<std::string> unlike = unlikeAnyRun(*plan)) {
        why = *unlike;
        return std::nullopt;
    }
    // The folder is read from the line itself, so it is held against the run's folder: a set can
    // only act beneath the folder its journal was opened for.
    if (!pathBeneath(contents.folder, plan->folder)) {
        why = "its folder " + plan->folder + " lies outside the run's folder " + contents.folder;
        return std::nullopt;
    }
    // The extras are optional and never refuse a set; a missing one simply stays empty.
    SetRecordExtras extras;
    if (const std::string* id = (*record)["id"].string()) extras.matchedId = *id;
    extras.logSizeBefore = sizeOf(*record, "log-size");
    extras.batchSizeBefore = sizeOf(*record, "batch-size");
    return JournalSetRecord{std::move(*plan), std::move(extras)};
}

std::optional<std::string> playlistRefusal(const JournalContents& contents, const JournalPlaylist& playlist)
{
    const std::string& name = playlist.name;
    if (!pathBeneath(contents.folder, playlist.folder))
        return "its folder " + playlist.folder + " lies outside the run's folder " + contents.folder;
    // The length 2 is needed, because the literal holds a null character at which a plain
    // string_view would end, leaving only the slash to look for. The size test turns away a bare
    // ".m3u", which has exactly 4 characters.
    if (name.find_first_of(std::string_view("/\0", 2)) != std::string::npos || name.size() <= 4 ||
        !name.ends_with(".m3u"))
        return "its name " + name + " is no playlist's name in one folder";
    if (!playlist.size || *playlist.size > kMaxPlaylistBytes) return "it keeps no size a playlist has";
    // A SHA-256 in hexadecimal has 64 digits; only lower-case letters are taken, so the same hash
    // in capitals is refused.
    const bool hash = playlist.sha256.size() == 64 &&
                      std::all_of(playlist.sha256.begin(), playlist.sha256.end(),
                                  [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    if (!hash) return "it keeps no hash of the bytes written";
    return std::nullopt;
}

bool mayNeedRecovery(const std::filesystem::path& file)
{
    // Only the last line is fetched, so the question stays cheap for a long journal. A true answer
    // means that the whole journal has to be read, not that something is wrong with it.
    const LastJournalLine last = lastJournalLine(file, kMaxJournalLine);
    // Without a line no work was ever announced, so there is nothing to recover.
    if (last.status == LastLineStatus::Empty) return false;
    if (last.status != LastLineStatus::Read)
        return true;  // unreadable, cut short or too long: the whole journal decides
    const std::optional<JsonValue> record = JsonValue::parse(last.text);
    if (!record) return true;
    const std::string kind = record->stringOr("record");
    // Each of these kinds announces work that a further line closes; as the last line it shows
    // that the closing one was never written.
    return kind == "set-begin" || kind == "undo-set" || kind == "undo-folder";
}

}  // namespace bq
