#include "jobs/list_job.h"

#include "database/database_encoding.h"
#include "database/title_record.h"
#include "jobs/job_run.h"
#include "jobs/journal_recovery.h"
#include "jobs/set_identification.h"
#include "platform/control_bytes.h"
#include "platform/file_system.h"
#include "platform/regular_file.h"
#include "platform/text_codec.h"
#include "platform/text_file.h"
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bq {
namespace {

// Each line goes out as soon as it is made, so an interrupted job keeps what it found. It is
// written in the database's own encoding: one UTF-8 line would make a CP932 file unreadable,
// and the other way round.
bool appendLine(int fd, const TitleRecord& record, TextEncoding encoding)
{
    // A line the disk takes only in part is taken back whole.
    return appendWhole(fd, encodeDatabaseLine(record.toLine(), encoding) + "\r\n");
}

// A database whose last line has no line end would have the first new line joined to it.
// False when the line end could not be written.
bool endLastLine(int fd)
{
    struct stat status {};
    char last = '\n';
    if (::fstat(fd, &status) != 0 || status.st_size == 0) return true;
    if (::pread(fd, &last, 1, status.st_size - 1) == 1 && last != '\n') return appendWhole(fd, "\r\n");
    return true;
}

bool isRegularDescriptor(int fd)
{
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

// A database is text: a control byte would end its line early (a line break, which would also
// let a file's name write a line of its own) or leave bytes no reader takes (NUL). The report
// key that says why an image gets no line, or empty when it gets one.
std::string_view reasonForNoLine(const TitleRecord& record)
{
    if (holdsControlByte(record.id)) return "LINE_SKIPPED_CONTROL_ID";
    if (holdsControlByte(record.title)) return "LINE_SKIPPED_CONTROL_NAME";
    return {};
}

// What a finished list job says: the lines it added and the images it had to leave out.
std::string summary(const JobRun& run, size_t added, size_t skipped)
{
    const auto part = [&](std::string_view key, size_t count) {
        return run.text("MessageBox", key) + ":" + std::to_string(count);
    };
    return run.text("MessageBox", "LIST_DONE_1") + " " + part("LIST_ADDED", added) + " " +
           part("LIST_SKIPPED", skipped);
}

JobOutcome unreadableDatabase(JobRun& run, const std::string& database)
{
    run.reportError("DATABASE_UNREADABLE", database);
    run.host().setControlsEnabled(true);
    return JobOutcome::Failed;
}

}  // namespace

JobOutcome runListJob(const JobSettings& settings, JobState& state)
{
    JobRun run(settings, state);
    if (settings.text(TextSlot::Folder).empty() || !folderExists(run.folder())) {
        return run.stopAtCheck("FOLDER_NOT_FOUND", MessageIcon::Exclamation, run.folderText());
    }
    const std::string database = run.database();
    const bool existed = fileExists(database);
    // A FIFO, socket or device in the database's place could hold the job or swallow its lines.
    if (existed && !isRegularFile(database)) return unreadableDatabase(run, database);
    // The open cannot block, so a FIFO put in the database's place later is found out by its status.
    const auto openDatabase = [&database] {
        return UniqueFd(
            database.empty()
                ? -1
                : ::open(database.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
    };
    UniqueFd out = openDatabase();
    if (!out) return run.stopAtCheck("DATABASE_NOT_FOUND", MessageIcon::Information, run.database());
    if (!isRegularDescriptor(out.get())) return unreadableDatabase(run, database);
    const MachineKind machine = settings.machine();
    if (machine == MachineKind::None) {
        // A job that stops at a check leaves nothing behind, not even an empty database.
        if (!existed) ::unlink(database.c_str());
        return run.stopAtCheck("MODE_NOT_SELECTED", MessageIcon::Information);
    }
    if (!recoverJournals(run) || !run.lockImageFolder() || !run.lockDatabase()) return run.stopAtLock();
    // A merge may have replaced the database while this run waited: lines appended to the old
    // file would be lost with it.
    out = openDatabase();
    if (!out) return run.stopAtCheck("DATABASE_NOT_FOUND", MessageIcon::Information, database);
    if (!isRegularDescriptor(out.get())) return unreadableDatabase(run, database);

    const auto onLongLine = [&](std::uint64_t lineNumber) {
        run.reportLongLine(ReportLevel::Notice, "LINE_TOO_LONG", database, lineNumber);
    };
    const TextEncoding encoding =
        existed ? databaseTextForm(database, onLongLine).value_or(DatabaseTextForm{}).encoding : TextEncoding::Cp932;
    bool written = endLastLine(out.get());
    run.listCandidates();
    const ImageContext context = run.imageContext(false);
    size_t added = 0;
    size_t skipped = 0;
    for (const ImageSet& set : run.candidates()) {
        // A database that takes no more lines ends the job: every further line would be lost.
        if (run.abortRequested() || !written) break;
        const std::string candidate = set.basePath();
        run.host().setStatusText(run.text("State", "GET_ID") + " : " + candidate);
        const SetIdentification identification = identifySet(machine, context, set);
        if (identification.status == IdStatus::Aborted) break;
        run.advance();
        if (!identification.read()) {
            reportNoId(run, set, identification);
            continue;
        }
        const Identification& found = identification.found;
        TitleRecord record;
        record.id = found.idAt(0);
        // A name in CP932 goes into a CP932 database as its own bytes, and into a UTF-8 one decoded,
        // so that the file stays in one encoding.
        record.title = encoding == TextEncoding::Cp932 ? nameForCp932(candidate) : nameAsUtf8(candidate);
        record.machineCode = machineCode(machine);
        if (const std::string_view reason = reasonForNoLine(record); !reason.empty()) {
            ++skipped;
            run.reportError(reason, candidate + " [" + found.idAt(0) + "]");
            continue;
        }
        written = appendLine(out.get(), record, encoding);
        if (!written) break;
        ++added;
        run.reportDetail("LINE_ADDED", record.id + " " + candidate);
    }
    if (!written) run.reportNotWritten(database);

    const std::string done = summary(run, added, skipped);
    run.host().setStatusText(done);
    run.host().showMessage(done, MessageIcon::Information);
    run.host().setProgress(0);
    run.host().setControlsEnabled(true);
    return run.outcome();
}

}  // namespace bq
