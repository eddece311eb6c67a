/*
 * Imports the games of DAT files into the database as record lines. The settings are checked
 * first, then DatImport reads the files one after another and gathers their lines in memory, and
 * only then is the database locked and merged once with all of them. Problems in a game or file
 * are reported as they are met without ending the run; what was passed over decides the outcome at
 * the end.
 */
#include "jobs/import_dat_job.h"

#include "database/dat_file.h"
#include "database/dat_record.h"
#include "database/database_file.h"
#include "ident/dat_identifiers.h"
#include "jobs/job_run.h"
#include "jobs/journal_recovery.h"
#include "platform/control_bytes.h"
#include "platform/file_system.h"
#include "platform/regular_file.h"

#include <filesystem>
#include <string>
#include <vector>

namespace bq {
namespace {

// The lines one run adds, and what it passed over.
class DatImport {
public:
    DatImport(JobRun& run, MachineKind machine, bool wholeFileCrcs)
        : run_(run), machine_(machine), code_(machineCode(machine)), wholeFileCrcs_(wholeFileCrcs)
    {
    }

    // Reads one file; its lines are kept unless the file is refused whole.
    void read(const std::string& file)
    {
        run_.host().setStatusText(run_.text("State", "DAT_READ") + " : " + file);
        RecordLines lines;
        // The lines gather in a local list, so a refused file drops even the games already taken
        // from it. Problems reported for those games stay in the skipped count.
        const DatReadResult result = readDatFile(file, [&](DatGame&& game) { take(file, game, lines); });
        switch (result.status) {
            case DatStatus::Read:
                break;
            // Unlike a refused file, a broken one keeps the lines of the games taken from it,
            // though the break itself counts as one skip.
            case DatStatus::Broken:
                skip("DAT_BROKEN", at(file, result.line) + " " + result.message);
                break;
            case DatStatus::Refused:
                skip("DAT_REFUSED", at(file, result.line) + " " + result.message);
                return;
            case DatStatus::NotADat:
                notADat_ = true;
                run_.reportError("DAT_NOT_A_DAT", file);
                return;
            case DatStatus::Unreadable:
                skip("DAT_UNREADABLE", file + " " + result.message);
                return;
        }
        records_.append(std::move(lines));
    }

    const RecordLines& records() const { return records_; }
    size_t skipped() const { return skipped_; }
    bool notADat() const { return notADat_; }

private:
    static std::string at(const std::string& file, std::uint64_t line)
    {
        return line == 0 ? file + ":" : file + ":" + std::to_string(line) + ":";
    }

    void skip(std::string_view key, const std::string& subject)
    {
        ++skipped_;
        run_.reportError(key, subject);
    }

    void take(const std::string& file, const DatGame& game, RecordLines& lines)
    {
        const std::string where = at(file, game.line);
        if (game.name.empty()) return skip("DAT_NO_NAME", where);
        const std::string title = datTitle(game);
        const std::string named = where + " " + title;
        // A line break would end the database line early and let the rest write a line of its own.
        if (holdsControlByte(title)) return skip("DAT_NAME_CONTROL", named);
        const DatGameIds found = datGameIds(machine_, game, wholeFileCrcs_);
        // A bad identifier costs only itself: a game with two good ones and one bad gives two
        // lines and one skip.
        for (const DatIdProblem& problem : found.problems) {
            skip(problem.kind == DatIdProblem::BadCrc ? "DAT_BAD_CRC" : "DAT_BAD_SERIAL",
                 named + " [" + problem.value + "]");
        }
        // Reported only when no problem was, so a game whose identifiers were all bad is not
        // reported again as having none.
        if (found.ids.empty() && found.problems.empty()) skip("DAT_NO_ID", named);
        for (const std::string& id : found.ids) lines.add(datRecord(game, id, code_));
    }

    JobRun& run_;
    MachineKind machine_;
    std::string code_;
    bool wholeFileCrcs_;
    RecordLines records_;
    // Counts reports rather than games: two bad identifiers in one game add two. A file that is no
    // DAT is not counted here but sets notADat_.
    size_t skipped_ = 0;
    bool notADat_ = false;
};

std::string summary(const JobRun& run, const MergeCounts& counts, size_t skipped)
{
    const auto part = [&](std::string_view key, size_t count) {
        return run.text("MessageBox", key) + ":" + std::to_string(count);
    };
    return run.text("MessageBox", "DAT_DONE") + " " + part("DAT_ADDED", counts.added) + " " +
           part("DAT_REPLACED", counts.replaced) + " " + part("DAT_KEPT", counts.kept) + " " +
           part("DAT_SKIPPED", skipped);
}

// For a stop before any DAT file is read; the controls are enabled again here because the end of
// the job is not reached.
JobOutcome failed(JobRun& run, std::string_view key, const std::string& subject)
{
    run.reportError(key, subject);
    run.host().setControlsEnabled(true);
    return JobOutcome::Failed;
}

}  // namespace

JobOutcome runImportDatJob(const JobSettings& settings, JobState& state)
{
    JobRun run(settings, state);
    const MachineKind machine = settings.machine();
    if (machine == MachineKind::None) return run.stopAtCheck("MODE_NOT_SELECTED", MessageIcon::Information);
    const bool wholeFileCrcs = settings.checked(CheckSlot::CrcAsId);
    // These readers sum parts of a disc no DAT lists: only whole-file checksums could be found.
    if (datIdSource(machine) == DatIdSource::None && !wholeFileCrcs)
        return run.stopAtCheck("DAT_NO_IDENTIFIERS", MessageIcon::Information);
    const std::string database = run.database();
    // Tests the setting itself. A named database that does not exist yet passes, which is why the
    // next check looks at the file type only when something stands there.
    if (settings.text(TextSlot::Database).empty())
        return run.stopAtCheck("DATABASE_NOT_FOUND", MessageIcon::Information, database);
    // A FIFO or device in the database's place would hold the run or feed it for ever.
    if (fileExists(database) && !isRegularFile(database)) return failed(run, "DATABASE_UNREADABLE", database);

    DatImport import(run, machine, wholeFileCrcs);
    for (const std::string& file : settings.datFiles) {
        // An abort is noticed here only between files, and lines gathered before it still go on to
        // the merge.
        if (run.abortRequested()) break;
        import.read(run.programFile(file).string());
    }

    // Stays at its initial value when no lines were gathered, so the summary can be shown either
    // way.
    MergeCounts counts;
    // Nothing read, nothing to write: the database stays as it was, and is not made.
    if (!import.records().empty()) {
        // Journals are recovered before the lock is taken. If either step fails the job ends here
        // and the gathered lines are dropped.
        if (!recoverJournals(run) || !run.lockDatabase()) return run.stopAtLock();
        run.host().setStatusText(run.text("State", "DATABASE_ADD"));
        const MergeResult merge =
            mergeRecordsIntoDatabase(database, import.records(), settings.checked(CheckSlot::AddOverwritesSameId));
        if (merge.status == MergeStatus::LineTooLong) {
            run.reportLongLine(ReportLevel::Error, "MERGE_LINE_TOO_LONG", merge.longLineFile, merge.longLineNumber);
        }
        // No early return: a failed merge still reaches the summary and the enabling of the
        // controls.
        if (!merge.merged()) run.reportNotWritten(database);
        counts = merge.counts;
    }
    const std::string done = summary(run, counts, import.skipped());
    run.host().setStatusText(done);
    run.host().showMessage(done, MessageIcon::Information);
    run.host().setControlsEnabled(true);
    // A file that is no DAT outranks skips: one such file and three skips end as StoppedAtCheck,
    // even if lines from other files were merged. The run's own outcome counts only when neither
    // occurred.
    if (import.notADat()) return JobOutcome::StoppedAtCheck;
    if (import.skipped() > 0) return JobOutcome::Failed;
    return run.outcome();
}

}  // namespace bq
