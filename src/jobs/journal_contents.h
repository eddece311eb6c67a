#pragma once

// The records of a journal: how a rename's and an undo's events become lines, and what a
// journal's lines say was done, for undo, recovery and the listing. A journal may come from
// anywhere (a collection copied from elsewhere, a shared folder): it is read line by line within
// limits, and a set's record is taken only once it has passed every check.

#include "ident/set_plan.h"
#include "platform/folder_beneath.h"
#include "platform/json_value.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace bq {

// A set's record holds its sheets' bytes before and after (up to 16 MiB each): a line is
// allowed a few such sheets. A longer line, or a longer journal, is no journal of ours.
inline constexpr size_t kMaxJournalLine = size_t{64} << 20;
inline constexpr std::uint64_t kMaxJournalBytes = std::uint64_t{1} << 30;

enum class JournalSetState {
    Begun,       // no end line: a run was killed in the middle of the set
    Done,        // moved (by its run, or finished by a recovery); a later line of the run says so
    Undone,      // put back by its run's rollback, or by a recovery
    Unresolved,  // a recovery could neither finish nor put it back, or its record was refused
};

// What undo made of a set or folder move.
enum class UndoState {
    NotUndone,
    Begun,     // an undo was killed while putting it back
    Restored,  // put back: never touched again
    Skipped,   // a file stood in the way; a later undo tries again
    Failed,    // could not be put back; a later undo tries again
};

// A set as the journal's lines tell it; its plan stays in the file until asked for, so that a
// journal of any number of sets takes little memory.
struct JournalSet {
    std::int64_t id = 0;
    std::uint64_t line = 0;    // of its set-begin, from 1
    std::uint64_t offset = 0;  // of that line in the file
    size_t length = 0;
    size_t moves = 0;
    JournalSetState state = JournalSetState::Begun;
    UndoState undo = UndoState::NotUndone;
    // Its record carries a release time: put back, it may still have dated its files.
    bool dated = false;
    // Put back by its own run (not by a recovery) without a date: its files stand as they were.
    bool changedNothing = false;
};

enum class JournalFolderState { Begun, Done, Failed };

struct JournalFolder {
    std::int64_t id = 0;
    std::uint64_t line = 0;
    std::string from;
    std::string to;
    JournalFolderState state = JournalFolderState::Begun;
    UndoState undo = UndoState::NotUndone;
    std::optional<FolderIdentity> identity;  // of the folder moved; none in journals of earlier versions
};

enum class JournalPlaylistState { Begun, Written, Failed };

// A playlist the run wrote beside the discs of a game, in their folder as it was before the
// folder pass; undo removes it while it still holds what the run wrote. Journals of earlier
// versions have none.
struct JournalPlaylist {
    std::int64_t id = 0;
    std::uint64_t line = 0;
    std::string folder;
    std::string name;
    std::optional<std::uint64_t> size;
    std::string sha256;
    JournalPlaylistState state = JournalPlaylistState::Begun;
    UndoState undo = UndoState::NotUndone;
};

// No playlist of a run is longer: a longer file under a playlist's name is not the run's, and
// is never read whole to tell.
inline constexpr std::uint64_t kMaxPlaylistBytes = std::uint64_t{1} << 20;

// A line that is no record of ours, or a record that failed its checks.
struct JournalRefusal {
    std::uint64_t line = 0;
    std::string reason;
};

struct JournalContents {
    std::string started;                           // local time of the run's start
    std::string folder;                            // the image folder
    std::optional<FolderIdentity> folderIdentity;  // none in journals of earlier versions
    std::string machine;
    std::vector<JournalSet> sets;
    std::vector<JournalFolder> folders;
    std::vector<JournalPlaylist> playlists;
    std::vector<JournalRefusal> refused;
    size_t undoRuns = 0;
    std::uint64_t lines = 0;

    // The moves of the sets that stand moved.
    size_t completedMoves() const;
    // Sets and folder moves that stand moved, and playlists that may stand written, not put
    // back yet.
    size_t leftToUndo() const;
    // Whether the run began to move any file or folder, or to write a playlist: a set is
    // journalled just before its first move, and one put back, or left half moved by a kill,
    // counts too; but not one its own run put back without dating its files, which changed
    // nothing (a set of one file is journalled before its move finds the name taken).
    bool movedAnything() const;
};

// A set's record as read back and checked.
struct JournalSetRecord {
    SetPlan plan;
    SetRecordExtras extras;
};

JsonValue runRecord(const std::string& folder, const std::optional<FolderIdentity>& identity,
                    const std::string& machine);
// A set's record, appended to out without its line end: one is written for every set of a run.
void writeSetBeginRecord(std::string& out, std::int64_t id, const SetPlan& plan, const SetRecordExtras& extras);
JsonValue setEndRecord(std::int64_t id, SetEnd end);
JsonValue runEndRecord();
JsonValue folderRecord(std::int64_t id, const std::string& from, const std::string& to,
                       const std::optional<FolderIdentity>& identity);
JsonValue folderOutcomeRecord(std::int64_t id, const std::error_code& error);
// A playlist about to be written, with the size and hash of its bytes, and what became of it.
JsonValue playlistRecord(std::int64_t id, const std::string& folder, const std::string& name, const std::string& bytes);
JsonValue playlistOutcomeRecord(std::int64_t id, const std::error_code& error);
// What a recovery made of a set left begun.
JsonValue recoveredRecord(std::int64_t id, JournalSetState outcome);
// A line refused, recorded so that it is told once.
JsonValue refusedRecord(std::uint64_t line, const std::string& reason);
JsonValue undoBeginRecord();
// Written before an undo touches the set (or folder move), and after with what became of it.
JsonValue undoSetRecord(std::int64_t id);
JsonValue undoSetEndRecord(std::int64_t id, UndoState outcome);
JsonValue undoFolderRecord(std::int64_t id);
JsonValue undoFolderEndRecord(std::int64_t id, UndoState outcome);
// Written once an undo removed a playlist (or left it): removing is one step, and a playlist
// gone already is found so by a later undo.
JsonValue undoPlaylistRecord(std::int64_t id, UndoState outcome);
JsonValue undoneRecord(const std::vector<std::int64_t>& skippedSets, const std::vector<std::int64_t>& failedSets);

// What the journal's lines say; none when it cannot be read or is past the size limit (why says
// which). Lines that are no record of ours are listed as refused.
std::optional<JournalContents> readJournal(const std::filesystem::path& file, std::string* why = nullptr);

// The set's record, read again from the file and checked: a record of that set, every name one
// file of its folder, its folder inside the run's, each sheet's bytes after matching their hash.
// None, with the reason, when it fails.
std::optional<JournalSetRecord> readSetRecord(const std::filesystem::path& file, const JournalContents& contents,
                                              const JournalSet& set, std::string& why);

// Why the playlist's record cannot be acted on: its folder outside the run's, a name that is
// no playlist's name of one folder, no size or hash of what was written. None when it passes.
std::optional<std::string> playlistRefusal(const JournalContents& contents, const JournalPlaylist& playlist);

// Whether the journal may hold a set (or an undo of one) begun and never ended, or a last line
// that is none of ours. Records come one after the other, so only the last line can tell; the
// tail alone is read, and a start folder's whole history is not read at every command.
bool mayNeedRecovery(const std::filesystem::path& file);

}  // namespace bq
