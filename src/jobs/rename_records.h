#pragma once

// Everything a rename run writes down about its sets: the log, the batch file, the report's
// records, the summary's tally, the owned identifiers and the folder pass's plan, fed from one
// place for each set.

#include "database/owned_lists.h"
#include "ident/set_plan.h"
#include "jobs/journal_contents.h"
#include "jobs/rename_batch_writer.h"
#include "jobs/run_report.h"
#include "jobs/set_identification.h"
#include "jobs/text_file_writer.h"
#include "naming/folder_rename_plan.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace bq {

class ImageSet;
class JobRun;

// What the rename made of an identified set whose title the database has.
struct SetRename {
    const TitleMatch& match;
    const std::string& newName;  // without folder and extension
    std::optional<std::int64_t> releaseTime;
    const RenameResult& result;
};

class RenameRecords {
public:
    explicit RenameRecords(JobRun& run);

    OwnedIds& ownedIds() { return ownedIds_; }
    FolderRenamePlan& folderPlan() { return folderPlan_; }
    // Folders holding an image identified but not renamed, or not processed: their playlists
    // would lack a disc.
    const std::set<std::string>& unnamedDiscFolders() const { return unnamedDiscFolders_; }

    // What the journal keeps with a set's plan so that a recovery can write the set's log and
    // batch lines when a kill comes between its moves and its lines.
    SetRecordExtras journalExtras(std::string_view matchedId);

    // A set begins: its first log line goes out now when its reading may take long, so that a
    // run stopped in it shows which set it was on; else with the set's other lines.
    void setBegins(const ImageSet& set, bool announce);
    // One set's records: its log lines in one write, its batch line, its report record and its
    // count; for a rename, its owned identifier and folder plan. A set cut short by a stop is
    // logged alone and counted among those not processed.
    void setIdentified(const ImageSet& set, const SetIdentification& identification);
    void setNotInDatabase(const ImageSet& set, const SetIdentification& identification);
    void setRenamed(const ImageSet& set, const SetIdentification& identification, const SetRename& rename);
    void setAborted(const ImageSet& set);
    // A candidate a stop left: its record, and its line in a preview.
    void setNotProcessed(const ImageSet& set);

    // A folder the pass renamed, would rename or left.
    void addFolderRecord(const FolderRenameEntry& entry, ReportOutcome outcome, std::string reason);

    // The owned-identifier log and lists, the batch file and the log; each one not written is
    // reported.
    void writeProgramFiles(const TitleDatabase& database, std::string_view machineCode);
    // The records go to the report file when one is asked for, and to the front end.
    void writeReport();
    void showSummary(size_t total);

private:
    // The set's record as the folder holds it before anything moves.
    void startSet(const ImageSet& set, const SetIdentification* identification);
    // Ends the set's record, the detail in brackets after the reason; a preview also shows it,
    // as "OLD -> NEW" for a set it would rename, else as "OLD: reason".
    void endSet(ReportOutcome outcome, std::string_view reasonKey, std::string_view detail = {});
    void logLine(std::string line);
    // The set's lines go out in one write, as its end happens; the first line the log refuses is
    // reported, and the work goes on without it (the run fails at its end).
    void flushLog();
    void batchLine(const std::string& oldBasePath, const std::string& newName);
    void recordMoveFailure(const std::string& oldBasePath, const SetRename& rename);
    void planFolder(const ImageSet& set, const SetIdentification& identification, const SetRename& rename);
    bool dryRun() const;
    bool writesBatch() const;

    struct Tally {
        size_t renamed = 0;
        size_t unchanged = 0;  // already so named, or a kind of image that keeps its name
        size_t notInDatabase = 0;
        size_t noId = 0;
        size_t notMoved = 0;
        size_t processed = 0;
    };

    JobRun& run_;
    TextFileWriter log_;
    RenameBatchWriter batch_;
    std::vector<std::string> setLines_;  // of the set at hand, until it ends
    // Records cost memory for every set: they are kept only for a report file or a front end
    // that shows them.
    bool keepsRecords_;
    RunReport report_;
    std::vector<ReportRecord> folderRecords_;
    ReportRecord record_;  // of the set at hand
    std::string recordBasePath_;
    Tally tally_;
    OwnedIds ownedIds_;
    FolderRenamePlan folderPlan_;
    std::set<std::string> unnamedDiscFolders_;
};

}  // namespace bq
