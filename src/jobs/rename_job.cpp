#include "jobs/rename_job.h"

#include "database/owned_lists.h"
#include "database/title_database.h"
#include "jobs/job_run.h"
#include "jobs/program_constants.h"
#include "jobs/rename_batch_writer.h"
#include "naming/folder_rename_plan.h"
#include "naming/name_template.h"
#include "platform/file_system.h"

namespace bq {
namespace {

NameTemplate nameTemplateOf(const JobSettings& settings)
{
    NameTemplate nameTemplate;
    nameTemplate.pattern = settings.text(TextSlot::NameTemplate);
    nameTemplate.fullWidthKatakana = settings.checked(CheckSlot::FullWidthKatakana);
    nameTemplate.fullWidthDigits = settings.checked(CheckSlot::FullWidthDigits);
    nameTemplate.fullWidthLetters = settings.checked(CheckSlot::FullWidthLetters);
    nameTemplate.fullWidthSymbols = settings.checked(CheckSlot::FullWidthSymbols);
    nameTemplate.fullWidthSpaces = settings.checked(CheckSlot::FullWidthSpaces);
    return nameTemplate;
}

// Everything one rename job keeps from its first candidate to its summary.
class RenameJob {
public:
    RenameJob(JobRun& run, std::string_view machineCode)
        : run_(run),
          machineCode_(machineCode),
          nameTemplate_(nameTemplateOf(run.settings())),
          log_(run.programFile(kLogFileName)),
          batch_(run.programFile(kBatchFileName))
    {
        plan_.scanFolder = run.folder();
        plan_.setTimes = run.settings().checked(CheckSlot::SetTimestamps);
        request_.setTimestamp = plan_.setTimes;
    }

    void load()
    {
        run_.host().setStatusText(run_.text("State", "READ_DATABASE"));
        readDatabaseForMachine(run_.database(), machineCode_, database_);
        run_.host().setStatusText(run_.text("State", "HAVE_LIST_READ"));
        readOwnedIds(run_.host().startDirectory(), machineCode_, ownedIds_);
    }

    void renameAll(MachineKind machine)
    {
        ImageContext context = run_.imageContext(run_.settings().checked(CheckSlot::CrcAsId));
        for (const std::string& candidate : run_.state().files) {
            if (run_.abortRequested()) break;
            context.basePath = candidate;
            log_.addLine("リネーム開始 : " + candidate);
            run_.host().setStatusText(run_.text("State", "GET_ID") + " : " + candidate);
            const std::unique_ptr<IdReader> reader = createReader(machine, context);
            run_.advance();
            if (!reader || !reader->hasIds()) {
                log_.addLine("失敗 - IDの取得に失敗しました");
                continue;
            }
            run_.host().setStatusText(run_.text("State", "RENAME") + " : " + candidate);
            renameByFirstKnownId(*reader);
        }
    }

    void finish()
    {
        applyFolderRenames(plan_);
        writeOwnedLists(run_.host().startDirectory(), ownedIds_, database_, machineCode_);
        if (run_.settings().checked(CheckSlot::WriteBatchFile)) batch_.writeFile();
        log_.writeFile();

        const size_t total = run_.state().files.size();
        const std::string summary = run_.text("MessageBox", "DONE_1") + ":" + std::to_string(total) + " " +
                                    run_.text("MessageBox", "DONE_2") + ":" + std::to_string(renamed_) + " " +
                                    run_.text("MessageBox", "DONE_3") + ":" + std::to_string(total - renamed_);
        run_.host().setStatusText(run_.text("MessageBox", "DONE_4") + "  " + summary);
        run_.host().showMessage(summary, MessageIcon::Information);
        run_.host().setProgress(0);
        run_.host().setControlsEnabled(true);
    }

private:
    // Identifiers the database does not know are passed over; the first it knows names the set.
    void renameByFirstKnownId(IdReader& reader)
    {
        for (size_t i = 0; i < reader.idCount(); ++i) {
            const std::string& id = reader.idAt(i);
            const TitleRecord* record = database_.find(id);
            if (!record) continue;
            const std::string base(lastComponent(reader.basePath()));
            const std::string folder = parentFolder(reader.basePath());
            std::vector<FolderEntry> setFiles;
            for (std::string& name : run_.folders().filesWithBaseName(folder, base)) setFiles.push_back({name, false});
            request_.newName = expandTemplate(*record, nameTemplate_, reader.basePath(), setFiles);
            log_.addLine("成功 - ID : " + id + "  ファイルタイトル : " + request_.newName);
            request_.releaseTime = request_.setTimestamp ? record->releaseTime() : std::nullopt;
            batch_.addRename(reader.basePath(), request_.newName);
            if (reader.rename(request_)) {
                ++renamed_;
                ownedIds_.insert(id);
                if (run_.settings().checked(CheckSlot::RenameSubfolders)) {
                    recordFolderRename(plan_, reader.basePath(), request_.newName, request_.releaseTime);
                }
            }
            return;
        }
    }

    JobRun& run_;
    std::string machineCode_;
    NameTemplate nameTemplate_;
    TitleDatabase database_;
    OwnedIds ownedIds_;
    TextFileWriter log_;
    RenameBatchWriter batch_;
    FolderRenamePlan plan_;
    RenameRequest request_;
    size_t renamed_ = 0;
};

}  // namespace

JobOutcome runRenameJob(const JobSettings& settings, JobState& state)
{
    JobRun run(settings, state);
    if (settings.text(TextSlot::Folder).empty() || !folderExists(run.folder())) {
        return run.stopAtCheck("FOLDER_NOT_FOUND", MessageIcon::Exclamation);
    }
    if (!fileExists(run.database())) {
        return run.stopAtCheck("DATABASE_NOT_FOUND", MessageIcon::Information);
    }
    const MachineKind machine = settings.machine();
    if (machine == MachineKind::None) return run.stopAtCheck("MODE_NOT_SELECTED", MessageIcon::Information);

    run.listCandidates();
    RenameJob job(run, machineCode(machine));
    job.load();
    job.renameAll(machine);
    job.finish();
    return JobOutcome::Completed;
}

}  // namespace bq
