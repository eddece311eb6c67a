#include "app/main_dialog.h"

#include "app/control_ids.h"
#include "app/drive_list.h"
#include "app/elided_label.h"
#include "app/main_window_layout.h"
#include "ident/machine_table.h"
#include "jobs/add_database_job.h"
#include "jobs/import_dat_job.h"
#include "jobs/list_job.h"
#include "jobs/rename_job.h"
#include "jobs/undo_job.h"
#include "platform/file_system.h"
#include "profile/preset_file.h"
#include "profile/profile_titles.h"
#include "profile/settings_file.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QUrl>

#include <algorithm>

namespace bq {
namespace {

std::string toUtf8(const QString& text)
{
    return text.toStdString();
}

QString fromUtf8(const std::string& text)
{
    return QString::fromStdString(text);
}

std::vector<std::string> itemTexts(const QComboBox& combo)
{
    std::vector<std::string> texts;
    for (int i = 0; i < combo.count(); ++i) texts.push_back(toUtf8(combo.itemText(i)));
    return texts;
}

// Tooltips wrap only as rich text; a paragraph keeps a long one narrow.
QString wrappedToolTip(const QString& text)
{
    return text.isEmpty() ? text : QStringLiteral("<p>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

}  // namespace

DialogJobs DialogJobs::real()
{
    return {&runRenameJob, &runListJob, &runAddDatabaseJob, &runUndoJob, &runImportDatJob};
}

MainDialog::MainDialog(const StartDirectory& start, DialogPrompts prompts, DialogJobs jobs, QWidget* parent)
    : QDialog(parent),
      start_(start),
      prompts_(std::move(prompts)),
      jobs_(jobs),
      language_(start_, installedLanguageFolder()),
      units_(font())
{
    setWindowTitle(QStringLiteral("Barrowquint"));
    setWindowIcon(QIcon(QStringLiteral(":/barrowquint.png")));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setAcceptDrops(true);

    controls_ = createMainWindowControls(*this, units_);
    for (const MachineInfo& machine : machineTable())
        combo(control::kMachineCombo)->addItem(fromUtf8(std::string(machine.label)));
    qobject_cast<QProgressBar*>(control(control::kProgressBar))->setRange(0, JobHost::kProgressRange);
    control(control::kAbort)->setEnabled(false);
    qobject_cast<QPushButton*>(control(control::kStartRename))->setDefault(true);

    WindowActions actions;
    actions.showStatus = [this](const QString& status) {
        qobject_cast<ElidedLabel*>(control(control::kStatusLine))->setFullText(status);
    };
    actions.showProgress = [this](int position) {
        qobject_cast<QProgressBar*>(control(control::kProgressBar))->setValue(position);
    };
    // The window enables itself when the job has ended and what it has to show is closed.
    actions.enableInputs = [this](bool enabled) {
        if (!enabled) setInputsEnabled(false);
    };
    actions.showMessage = [this](const QString& message, MessageIcon icon, const QString& caption) {
        prompts_.showMessage(this, message, icon, caption);
    };
    host_ = std::make_unique<DialogHost>(*this, std::move(actions), start_, language_);
    settings_.owner = host_.get();
    settings_.jobState = &state_;

    connectCommands();
    loadSettings();
}

MainDialog::~MainDialog()
{
    // The window cannot close while a job runs, but the program may be ended around it: the job
    // stops after its current file and no message holds it.
    state_.abortRequested = true;
    host_->release();
    runner_.join();
}

QWidget* MainDialog::control(int id) const
{
    const auto found = controls_.find(id);
    return found == controls_.end() ? nullptr : found->second;
}

QLineEdit* MainDialog::edit(TextSlot slot) const
{
    return qobject_cast<QLineEdit*>(control(control::kEdits[static_cast<size_t>(slot)]));
}

QCheckBox* MainDialog::check(CheckSlot slot) const
{
    return qobject_cast<QCheckBox*>(control(control::kChecks[static_cast<size_t>(slot)]));
}

QComboBox* MainDialog::combo(int id) const
{
    return qobject_cast<QComboBox*>(control(id));
}

QCheckBox* MainDialog::playlistCheck() const
{
    return qobject_cast<QCheckBox*>(control(control::kPlaylists));
}

QListWidget* MainDialog::presetList() const
{
    return qobject_cast<QListWidget*>(control(control::kPresetList));
}

void MainDialog::connectCommands()
{
    const auto onClick = [this](int id, auto command) {
        connect(qobject_cast<QPushButton*>(control(id)), &QPushButton::clicked, this, command);
    };
    onClick(control::kStartRename, [this] { startRename(); });
    onClick(control::kGenerateList, [this] { startListGeneration(); });
    onClick(control::kPreview, [this] { previewRename(); });
    onClick(control::kUndo, [this] { undoLastRun(); });
    onClick(control::kAddDatabase, [this] { addDatabase(); });
    onClick(control::kImportDat, [this] { importDat(); });
    onClick(control::kAbort, [this] { abortJob(); });
    onClick(control::kExit, [this] { reject(); });
    onClick(control::kFolderBrowse, [this] { browseFolder(); });
    onClick(control::kDatabaseBrowse, [this] { browseFile(TextSlot::Database); });
    onClick(control::kAddFileBrowse, [this] { browseFile(TextSlot::DatabaseToAdd); });
    onClick(control::kDriveProgramBrowse, [this] { browseFile(TextSlot::VirtualDriveProgram); });
    onClick(control::kPresetAdd, [this] { addPreset(); });
    onClick(control::kPresetDelete, [this] { deletePreset(); });
    connect(presetList(), &QListWidget::currentRowChanged, this, [this](int row) { switchPreset(row); });
    connect(combo(control::kLanguageCombo), &QComboBox::currentIndexChanged, this,
            [this](int index) { switchLanguage(index); });
}

// ---- Settings -----------------------------------------------------------------------------

void MainDialog::loadSettings()
{
    const SettingsValues saved = bq::loadSettings(start_);
    edit(TextSlot::Database)->setText(fromUtf8(startupDatabaseFile(start_, saved.databaseFile)));
    edit(TextSlot::DatabaseToAdd)->setText(fromUtf8(saved.addFile));
    edit(TextSlot::VirtualDriveProgram)->setText(fromUtf8(saved.driveProgram));
    currentPreset_ = saved.currentPreset;
    makeFirstPreset();
    refreshPresets();
    currentLanguage_ = saved.language.empty() ? defaultLanguageName() : saved.language;
    refreshLanguages();
    fillDriveList(saved.daemonDrive);
    windowPlace_ = saved.window;
    if (windowPlace_) placeWindow(*windowPlace_);
}

// The size is kept within the screen and above what the texts need; the place only when the
// window would still be on a screen, which a display unplugged since may no longer be.
void MainDialog::placeWindow(const WindowPlace& place)
{
    const QRect wanted(place.x, place.y, place.width, place.height);
    QScreen* screen = QGuiApplication::screenAt(wanted.center());
    const QRect room = (screen ? screen : QGuiApplication::primaryScreen())->availableGeometry();
    resize(QSize(place.width, place.height).boundedTo(room.size()).expandedTo(minimumSizeHint()));
    if (screen) move(wanted.topLeft());
}

void MainDialog::saveSettings()
{
    saveCurrentPreset();
    SettingsValues values;
    values.databaseFile = toUtf8(edit(TextSlot::Database)->text());
    values.addFile = toUtf8(edit(TextSlot::DatabaseToAdd)->text());
    values.driveProgram = toUtf8(edit(TextSlot::VirtualDriveProgram)->text());
    values.currentPreset = currentPreset_;
    values.language = currentLanguage_;
    values.daemonDrive = selectedDriveEntry();
    // A window never shown has no place of its own yet; the one it was given is kept.
    if (isVisible()) windowPlace_ = WindowPlace{x(), y(), width(), height()};
    values.window = windowPlace_;
    bq::saveSettings(start_, values);
}

// ---- Presets ------------------------------------------------------------------------------

PresetValues MainDialog::windowPreset() const
{
    PresetValues values;
    values.folder = toUtf8(edit(TextSlot::Folder)->text());
    values.nameTemplate = toUtf8(edit(TextSlot::NameTemplate)->text());
    for (size_t slot = 0; slot < kCheckSlotCount; ++slot)
        values.checks[slot] = check(CheckSlot(slot))->isChecked() ? 1 : 0;
    values.machineIndex = combo(control::kMachineCombo)->currentIndex();
    values.playlists = playlistCheck()->isChecked() ? 1 : 0;
    return values;
}

void MainDialog::savePreset(const std::string& name)
{
    bq::savePreset(start_, name, windowPreset());
}

// With no preset in the list there is none to keep the choices in; a nameless file made on the
// way would turn up as a preset nobody added.
void MainDialog::saveCurrentPreset()
{
    if (presetList()->count() > 0) savePreset(currentPreset_);
}

void MainDialog::loadPreset(const std::string& name)
{
    const PresetValues values = bq::loadPreset(start_, name);
    edit(TextSlot::Folder)->setText(fromUtf8(values.folder));
    edit(TextSlot::NameTemplate)->setText(fromUtf8(values.nameTemplate));
    // A value that is missing or no number leaves its control as it is.
    for (size_t slot = 0; slot < kCheckSlotCount; ++slot) {
        if (values.checks[slot]) check(CheckSlot(slot))->setChecked(*values.checks[slot] != 0);
    }
    // A preset from before the playlist box never asked for playlists.
    playlistCheck()->setChecked(values.playlists.value_or(0) != 0);
    if (values.machineIndex) {
        QComboBox* machines = combo(control::kMachineCombo);
        const int index = *values.machineIndex;
        machines->setCurrentIndex(index >= 0 && index < machines->count() ? index : -1);
    }
}

void MainDialog::refreshPresets()
{
    QListWidget* list = presetList();
    const QSignalBlocker quiet(list);
    list->clear();
    const std::vector<std::string> titles = profileTitles(presetFolder(start_));
    for (const std::string& title : titles) list->addItem(fromUtf8(title));
    if (titles.empty()) return;
    // The name itself before a longer name it begins: "GBA" must not select "GBA2".
    const auto exact = std::find(titles.begin(), titles.end(), currentPreset_);
    int row = exact != titles.end() ? int(exact - titles.begin()) : findItemWithPrefix(titles, currentPreset_);
    if (row < 0) row = 0;
    // The preset loaded is the one the list shows; a name that matched only by its beginning, or
    // none (a first run), takes the entry selected.
    currentPreset_ = titles[size_t(row)];
    list->setCurrentRow(row);
    loadPreset(currentPreset_);
}

// A start folder without any preset folder gets one preset, so that the window's choices are
// kept from the first run on.
void MainDialog::makeFirstPreset()
{
    std::error_code error;
    if (std::filesystem::exists(presetFolder(start_), error) || error) return;
    if (currentPreset_.empty()) currentPreset_ = "Default";
    PresetValues values;
    values.nameTemplate = "%n";
    values.machineIndex = -1;
    bq::savePreset(start_, currentPreset_, values);
}

// The new preset takes the window's choices as they stand, whether other presets exist or not.
void MainDialog::addPreset()
{
    const std::optional<QString> typed =
        prompts_.askPresetName(this, [this](const char* section, const char* key) { return text(section, key); });
    if (!typed) return;
    const std::string name = toUtf8(*typed);
    if (!isUsablePresetName(name)) {
        prompts_.showMessage(this, text("MessageBox", "PRESET_NAME_INVALID"), MessageIcon::Exclamation, {});
        return;
    }
    saveCurrentPreset();
    if (!bq::savePreset(start_, name, windowPreset())) {
        prompts_.showMessage(this, text("MessageBox", "PRESET_NOT_SAVED"), MessageIcon::Exclamation, {});
        return;
    }
    currentPreset_ = name;
    refreshPresets();
}

void MainDialog::deletePreset()
{
    QListWidget* list = presetList();
    if (list->count() == 0 || !list->currentItem()) return;
    const std::string name = toUtf8(list->currentItem()->text());
    const QString question =
        text("MessageBox", "PRESET_DELETE_1") + fromUtf8(name) + text("MessageBox", "PRESET_DELETE_2");
    if (!prompts_.confirm(this, question)) return;
    bq::deletePreset(start_, name);
    refreshPresets();
}

void MainDialog::switchPreset(int row)
{
    QListWidget* list = presetList();
    if (list->count() == 0 || row < 0 || row >= list->count()) return;
    saveCurrentPreset();
    currentPreset_ = toUtf8(list->item(row)->text());
    loadPreset(currentPreset_);
}

// ---- Languages ----------------------------------------------------------------------------

QString MainDialog::text(const char* section, const std::string& key) const
{
    return fromUtf8(language_.languageText(section, key));
}

void MainDialog::loadLanguage(const std::string& name)
{
    language_.loadLanguage(name);
    relabel();
    applyToolTips();
    qobject_cast<ElidedLabel*>(control(control::kStatusLine))->setFullText(text("State", "WAIT"));
}

void MainDialog::relabel()
{
    const auto setIfGiven = [this](int id, const QString& label) {
        if (label.isEmpty()) return;
        QWidget* widget = control(id);
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) button->setText(label);
        else if (auto* label_ = qobject_cast<QLabel*>(widget)) label_->setText(label);
        else if (auto* group = qobject_cast<QGroupBox*>(widget)) group->setTitle(label);
    };
    for (size_t i = 0; i < control::kButtons.size(); ++i)
        setIfGiven(control::kButtons[i], text("Button", std::to_string(i)));
    setIfGiven(control::kPreview, text("Button", std::to_string(control::kButtons.size())));
    setIfGiven(control::kUndo, text("Button", std::to_string(control::kButtons.size() + 1)));
    setIfGiven(control::kImportDat, text("Button", std::to_string(control::kButtons.size() + 2)));
    setIfGiven(control::kPlaylists, text("CheckBox", std::to_string(control::kChecks.size())));
    for (int id : control::kBrowseButtons) setIfGiven(id, text("Button", "REF"));
    for (size_t i = 0; i < control::kChecks.size(); ++i)
        setIfGiven(control::kChecks[i], text("CheckBox", std::to_string(i)));
    for (size_t i = 0; i < control::kEditLabels.size(); ++i)
        setIfGiven(control::kEditLabels[i], text("EditBox", std::to_string(i)));
    for (size_t i = 0; i < control::kGroups.size(); ++i)
        setIfGiven(control::kGroups[i], text("GroupBox", std::to_string(i)));
    refitWindow(*this);
}

// The tips follow the language chosen, like the labels.
void MainDialog::applyToolTips()
{
    const auto tip = [this](const auto& ids, int firstKey) {
        for (size_t i = 0; i < ids.size(); ++i) {
            control(ids[i])->setToolTip(
                wrappedToolTip(text("ToolTips", std::to_string(firstKey + static_cast<int>(i)))));
        }
    };
    tip(control::kEdits, 2000);
    tip(control::kChecks, 2100);
    tip(control::kButtons, 2200);
    tip(control::kCombos, 2400);
    control(control::kPreview)
        ->setToolTip(wrappedToolTip(text("ToolTips", std::to_string(2200 + control::kButtons.size()))));
    control(control::kUndo)
        ->setToolTip(wrappedToolTip(text("ToolTips", std::to_string(2201 + control::kButtons.size()))));
    control(control::kImportDat)
        ->setToolTip(wrappedToolTip(text("ToolTips", std::to_string(2202 + control::kButtons.size()))));
    playlistCheck()->setToolTip(wrappedToolTip(text("ToolTips", std::to_string(2100 + control::kChecks.size()))));
}

void MainDialog::refreshLanguages()
{
    QComboBox* languages = combo(control::kLanguageCombo);
    const std::vector<std::string> titles = profileTitles(language_.languageFolder());
    int index = findItemWithPrefix(titles, currentLanguage_);
    {
        const QSignalBlocker quiet(languages);
        languages->clear();
        for (const std::string& title : titles) languages->addItem(fromUtf8(title));
        if (index < 0) {
            if (titles.empty()) return;
            index = 0;
            currentLanguage_ = titles.front();
        }
        languages->setCurrentIndex(index);
    }
    loadLanguage(currentLanguage_);
}

void MainDialog::switchLanguage(int index)
{
    QComboBox* languages = combo(control::kLanguageCombo);
    if (index < 0 || index >= languages->count()) return;
    currentLanguage_ = toUtf8(languages->itemText(index));
    loadLanguage(currentLanguage_);
}

// ---- Drives -------------------------------------------------------------------------------

void MainDialog::fillDriveList(const std::string& saved)
{
    QComboBox* drives = combo(control::kDriveCombo);
    const QSignalBlocker quiet(drives);
    drives->clear();
    for (const std::string& entry : driveListEntries()) drives->addItem(fromUtf8(entry));
    // The saved entry is looked for after the first, as before; nothing saved means the first,
    // the built-in drive, which works on every machine.
    const int found = saved.empty() ? 0 : findItemWithPrefix(itemTexts(*drives), saved, 0);
    drives->setCurrentIndex(found < 0 ? 0 : found);
}

std::string MainDialog::selectedDriveEntry() const
{
    const QComboBox* drives = combo(control::kDriveCombo);
    const int index = drives->currentIndex();
    return index < 0 ? std::string() : toUtf8(drives->itemText(index));
}

// ---- Jobs ---------------------------------------------------------------------------------

void MainDialog::startRename()
{
    startJob(jobs_.rename, JobKind::Rename);
}

void MainDialog::previewRename()
{
    startJob(jobs_.rename, JobKind::Preview);
}

// The run is chosen here, so that the undo puts back the very run the user said yes to.
void MainDialog::undoLastRun()
{
    if (jobActive_) return;
    const std::optional<UndoableRun> run = latestUndoableRun(start_);
    if (!run) {
        prompts_.showMessage(this, text("MessageBox", "NO_RUN_TO_UNDO"), MessageIcon::Information, {});
        return;
    }
    if (run->undoneAlready) {
        prompts_.showMessage(this, text("MessageBox", "ALREADY_UNDONE") + QStringLiteral(" : ") + fromUtf8(run->folder),
                             MessageIcon::Information, {});
        return;
    }
    if (!prompts_.confirm(this, undoQuestion(*run, textOf()))) return;
    undoJournal_ = run->journal.string();
    startJob(jobs_.undo, JobKind::Undo);
}

void MainDialog::startListGeneration()
{
    startJob(jobs_.generateList);
}

// The merge runs on the worker too: it may wait for another run that holds the database, and
// rewrites a large file, and the window must answer meanwhile.
void MainDialog::addDatabase()
{
    startJob(jobs_.addDatabase);
}

// The database, machine and the overwrite box are the window's, as for adding a list.
void MainDialog::importDat()
{
    if (jobActive_) return;
    const QStringList files =
        prompts_.chooseDatFiles(this, text("MessageBox", "SELECT_DAT"), text("MessageBox", "DAT_FILTER"));
    if (files.isEmpty()) return;
    settings_.datFiles.clear();
    for (const QString& file : files) settings_.datFiles.push_back(toUtf8(file));
    startJob(jobs_.importDat);
}

void MainDialog::startJob(JobFunction job, JobKind kind)
{
    if (jobActive_) return;
    saveCurrentPreset();
    saveSettings();
    captureJobSettings();
    settings_.dryRun = kind == JobKind::Preview;
    settings_.undoJournal = kind == JobKind::Undo ? undoJournal_ : std::string();
    runningKind_ = kind;
    state_.lastRun.reset();
    state_.abortRequested = false;
    jobActive_ = true;
    const bool started = runner_.start(job, settings_, [this](JobOutcome) {
        QMetaObject::invokeMethod(
            this, [this] { finishJob(); }, Qt::QueuedConnection);
    });
    if (!started) jobActive_ = false;
}

void MainDialog::captureJobSettings()
{
    settings_.machineIndex = combo(control::kMachineCombo)->currentIndex();
    for (size_t slot = 0; slot < kTextSlotCount; ++slot) settings_.texts[slot] = toUtf8(edit(TextSlot(slot))->text());
    for (size_t slot = 0; slot < kCheckSlotCount; ++slot) settings_.checks[slot] = check(CheckSlot(slot))->isChecked();
    settings_.writePlaylists = playlistCheck()->isChecked();
    settings_.daemonDrive = driveOfEntry(selectedDriveEntry());
    settings_.waitForLocks = true;
}

void MainDialog::abortJob()
{
    control(control::kAbort)->setEnabled(false);
    state_.abortRequested = true;
}

// One window for what the job did: its results, with the problems no row tells above them, or
// else the problems in one box. The controls come back once it is closed, whatever the job did.
void MainDialog::finishJob()
{
    jobActive_ = false;
    const DialogHost::Errors errors = host_->takeErrors();
    const QString problems = DialogHost::errorLines(errors);
    bool renameNow = false;
    if (runningKind_ != JobKind::Other && state_.lastRun) {
        renameNow = showResults(runningKind_, problems.isEmpty() ? QStringList() : QStringList{problems});
    } else if (errors.count > 0) {
        prompts_.showMessage(this, problems, MessageIcon::Exclamation, {});
    }
    setInputsEnabled(true);
    emit jobFinished();
    if (renameNow) startRename();
}

bool MainDialog::showResults(JobKind kind, const QStringList& problems)
{
    const ResultsKind shown = kind == JobKind::Preview ? ResultsKind::Preview
                              : kind == JobKind::Undo  ? ResultsKind::Undo
                                                       : ResultsKind::Rename;
    const std::unique_ptr<ResultsWindow> results = makeResultsWindow(shown, state_, problems, textOf(), this);
    return prompts_.showResults(this, *results);
}

TextOf MainDialog::textOf() const
{
    return [this](const char* section, const char* key) { return text(section, key); };
}

void MainDialog::setInputsEnabled(bool enabled)
{
    for (int id : control::kEdits) control(id)->setEnabled(enabled);
    for (int id : control::kBrowseButtons) control(id)->setEnabled(enabled);
    for (int id : control::kButtons) control(id)->setEnabled(enabled);
    control(control::kPreview)->setEnabled(enabled);
    control(control::kUndo)->setEnabled(enabled);
    control(control::kImportDat)->setEnabled(enabled);
    playlistCheck()->setEnabled(enabled);
    for (int id : control::kChecks) control(id)->setEnabled(enabled);
    for (int id : control::kCombos) control(id)->setEnabled(enabled);
    control(control::kAbort)->setEnabled(!enabled);
    control(control::kPresetList)->setEnabled(enabled);
}

// ---- Browsing and dropping ----------------------------------------------------------------

void MainDialog::browseFolder()
{
    const std::optional<QString> folder = prompts_.chooseFolder(this, text("MessageBox", "SELECT_FOLDER"));
    if (folder) edit(TextSlot::Folder)->setText(*folder);
}

void MainDialog::browseFile(TextSlot slot)
{
    // A cancelled dialog gives the empty text, which empties the field.
    edit(slot)->setText(prompts_.chooseFile(this));
}

void MainDialog::dropPaths(const QStringList& paths)
{
    if (jobActive_) return;
    for (const QString& path : paths) {
        const std::string name = toUtf8(path);
        if (fileExists(name)) edit(TextSlot::Database)->setText(path);
        else if (folderExists(name)) edit(TextSlot::Folder)->setText(path);
    }
}

// Enter starts renaming from the fields and the check boxes, and presses a focused button; in a
// list or a combo it only picks an entry, which must never start a run over a whole folder.
void MainDialog::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && focusInPickingList()) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool MainDialog::focusInPickingList() const
{
    for (const QWidget* widget = focusWidget(); widget && widget != this; widget = widget->parentWidget()) {
        if (qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractItemView*>(widget)) return true;
    }
    return false;
}

void MainDialog::dragEnterEvent(QDragEnterEvent* event)
{
    if (!jobActive_ && event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainDialog::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) paths << url.toLocalFile();
    }
    dropPaths(paths);
    event->acceptProposedAction();
}

// ---- Closing ------------------------------------------------------------------------------

void MainDialog::accept()
{
    if (jobActive_) return;
    saveSettings();
    QDialog::accept();
}

// Escape, the close box and the exit button all come here; none closes the window while a job
// runs.
void MainDialog::reject()
{
    if (jobActive_) return;
    saveSettings();
    QDialog::reject();
}

}  // namespace bq
