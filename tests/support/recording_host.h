#pragma once

// A job's front end that records what it is told, for tests of the jobs and of the layers that
// report through a message sink.

#include "ident/archive_bridge.h"
#include "jobs/job_host.h"
#include "platform/start_directory.h"

#include <map>
#include <string>
#include <vector>

namespace bq::test {

struct ShownMessage {
    std::string text;
    std::string caption;
};

struct ReportLine {
    ReportLevel level;
    std::string text;
};

// Records the messages a sink is handed.
class MessageRecorder {
public:
    MessageSink sink();
    std::vector<ShownMessage> shown;
};

// Language texts come from the map given ("section/key" -> text); an unknown key reads as
// "section/key", so that a test sees which text was asked for.
class RecordingHost : public JobHost {
public:
    explicit RecordingHost(std::filesystem::path startFolder = std::filesystem::current_path(),
                           std::map<std::string, std::string> texts = {});

    void setStatusText(std::string_view text) override;
    void setProgress(int position) override;
    void setControlsEnabled(bool enabled) override;
    std::string languageText(std::string_view section, std::string_view key) const override;
    void showMessage(std::string_view text, MessageIcon icon, std::string_view caption) override;
    const StartDirectory& startDirectory() const override { return start_; }
    void report(ReportLevel level, std::string_view text) override;

    std::vector<std::string> statuses;
    std::vector<int> progress;
    std::vector<bool> controlsEnabled;
    std::vector<ShownMessage> shown;
    std::vector<ReportLine> reports;

private:
    StartDirectory start_;
    std::map<std::string, std::string> texts_;
};

}  // namespace bq::test
