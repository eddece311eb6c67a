#pragma once

// What the rename of one image set will do, known whole before its first change: the moves, the
// sheets rewritten to name the moved files, and the times set. The forward run, the recovery of
// a set a killed run left half done, and undo all carry out such a plan, and the journal keeps it.

#include "platform/file_system.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace bq {

struct PlannedMove {
    std::string from;  // names in the set's folder
    std::string to;
    // The file as it was before the move, when the plan was journalled: put back or finished
    // later, only that file moves.
    std::optional<FileStamp> stamp;
};

// A sheet (cue sheet, .gdi list, .mds table) whose bytes the plan changes, by its name before
// the moves. The bytes after are none in a plan read from an older journal that kept only the
// bytes before.
struct SheetRewrite {
    std::string name;
    std::string before;
    std::optional<std::string> after;
};

// A file whose times the plan changes (a dated file, or a rewritten sheet), by its name before the
// moves, with the times it had.
struct TimesBefore {
    std::string name;
    FileTimes times;
};

// What the log and batch lines of a set will say once it moves (its identifier; the names are
// the plan's), and the size their files had before, so that a recovery tells whether a kill came
// before they were written. None where the run writes no such line. The journal keeps them with
// the plan.
struct SetRecordExtras {
    std::optional<std::string> matchedId;
    std::optional<std::uint64_t> logSizeBefore;
    std::optional<std::uint64_t> batchSizeBefore;
};

struct SetPlan {
    std::string folder;
    std::string oldBase;  // the set's base name before the moves
    std::string newBase;
    std::vector<PlannedMove> moves;  // in move order; a file that keeps its name has none
    std::vector<SheetRewrite> rewrites;
    // The time every dated file gets, after the moves and rewrites, so that a rewritten sheet
    // bears it too; none leaves times alone.
    std::optional<std::int64_t> releaseTime;
    std::vector<std::string> dated;  // names before the moves
    std::vector<TimesBefore> timesBefore;
    SetRecordExtras extras;

    bool changesAnything() const { return !moves.empty() || !rewrites.empty() || releaseTime.has_value(); }
    // The name a file of the folder bears once the moves are done.
    std::string nameAfter(const std::string& nameBefore) const;
    // Where a file a sheet names goes, matched without regard to case as the disc readers find
    // files; none when it does not move.
    std::optional<std::string> targetOf(std::string_view name) const;
};

enum class RenameStatus {
    Moved,             // the set now bears the new name
    AlreadyNamed,      // every file of the set already bore it: nothing moved
    NotRenamed,        // this kind of image keeps its name (a loose Neo Geo file)
    NoFiles,           // the set has no file left to move
    NameTaken,         // a file of the new name exists: nothing moved
    PermissionDenied,  // the folder may not be written: nothing moved
    NameTooLong,       // a new name exceeds the file system's limit: nothing moved
    InvalidName,       // empty, would leave the folder, or no sheet of the set can name it: nothing moved
    Failed,            // another error, in error: nothing moved
    NotRecorded,       // the journal could not take the plan: nothing moved, and the run stops
    FileChanged,       // a file under one of the set's names is not the one its run moved: nothing moved
};

// What became of one set. A set moves whole or not at all.
struct RenameResult {
    RenameStatus status = RenameStatus::Failed;
    std::error_code error;  // the system's error, when a move failed
    // Sheets whose files moved but which could not be rewritten to say so.
    std::vector<std::string> staleSheets;
    // The file that kept a plan read back from a journal from being carried out.
    std::string obstacle;

    bool moved() const { return status == RenameStatus::Moved; }
};

// A file in the way (a name taken, a file gone or changed): the set stays as it is, and may be
// tried again once the file is out of the way.
inline bool isObstacle(RenameStatus status)
{
    return status == RenameStatus::NameTaken || status == RenameStatus::NoFiles || status == RenameStatus::FileChanged;
}

enum class SetEnd {
    Done,    // moves, sheet rewrites and times all done
    Undone,  // the moves failed and were put back (times may have been set)
};

// How a job learns of each plan before its first change and of a plan that was put back, so
// that it can keep a journal from which a run is put back. A plan that ends done says nothing
// more: the next record (or the run's end) tells.
struct PlanRecorder {
    // False when the plan could not be recorded: nothing of it is done.
    std::function<bool(const SetPlan&)> begins;
    std::function<void(const SetPlan&, SetEnd)> ends;
};

}  // namespace bq
