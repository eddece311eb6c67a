#include "jobs/job_run.h"

#include "jobs/candidate_list.h"
#include "platform/start_directory.h"

#include <cstdint>

namespace bq {

JobRun::JobRun(const JobSettings& settings, JobState& state)
    : settings_(settings), state_(state), host_(*settings.owner)
{
    state_.abortRequested = false;
    state_.settings = settings;
    host_.setProgress(0);
    host_.setControlsEnabled(false);
}

JobOutcome JobRun::stopAtCheck(std::string_view key, MessageIcon icon)
{
    host_.showMessage(text("MessageBox", key), icon);
    host_.setControlsEnabled(true);
    return JobOutcome::StoppedAtCheck;
}

size_t JobRun::listCandidates()
{
    host_.setStatusText(text("State", "FILE_ENUMERATION"));
    state_.files = bq::listCandidates(folder(), settings_.checked(CheckSlot::SearchSubfolders), folders_);
    return state_.files.size();
}

ImageContext JobRun::imageContext(bool useCrc)
{
    ImageContext context;
    context.daemonToolsPath = settings_.virtualDriveProgram();
    context.daemonDrive = settings_.virtualDrive();
    context.includeArchives = settings_.checked(CheckSlot::IncludeArchives);
    context.useCrc = useCrc;
    context.host = &host_;
    context.folders = &folders_;
    return context;
}

void JobRun::advance()
{
    ++processed_;
    const auto total = static_cast<std::uint64_t>(state_.files.size());
    host_.setProgress(static_cast<int>(processed_ * JobHost::kProgressRange / total));
}

std::filesystem::path JobRun::programFile(std::string_view name) const
{
    return host_.startDirectory().resolve(std::filesystem::path(name));
}

std::string JobRun::folder() const
{
    return absoluteFolder(programFile(settings_.text(TextSlot::Folder)).string());
}

std::string JobRun::database() const
{
    const std::string& text = settings_.text(TextSlot::Database);
    return text.empty() ? text : programFile(text).string();
}

}  // namespace bq
