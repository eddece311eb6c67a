#pragma once

#include "ident/machine_table.h"
#include "jobs/run_report.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bq {

class JobHost;  // the front end's operations for a running job
struct JobState;

// The five text fields, in slot order (presets store them by this number).
enum class TextSlot : size_t {
    Folder = 0,
    NameTemplate = 1,
    Database = 2,
    DatabaseToAdd = 3,
    VirtualDriveProgram = 4,
};

// The twelve check boxes, in slot order (presets store them by this number).
enum class CheckSlot : size_t {
    SearchSubfolders = 0,
    RenameSubfolders = 1,
    CrcAsId = 2,
    AddOverwritesSameId = 3,
    IncludeArchives = 4,
    FullWidthKatakana = 5,
    FullWidthDigits = 6,
    FullWidthLetters = 7,
    FullWidthSpaces = 8,
    FullWidthSymbols = 9,
    SetTimestamps = 10,
    WriteBatchFile = 11,
};

inline constexpr size_t kTextSlotCount = 5;
inline constexpr size_t kCheckSlotCount = 12;

// What a front end hands to a job. A job works on its own copy, so later changes in the
// front end never reach a running job.
struct JobSettings {
    JobHost* owner = nullptr;      // not owned
    JobState* jobState = nullptr;  // not owned
    std::array<std::string, kTextSlotCount> texts{};
    std::array<bool, kCheckSlotCount> checks{};
    std::string daemonDrive;         // drive of the virtual-drive program, empty when none
    std::int32_t machineIndex = -1;  // selector position, -1 when none
    bool waitForLocks = true;        // false: a folder or database another run holds stops the job
    // A rename that decides everything and changes nothing: no file moves, no program file is
    // written, and the host is told each set's outcome on ReportLevel::Preview.
    bool dryRun = false;
    // A rename writes its record of every candidate here at its end (.csv or .json); empty: none.
    std::string reportFile;
    // A rename writes TITLE.m3u beside the discs of each multi-disc game (a folder holding
    // several renamed discs of one title). Kept in no preset or settings file.
    bool writePlaylists = false;
    std::string undoJournal;            // the journal an undo reverses; empty for the latest
    bool undoDryRun = false;            // an undo that only says what it would do
    std::vector<std::string> datFiles;  // the DAT files an import reads, in order

    const std::string& text(TextSlot slot) const { return texts[static_cast<size_t>(slot)]; }
    std::string& text(TextSlot slot) { return texts[static_cast<size_t>(slot)]; }
    bool checked(CheckSlot slot) const { return checks[static_cast<size_t>(slot)]; }
    void setChecked(CheckSlot slot, bool on) { checks[static_cast<size_t>(slot)] = on; }

    MachineKind machine() const { return machineKindFromIndex(machineIndex); }
    // The virtual-drive program and drive reach only the machines that use them.
    std::string virtualDriveProgram() const;
    std::string virtualDrive() const;
};

// A run's records: one per set (a rename's candidates, an undo's sets) and one per folder move.
struct RunRecords {
    std::string imageFolder;  // the folder the run worked in, which the records' folders lie in
    RunReport sets;
    // A folder move: folder is the parent, the names are the folder's before and after.
    std::vector<ReportRecord> folders;
};

// Shared between the front end and the one running job. The front end only ever writes
// abortRequested; the job owns settings and files while it runs.
struct JobState {
    JobSettings settings;
    std::vector<std::string> files;  // candidates: full paths without extension
    std::atomic<bool> abortRequested{false};
    // What the last rename, preview or undo did, for a front end to show once the job has ended;
    // none when the job stopped before its work.
    std::optional<RunRecords> lastRun;
};

}  // namespace bq
