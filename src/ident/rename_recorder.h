#pragma once

// How a job learns of each set's moves before they happen and of their end, so that it can
// keep a journal from which a run is put back. The ident layer calls; the job fills it.

#include "platform/file_system.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bq {

// A file whose bytes or times the set's rename will change, as it was before.
struct FileBefore {
    std::string name;  // in the set's folder, by its name before the moves
    std::optional<std::string> bytes;  // cue sheets and .mds tables that will be rewritten
    std::optional<FileTimes> times;
};

// Everything one set's rename is about to do, known before its first change.
struct SetRenamePlan {
    std::string folder;
    std::string oldBase;  // the set's base name before the moves
    std::vector<std::pair<std::string, std::string>> moves;  // old name -> new name, in move order
    std::vector<FileBefore> files;
    std::optional<std::int64_t> releaseTime;  // the times the set's files get, when any
};

enum class SetEnd {
    Done,    // moves, companion rewrites and times all done
    Undone,  // the moves failed and were put back (times may have been set)
};

struct RenameRecorder {
    std::function<void(const SetRenamePlan&)> setBegins;
    std::function<void(const SetRenamePlan&, SetEnd)> setEnds;
};

// Rewrites a cue sheet or .mds table of the folder, as bytes before a rename, so that it names
// the moved files by their new names; false when it could not be written. Finishes a set a
// killed run left half moved.
bool rewriteCompanionForMoves(const std::string& folder, const std::string& name, std::string_view oldBase,
                              const std::map<std::string, std::string>& moves);

}  // namespace bq
