#pragma once

#include "jobs/job_host.h"
#include "platform/start_directory.h"
#include "profile/language_store.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace bq {

struct JobState;

enum class Verbosity {
    Quiet,    // errors and the summary only
    Normal,   // and notices, and on a terminal a progress line
    Verbose,  // and one line per file
};

// The terminal as a job's front end: messages (the summary) and a preview's lines on standard
// output; errors, notices and file lines on standard error, with a transient progress line
// there when it is a terminal. Status texts only feed that progress line, so nothing is printed
// twice. Called from the job's thread only.
class ConsoleHost : public JobHost {
public:
    ConsoleHost(const StartDirectory& start, const LanguageStore& language, const JobState* state, Verbosity verbosity);

    void setStatusText(std::string_view text) override;
    void setProgress(int position) override;
    void setControlsEnabled(bool) override {}
    std::string languageText(std::string_view section, std::string_view key) const override;
    void showMessage(std::string_view text, MessageIcon icon, std::string_view caption) override;
    const StartDirectory& startDirectory() const override { return start_; }
    void report(ReportLevel level, std::string_view text) override;
    bool wantsDetails() const override { return verbosity_ == Verbosity::Verbose; }

    // Erases the progress line, so that later output starts on a clean line.
    void clearProgressLine();

private:
    void drawProgress(bool force);
    void showPreviewLine(std::string_view text);

    const StartDirectory& start_;
    const LanguageStore& language_;
    const JobState* state_;
    Verbosity verbosity_;
    bool terminal_;
    std::string status_;
    int position_ = 0;
    bool lineOpen_ = false;
    std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace bq
