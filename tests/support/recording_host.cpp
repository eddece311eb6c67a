/*
 * Keeps what jobs and sinks report in public vectors, in call order, for a test to compare
 * afterwards; nothing is displayed.
 */
#include "support/recording_host.h"

namespace bq::test {

// The sink holds a pointer to this recorder, so the recorder must outlive it and stay where it is.
MessageSink MessageRecorder::sink()
{
    return [this](std::string_view caption, std::string_view text) {
        // A sink is called with the caption first, while ShownMessage puts the text first.
        shown.push_back({std::string(text), std::string(caption)});
    };
}

RecordingHost::RecordingHost(std::filesystem::path startFolder, std::map<std::string, std::string> texts)
    : start_(std::move(startFolder)), texts_(std::move(texts))
{
}

void RecordingHost::setStatusText(std::string_view text)
{
    statuses.emplace_back(text);
}

void RecordingHost::setProgress(int position)
{
    progress.push_back(position);
}

void RecordingHost::setControlsEnabled(bool enabled)
{
    controlsEnabled.push_back(enabled);
}

std::string RecordingHost::languageText(std::string_view section, std::string_view key) const
{
    const std::string name = std::string(section) + "/" + std::string(key);
    const auto found = texts_.find(name);
    return found == texts_.end() ? name : found->second;
}

void RecordingHost::showMessage(std::string_view text, MessageIcon, std::string_view caption)
{
    shown.push_back({std::string(text), std::string(caption)});
}

void RecordingHost::report(ReportLevel level, std::string_view text)
{
    reports.push_back({level, std::string(text)});
}

}  // namespace bq::test
