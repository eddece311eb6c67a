#include "ident/plan_executor.h"

#include "ident/folder_sheets.h"
#include "ident/set_sheet.h"
#include "platform/file_system.h"
#include "platform/folder_index.h"
#include "platform/text_file.h"
#include "platform/wildcard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <set>

namespace bq {
namespace {

// The longest file name, in bytes, that the file systems here accept.
constexpr size_t kMaxNameBytes = NAME_MAX;

using FileIdentity = std::pair<std::uint64_t, std::uint64_t>;

// A name that would leave the folder or name nothing is refused.
bool isPlainName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

RenameStatus statusOf(const std::error_code& error)
{
    if (error == std::errc::file_exists || error == std::errc::directory_not_empty) return RenameStatus::NameTaken;
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
        error == std::errc::read_only_file_system)
        return RenameStatus::PermissionDenied;
    if (error == std::errc::filename_too_long) return RenameStatus::NameTooLong;
    return RenameStatus::Failed;
}

// The plan's folder, reached through a descriptor of it by name alone: the one the caller
// vouches for (a folder a journal names, opened without following links), else the job's, else
// whole paths.
class PlanFolder {
public:
    PlanFolder(const std::string& folder, const PlanContext& context)
        : folder_(folder),
          folders_(context.folders),
          fd_(descriptorOf(folder, context)),
          listed_(context.folders && context.folderFd < 0)
    {
    }

    std::optional<FileStamp> stamp(const std::string& name) const { return fileStampAt(fd_, at(name)); }
    // The stamp the journal keeps of a file about to move. A file the job opened to identify it
    // was stamped by that open's own check, and is not asked about again. That is sound: a file
    // replaced or written between the read and the move bears another stamp than the one kept,
    // and undo and recovery move only a file whose stamp matches (isSetFile), so such a file is
    // left where it is, never moved for the one that was read.
    std::optional<FileStamp> journalStamp(const std::string& name) const
    {
        if (listed_) {
            if (auto opened = folders_->openedStamp(folder_, name)) return opened;
        }
        return stamp(name);
    }
    std::optional<FileIdentity> identity(const std::string& name) const
    {
        const auto found = stamp(name);
        if (!found) return std::nullopt;
        return FileIdentity{found->device, found->inode};
    }
    // Whether `to` holds another entry than `from` (not `from` met again by a change of case).
    bool taken(const std::string& from, const std::string& to) const { return nameTakenFrom(fd_, at(from), at(to)); }
    std::error_code move(const std::string& from, const std::string& to) const
    {
        const std::error_code error = moveNoReplaceAt(fd_, at(from), at(to));
        if (!error && folders_) folders_->recordMove(folder_, from, to);
        return error;
    }
    bool unlink(const std::string& name) const { return ::unlinkat(fd_, at(name).c_str(), 0) == 0; }
    void date(const std::string& name, std::int64_t time) const
    {
        setFileTimesAt(fd_, at(name), time);
        changed(name);
    }
    void restoreTimes(const TimesBefore& file) const { restoreFileTimesAt(fd_, at(file.name), file.times); }
    std::optional<std::string> read(const std::string& name) const
    {
        return readFileBytesAt(fd_, at(name), kMaxSheetSize);
    }
    // A sheet the job rewrites in a folder it lists needs no look for strays of its own: the
    // listing's are cleared once for the folder. Each sheet is on the disk before it takes the
    // old one's name: on a file system that does not write a file's bytes before such a rename
    // (XFS, FAT, exFAT), a crash of the system would otherwise leave the user's sheet empty.
    bool write(const std::string& name, std::string_view bytes) const
    {
        bool written = false;
        if (listed_ && fd_ != AT_FDCWD) {
            folders_->clearStrayTemporaries(folder_);
            written = replaceFileBytesAt(fd_, name, bytes, ReplaceOptions{false, true});
        } else {
            written = replaceFileBytesAt(fd_, at(name), bytes);
        }
        changed(name);
        return written;
    }
    void removeLeftovers(const std::string& name) const
    {
        if (fd_ == AT_FDCWD) {
            removeStrayTemporaries(path(name));
        } else {
            removeStrayTemporaries(fd_, name);
        }
    }
    std::string path(const std::string& name) const { return childPath(folder_, name); }
    bool writable() const
    {
        return ::faccessat(AT_FDCWD, folder_.empty() ? "." : folder_.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
    }

private:
    static int descriptorOf(const std::string& folder, const PlanContext& context)
    {
        if (context.folderFd >= 0) return context.folderFd;
        return context.folders ? context.folders->folderDescriptor(folder) : AT_FDCWD;
    }
    std::string at(const std::string& name) const { return fd_ == AT_FDCWD ? path(name) : name; }
    void changed(const std::string& name) const
    {
        if (listed_) folders_->recordChanged(folder_, name);
    }

    const std::string& folder_;
    FolderIndex* folders_;
    int fd_;
    bool listed_;  // fd_ is the listing's: what the listing knows is of this folder
};

}  // namespace

bool namesStayInFolder(const SetPlan& plan)
{
    const auto plain = [](const std::string& name) { return isPlainName(name); };
    return std::all_of(plan.moves.begin(), plan.moves.end(),
                       [&](const PlannedMove& move) { return plain(move.from) && plain(move.to); }) &&
           std::all_of(plan.rewrites.begin(), plan.rewrites.end(),
                       [&](const SheetRewrite& rewrite) { return plain(rewrite.name); }) &&
           std::all_of(plan.timesBefore.begin(), plan.timesBefore.end(),
                       [&](const TimesBefore& file) { return plain(file.name); }) &&
           std::all_of(plan.dated.begin(), plan.dated.end(), plain);
}

namespace {

// What no file system is asked about: a new base name that would leave the folder, a new name
// too long for any, or one name given to two files of the set (X.gba and x.gba would both become
// Y.gba).
RenameStatus nameRefusal(const SetPlan& plan)
{
    if (!isPlainName(plan.newBase)) return RenameStatus::InvalidName;
    std::set<std::string> targets;
    for (const PlannedMove& move : plan.moves) {
        if (move.to.size() > kMaxNameBytes) return RenameStatus::NameTooLong;
        if (!targets.insert(move.to).second) return RenameStatus::NameTaken;
    }
    return RenameStatus::Moved;
}

// Every new name is checked before the first file moves, so that a name taken by another file
// keeps the whole set where it is. A name that is the file itself (a change of case on a
// system blind to case) is no taken name. A preview asks the job's listing, which its earlier
// previewed moves changed as real ones would have changed the folder.
RenameStatus takenRefusal(const SetPlan& plan, const PlanFolder& folder, FolderIndex* listing)
{
    for (const PlannedMove& move : plan.moves) {
        if (listing) {
            if (listing->holds(plan.folder, move.to)) return RenameStatus::NameTaken;
            continue;
        }
        const auto target = folder.identity(move.to);
        if (target && folder.identity(move.from) != target && folder.taken(move.from, move.to))
            return RenameStatus::NameTaken;
    }
    return RenameStatus::Moved;
}

// A fresh plan of one move is not looked at first: its move refuses a taken name itself
// (moveNoReplaceAt, which also tells a change of case on a system blind to case from another
// file) before anything has moved, so nothing would have to go back; the refusal ends the set as
// undone, as a failed move does. Several moves are checked first, so that a taken name does not
// move the first files and back.
RenameStatus freshRefusal(const SetPlan& plan, const PlanFolder& folder)
{
    const RenameStatus refusal = nameRefusal(plan);
    if (refusal != RenameStatus::Moved || plan.moves.size() <= 1) return refusal;
    return takenRefusal(plan, folder, nullptr);
}

void dateAll(const SetPlan& plan, const PlanFolder& folder, bool moved)
{
    if (!plan.releaseTime) return;
    for (const std::string& name : plan.dated) folder.date(moved ? plan.nameAfter(name) : name, *plan.releaseTime);
}

RenameResult preview(const SetPlan& plan, const PlanFolder& folder, FolderIndex& listing)
{
    if (plan.moves.empty()) return {RenameStatus::AlreadyNamed, {}, {}, {}};
    RenameStatus refusal = nameRefusal(plan);
    if (refusal == RenameStatus::Moved) refusal = takenRefusal(plan, folder, &listing);
    if (refusal != RenameStatus::Moved) return {refusal, {}, {}, {}};
    // A folder the run may not change fails as the first move would; nothing else is foreseen.
    if (!folder.writable()) {
        const std::error_code error(errno, std::generic_category());
        return {statusOf(error), error, {}, {}};
    }
    for (const PlannedMove& move : plan.moves) listing.recordMove(plan.folder, move.from, move.to);
    return {RenameStatus::Moved, {}, {}, {}};
}

RenameResult fresh(const SetPlan& plan, const PlanFolder& folder, const PlanContext& context)
{
    // The journal gets each file's stamp, so that only the files this run moves are ever moved
    // back or on from its record.
    const auto begins = [&] {
        if (!context.recorder || !context.recorder->begins) return true;
        SetPlan stamped = plan;
        for (PlannedMove& move : stamped.moves) move.stamp = folder.journalStamp(move.from);
        return context.recorder->begins(stamped);
    };
    const auto ends = [&](SetEnd end) {
        if (context.recorder && context.recorder->ends) context.recorder->ends(plan, end);
    };
    if (const RenameStatus refusal = freshRefusal(plan, folder); refusal != RenameStatus::Moved) {
        // The files are dated whether or not the set can move.
        if (plan.releaseTime) {
            if (!begins()) return {RenameStatus::NotRecorded, {}, {}, {}};
            dateAll(plan, folder, false);
            ends(SetEnd::Undone);
        }
        return {refusal, {}, {}, {}};
    }
    if (plan.changesAnything() && !begins()) return {RenameStatus::NotRecorded, {}, {}, {}};
    for (auto move = plan.moves.begin(); move != plan.moves.end(); ++move) {
        const std::error_code error = folder.move(move->from, move->to);
        if (!error) continue;
        // A set moves whole or not at all: what moved before the failure goes back.
        for (auto back = std::make_reverse_iterator(move); back != plan.moves.rend(); ++back)
            folder.move(back->to, back->from);
        dateAll(plan, folder, false);
        ends(SetEnd::Undone);
        return {statusOf(error), error, {}, {}};
    }
    RenameResult result{plan.moves.empty() ? RenameStatus::AlreadyNamed : RenameStatus::Moved, {}, {}, {}};
    for (const SheetRewrite& rewrite : plan.rewrites) {
        const std::string name = plan.nameAfter(rewrite.name);
        if (!folder.write(name, rewrite.after.value_or(rewrite.before)))
            result.staleSheets.push_back(folder.path(name));
    }
    dateAll(plan, folder, true);
    if (context.sheets && context.folders) context.sheets->recordPlan(plan, *context.folders);
    if (plan.changesAnything()) ends(SetEnd::Done);
    return result;
}

struct Step {
    std::string from;
    std::string to;
    bool unlinkFrom = false;  // the file is under both names already (a move by link): only "from" goes
};

const SheetRewrite* rewriteOf(const SetPlan& plan, const std::string& nameBefore)
{
    for (const SheetRewrite& rewrite : plan.rewrites) {
        if (rewrite.name == nameBefore) return &rewrite;
    }
    return nullptr;
}

// Whether the file under the name is the one the plan's run moved: the same file, unchanged but
// for the date the plan gave it. A sheet the run rewrote is a new file: it counts as the set's
// while it holds the bytes of either side. A plan from a journal that kept no stamps is taken at
// its word.
bool isSetFile(const SetPlan& plan, const PlanFolder& folder, const PlannedMove& move, const std::string& name)
{
    if (const SheetRewrite* sheet = rewriteOf(plan, move.from)) {
        const auto bytes = folder.read(name);
        return bytes && (*bytes == sheet->before || *bytes == sheet->after.value_or(sheet->before));
    }
    if (!move.stamp) return true;
    const auto now = folder.stamp(name);
    if (!now) return false;
    constexpr std::int64_t kNsPerSecond = 1'000'000'000;
    const bool dated =
        plan.releaseTime && std::find(plan.dated.begin(), plan.dated.end(), move.from) != plan.dated.end();
    const bool sameTime =
        now->modifyNs == move.stamp->modifyNs || (dated && now->modifyNs == *plan.releaseTime * kNsPerSecond);
    return now->device == move.stamp->device && now->inode == move.stamp->inode && now->size == move.stamp->size &&
           sameTime;
}

// Which way a plan read back from a journal is carried out.
struct Direction {
    bool back = false;      // to the names before the plan
    bool halfDone = false;  // the plan's run was killed in it: files may stand under either name
};

// The step that brings one file of the set home (its new name, or its old one going back): none
// when it is home already. The file moved must be the set's own; a name held by another file
// stops the set, unless, in a set left half done, the file at home is the set's own that never
// moved. The name that stopped it is kept.
RenameStatus stepHome(const SetPlan& plan, const PlanFolder& folder, const PlannedMove& move, Direction direction,
                      std::vector<Step>& steps, std::string& obstacle)
{
    const std::string& away = direction.back ? move.to : move.from;
    const std::string& home = direction.back ? move.from : move.to;
    const auto awayFile = folder.identity(away);
    auto homeFile = folder.identity(home);
    // On a file system blind to case, a name that differs only in case finds the file itself,
    // by its own identity or (through FUSE) by another: one entry, not a move by link.
    if (awayFile && homeFile && !folder.taken(away, home)) homeFile.reset();
    const auto stop = [&](RenameStatus status, const std::string& name) {
        obstacle = folder.path(name);
        return status;
    };
    if (awayFile && homeFile && *awayFile == *homeFile) {  // under both names: a move by link
        if (!isSetFile(plan, folder, move, home)) return stop(RenameStatus::FileChanged, home);
        steps.push_back({away, home, true});
    } else if (awayFile && homeFile) {
        const bool ownNeverMoved = direction.back && direction.halfDone && isSetFile(plan, folder, move, home);
        if (!ownNeverMoved) return stop(RenameStatus::NameTaken, home);
    } else if (awayFile) {
        if (!isSetFile(plan, folder, move, away)) return stop(RenameStatus::FileChanged, away);
        steps.push_back({away, home, false});
    } else if (homeFile) {
        if (!isSetFile(plan, folder, move, home)) return stop(RenameStatus::FileChanged, home);
    } else {
        // Named where the file should stand now, the name the user last saw it under.
        return stop(RenameStatus::NoFiles, away);
    }
    return RenameStatus::Moved;
}

bool take(const PlanFolder& folder, const Step& step)
{
    if (step.unlinkFrom) return folder.unlink(step.from);
    return !folder.move(step.from, step.to);
}

// A sheet is written only when it is as the other side of the plan left it: one that was
// replaced since is somebody else's file.
bool settleSheet(const PlanFolder& folder, const std::string& name, std::string_view wanted, std::string_view other)
{
    const auto current = folder.read(name);
    if (!current) return false;
    if (*current == wanted) return true;
    return *current == other && folder.write(name, wanted);
}

RenameResult resume(const SetPlan& plan, const PlanFolder& folder, Direction direction)
{
    // A kill in the middle of a sheet's write may have left its temporary under either name; the
    // set is whole again only without it, whichever way it is settled now.
    for (const SheetRewrite& rewrite : plan.rewrites) {
        folder.removeLeftovers(rewrite.name);
        folder.removeLeftovers(plan.nameAfter(rewrite.name));
    }
    std::vector<Step> steps;
    std::string obstacle;
    for (auto move = plan.moves.rbegin(); move != plan.moves.rend(); ++move) {
        const RenameStatus found = stepHome(plan, folder, *move, direction, steps, obstacle);
        if (found != RenameStatus::Moved) return {found, {}, {}, obstacle};
    }
    RenameResult result{RenameStatus::Moved, {}, {}, {}};
    for (const Step& step : steps) {
        if (!take(folder, step)) result.status = RenameStatus::Failed;
    }
    const bool back = direction.back;
    for (const SheetRewrite& rewrite : plan.rewrites) {
        const std::string after = rewrite.after.value_or(rewrite.before);
        const std::string name = back ? rewrite.name : plan.nameAfter(rewrite.name);
        const bool settled =
            back ? settleSheet(folder, name, rewrite.before, after) : settleSheet(folder, name, after, rewrite.before);
        if (!settled) result.staleSheets.push_back(folder.path(name));
    }
    if (back) {
        for (const TimesBefore& file : plan.timesBefore) folder.restoreTimes(file);
    } else {
        dateAll(plan, folder, true);
    }
    return result;
}

}  // namespace

std::optional<std::string> SetPlan::targetOf(std::string_view name) const
{
    for (const PlannedMove& move : moves) {
        if (equalsIgnoringCase(move.from, name)) return move.to;
    }
    return std::nullopt;
}

std::string SetPlan::nameAfter(const std::string& nameBefore) const
{
    for (const PlannedMove& move : moves) {
        if (move.from == nameBefore) return move.to;
    }
    return nameBefore;
}

RenameResult carryOutPlan(const SetPlan& plan, PlanMode mode, const PlanContext& context)
{
    const PlanFolder folder(plan.folder, context);
    if (mode == PlanMode::Fresh) return fresh(plan, folder, context);
    if (mode == PlanMode::Preview) {
        if (!context.folders) return {RenameStatus::Failed, {}, {}, {}};
        return preview(plan, folder, *context.folders);
    }
    // The other modes carry out a plan read back from a journal.
    if (!namesStayInFolder(plan)) return {RenameStatus::InvalidName, {}, {}, {}};
    return resume(plan, folder, Direction{mode != PlanMode::Resume, mode == PlanMode::ReverseHalfDone});
}

RenameResult reverseMovesOf(const SetPlan& plan, const PlanContext& context, std::vector<PlannedMove>& moves)
{
    if (!namesStayInFolder(plan)) return {RenameStatus::InvalidName, {}, {}, {}};
    const PlanFolder folder(plan.folder, context);
    std::vector<Step> steps;
    std::string obstacle;
    for (auto move = plan.moves.rbegin(); move != plan.moves.rend(); ++move) {
        const RenameStatus found = stepHome(plan, folder, *move, Direction{true, false}, steps, obstacle);
        if (found != RenameStatus::Moved) return {found, {}, {}, obstacle};
    }
    for (const Step& step : steps) {
        if (!step.unlinkFrom) moves.push_back({folder.path(step.from), folder.path(step.to), std::nullopt});
    }
    return {RenameStatus::Moved, {}, {}, {}};
}

void restorePlanTimes(const SetPlan& plan, const PlanContext& context)
{
    if (!namesStayInFolder(plan)) return;
    const PlanFolder folder(plan.folder, context);
    for (const TimesBefore& file : plan.timesBefore) folder.restoreTimes(file);
}

void completeSheetRewrites(SetPlan& plan)
{
    const NewNameOf newNameOf = [&](std::string_view name) { return plan.targetOf(name); };
    for (SheetRewrite& rewrite : plan.rewrites) {
        if (rewrite.after) continue;
        const auto kind = sheetKindOf(rewrite.name);
        if (!kind) continue;
        rewrite.after = rewriteSheet(*kind, rewrite.before, rewrite.name, newNameOf);
    }
}

}  // namespace bq
