#pragma once

#include "app/dialog_host.h"
#include "app/dialog_prompts.h"
#include "app/dialog_units.h"
#include "app/standard_button_texts.h"
#include "jobs/job_runner.h"
#include "jobs/job_settings.h"
#include "platform/start_directory.h"
#include "profile/language_store.h"
#include "profile/preset_file.h"
#include "profile/settings_file.h"

#include <QDialog>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;

namespace bq {

// The jobs the window starts; tests put stand-ins here.
struct DialogJobs {
    JobFunction rename;
    JobFunction generateList;
    JobFunction addDatabase;
    JobFunction undo;
    JobFunction importDat;

    static DialogJobs real();
};

// The program's one window: the fields, options and lists a job is started from, the presets
// and languages, and the front end of the running job. Settings, presets and languages live in
// the start folder.
class MainDialog : public QDialog {
    Q_OBJECT

public:
    MainDialog(const StartDirectory& start, DialogPrompts prompts, DialogJobs jobs = DialogJobs::real(),
               QWidget* parent = nullptr);
    ~MainDialog() override;

    // A control by its id (the version text is id 0); null for an unknown id.
    QWidget* control(int id) const;
    QLineEdit* edit(TextSlot slot) const;
    QCheckBox* check(CheckSlot slot) const;

    bool jobRunning() const { return jobActive_; }
    const std::string& currentPresetName() const { return currentPreset_; }
    const std::string& currentLanguageName() const { return currentLanguage_; }
    const DialogUnits& units() const { return units_; }
    // The job's record; a test may read it after the job has ended.
    const JobState& jobState() const { return state_; }

    // The commands.
    void startRename();
    // Runs the rename job as a preview and shows its table: nothing moves.
    void previewRename();
    // Asks about the start folder's latest run that moved anything, puts it back and shows what
    // was put back.
    void undoLastRun();
    void startListGeneration();
    void addDatabase();
    // Asks for DAT files and adds their titles to the database.
    void importDat();
    void abortJob();
    void browseFolder();
    void browseFile(TextSlot slot);
    void addPreset();
    void deletePreset();
    void switchPreset(int row);
    void switchLanguage(int index);
    // Files and folders dropped on the window, in the order the drop gives them.
    void dropPaths(const QStringList& paths);

    void accept() override;
    void reject() override;

signals:
    // The job started last has ended and the window is ready for the next one.
    void jobFinished();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void connectCommands();
    bool focusInPickingList() const;
    QComboBox* combo(int id) const;
    QListWidget* presetList() const;
    QCheckBox* playlistCheck() const;

    void loadSettings();
    void saveSettings();
    PresetValues windowPreset() const;
    void savePreset(const std::string& name);
    void saveCurrentPreset();
    void loadPreset(const std::string& name);
    void refreshPresets();
    void makeFirstPreset();
    void loadLanguage(const std::string& name);
    void refreshLanguages();
    void relabel();
    void applyToolTips();
    void fillDriveList(const std::string& saved);
    void placeWindow(const WindowPlace& place);
    std::string selectedDriveEntry() const;

    // What a job's end shows: a rename's, a preview's or an undo's results, or only its problems.
    enum class JobKind { Rename, Preview, Undo, Other };
    void startJob(JobFunction job, JobKind kind = JobKind::Other);
    void captureJobSettings();
    void setInputsEnabled(bool enabled);
    void finishJob();
    // Shows the results of the job that ended; true when the user asked for the real rename.
    bool showResults(JobKind kind, const QStringList& problems);
    TextOf textOf() const;
    QString text(const char* section, const std::string& key) const;

    StartDirectory start_;
    DialogPrompts prompts_;
    DialogJobs jobs_;
    LanguageStore language_;
    StandardButtonTexts buttonTexts_{language_};
    DialogUnits units_;
    std::map<int, QWidget*> controls_;
    std::string currentPreset_;
    std::string currentLanguage_;
    JobSettings settings_;
    JobState state_;
    std::unique_ptr<DialogHost> host_;
    JobRunner runner_;
    bool jobActive_ = false;
    JobKind runningKind_ = JobKind::Other;
    std::string undoJournal_;  // the run the next undo puts back, as the user confirmed it
    std::optional<WindowPlace> windowPlace_;
};

}  // namespace bq
