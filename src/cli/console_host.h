#pragma once

#include "jobs/job_host.h"
#include "platform/start_directory.h"
#include "profile/language_store.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace bq {

struct JobState;

// The terminal as a job's front end: status texts on standard error (a progress line when it
// is a terminal), messages on standard output. Called from the job's thread only.
class ConsoleHost : public JobHost {
public:
    ConsoleHost(const StartDirectory& start, const LanguageStore& language, const JobState* state);

    void setStatusText(std::string_view text) override;
    void setProgress(int position) override;
    void setControlsEnabled(bool) override {}
    std::string languageText(std::string_view section, std::string_view key) const override;
    void showMessage(std::string_view text, MessageIcon icon, std::string_view caption) override;
    const StartDirectory& startDirectory() const override { return start_; }

    // Leaves the progress line, so that later output starts on a line of its own.
    void endProgressLine();

private:
    void drawProgress(bool force);

    const StartDirectory& start_;
    const LanguageStore& language_;
    const JobState* state_;
    bool terminal_;
    std::string status_;
    int position_ = 0;
    bool lineOpen_ = false;
    std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace bq
