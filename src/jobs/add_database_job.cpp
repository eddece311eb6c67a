#include "jobs/add_database_job.h"

#include "database/database_file.h"
#include "jobs/job_host.h"
#include "platform/file_system.h"
#include "platform/start_directory.h"

namespace bq {

JobOutcome addDatabase(JobHost& host, const std::string& databasePath, const std::string& addPath, bool overwriteSameId)
{
    const StartDirectory& start = host.startDirectory();
    const std::string database = databasePath.empty() ? databasePath : start.resolve(databasePath).string();
    const std::string add = addPath.empty() ? addPath : start.resolve(addPath).string();
    host.setControlsEnabled(false);
    const auto stop = [&](std::string_view key) {
        host.showMessage(host.languageText("MessageBox", key), MessageIcon::Information);
        host.setControlsEnabled(true);
        return JobOutcome::StoppedAtCheck;
    };
    if (!fileExists(database)) return stop("DATABASE_NOT_FOUND");
    if (!fileExists(add)) return stop("ADD_DATABASE_NOT_FOUND");

    host.setStatusText(host.languageText("State", "DATABASE_ADD"));
    // A database that could not be read or rewritten stays as it was; saying "added" would lie.
    const bool merged = mergeDatabaseFiles(database, add, overwriteSameId);
    if (merged) host.showMessage(host.languageText("MessageBox", "ADD_COMPLETE"), MessageIcon::Information);
    host.setStatusText(host.languageText("State", "WAIT"));
    host.setControlsEnabled(true);
    return merged ? JobOutcome::Completed : JobOutcome::Failed;
}

}  // namespace bq
