#pragma once

#include <string>
#include <string_view>

namespace bq {

class StartDirectory;

enum class MessageIcon { Information, Exclamation };

// How much a report line matters: a front end may show only errors, or every file.
enum class ReportLevel {
    Detail,   // one line per file with its outcome
    Notice,   // worth a line in a normal run
    Error,    // something went wrong that the user must learn of
    Preview,  // what a dry run would do to a set or folder: the run's result, always shown
};

// Everything a running job may ask of its front end. The jobs and everything below them know
// no toolkit and no console: the dialog and the terminal are two hosts. All calls come from the
// job's worker thread, one job at a time.
class JobHost {
public:
    static constexpr int kProgressRange = 65536;

    virtual ~JobHost() = default;

    virtual void setStatusText(std::string_view text) = 0;
    // 0 .. kProgressRange.
    virtual void setProgress(int position) = 0;
    // Off while a job runs: only the abort command stays available.
    virtual void setControlsEnabled(bool enabled) = 0;
    // The text of the loaded language; empty when it has none.
    virtual std::string languageText(std::string_view section, std::string_view key) const = 0;
    // A message the user must see before the job goes on; an empty caption means the program's own.
    virtual void showMessage(std::string_view text, MessageIcon icon, std::string_view caption = {}) = 0;
    // The folder every relative program file name resolves against.
    virtual const StartDirectory& startDirectory() const = 0;
    // One line of what happened to a file, or an error; a front end may leave details out.
    virtual void report(ReportLevel level, std::string_view text) = 0;
    // False when the front end shows no detail lines, so that the job need not make them.
    virtual bool wantsDetails() const { return true; }
    // True when the front end shows a run's records (JobState::lastRun) as a table once the job
    // has ended: a set's failure and the summary are told there, and need no line or message.
    virtual bool showsRecords() const { return false; }
};

}  // namespace bq
