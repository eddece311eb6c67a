#pragma once

// The records of a journal: how a rename's events become lines, and what a journal's lines
// say a run did, for undo, recovery and the listing.

#include "ident/set_plan.h"
#include "platform/json_value.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace bq {

enum class JournalSetState {
    Begun,       // no end line: a run was killed in the middle of the set
    Done,        // moved (by its run, or finished by a recovery); a later line of the run says so
    Undone,      // put back by its run's rollback, or by a recovery
    Unresolved,  // a recovery could neither finish nor put it back
};

struct JournalSet {
    std::int64_t id = 0;
    SetPlan plan;
    JournalSetState state = JournalSetState::Begun;
};

enum class JournalFolderState { Begun, Done, Failed };

struct JournalFolder {
    std::int64_t id = 0;
    std::string from;
    std::string to;
    JournalFolderState state = JournalFolderState::Begun;
};

struct JournalContents {
    std::string started;  // local time of the run's start
    std::string folder;   // the image folder
    std::string machine;
    std::vector<JournalSet> sets;
    std::vector<JournalFolder> folders;
    bool undone = false;

    // The moves of the sets that stand moved.
    size_t completedMoves() const;
};

JsonValue runRecord(const std::string& folder, const std::string& machine);
JsonValue setBeginRecord(std::int64_t id, const SetPlan& plan);
JsonValue setEndRecord(std::int64_t id, SetEnd end);
JsonValue runEndRecord();
JsonValue folderRecord(std::int64_t id, const std::string& from, const std::string& to);
JsonValue folderOutcomeRecord(std::int64_t id, const std::error_code& error);
// What a recovery made of a set left begun.
JsonValue recoveredRecord(std::int64_t id, JournalSetState outcome);
JsonValue undoneRecord(const std::vector<std::int64_t>& skippedSets, const std::vector<std::int64_t>& failedSets);

// Every whole line of the journal; none when it cannot be read. A line that is no record of
// ours is passed over.
std::optional<JournalContents> readJournal(const std::filesystem::path& file);

// Whether the journal may hold a set begun and never ended. Sets are journalled one after the
// other, so only a last line that begins a set (or a last line cut short) can leave one; the
// tail alone tells, and a start folder's whole history is not read at every command.
bool mayEndInBegunSet(const std::filesystem::path& file);

}  // namespace bq
