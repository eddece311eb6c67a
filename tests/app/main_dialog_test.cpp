// The window's commands on the real window object, with the toolkit's modal dialogs answered in
// advance and the jobs replaced by stand-ins that the test holds and releases.

#include "app/control_ids.h"
#include "app/dialog_prompts.h"
#include "app/main_dialog.h"
#include "app/new_preset_dialog.h"
#include "app/results_window.h"
#include "jobs/job_host.h"
#include "profile/file_headers.h"
#include "profile/preset_file.h"
#include "profile/profile_file.h"
#include "profile/settings_file.h"
#include "support/file_bytes.h"
#include "support/rom_builder.h"
#include "support/temp_folder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

namespace bq {
namespace {

using test::TempFolder;

// A job the test holds until it lets it go (or the window asks it to stop).
struct HeldJob {
    // Guards released, which heldJob() reads under it on the job's thread. The seen,
    // settingsFileAtStart and presetsAtStart fields have no lock: the job fills them before it
    // sets running, and a test reads them after it has seen running turn true.
    std::mutex mutex;
    std::condition_variable changed;
    // A flag as well as a notification, so a release that comes before the job reaches its wait is
    // not lost: the job finds the flag set and does not wait at all.
    bool released = false;
    std::atomic<int> starts{0};
    // Set last, after the snapshot fields are filled. Being atomic, it publishes them: a test that
    // reads true here may read those fields too.
    std::atomic<bool> running{false};
    JobSettings seen;
    std::string settingsFileAtStart;
    std::map<std::string, std::string> presetsAtStart;  // file name -> bytes
    // Runs on the job's thread, after running is set and before the wait. It is read without a
    // lock, so a test must set it before it starts the job.
    std::function<void(JobHost&)> whileRunning;

    // Called from init(), since the one object serves every test in turn. It must not run beside a
    // job, because most of these fields are written by the job without the mutex.
    void reset()
    {
        std::lock_guard lock(mutex);
        released = false;
        starts = 0;
        running = false;
        seen = {};
        settingsFileAtStart.clear();
        presetsAtStart.clear();
        // A test's callback may capture its locals by reference, as the status test does with
        // pastMessage, so keeping it for the next test would leave it pointing at a dead variable.
        whileRunning = nullptr;
    }
    // Lets the job go, now or when it gets to its wait. The flag stays set until reset(), so
    // calling this twice, as finishHeld() and then cleanup() do, changes nothing.
    void release()
    {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
    }
};

HeldJob held;

// Gives the empty text for an absent file, which makes it look the same as an empty one. A test
// that needs the file to exist must also check that the text is not empty. The error_code overload
// keeps exists() from throwing.
std::string readIfThere(const std::filesystem::path& file)
{
    std::error_code error;
    return std::filesystem::exists(file, error) ? test::readBytes(file) : std::string();
}

JobOutcome heldJob(const JobSettings& settings, JobState& state)
{
    // Counted before anything else, so a test that waits on starts may see the new count while the
    // snapshot is still being taken. Tests that read seen or the files wait for running instead.
    ++held.starts;
    JobHost& host = *settings.owner;
    host.setControlsEnabled(false);
    // Copied, so the test can still look at the settings after the job has returned.
    held.seen = settings;
    const std::filesystem::path start = host.startDirectory().path();
    held.settingsFileAtStart = readIfThere(start / "Setting.ini");
    // With an error code the iterator for a missing preset folder equals the end iterator, so the
    // loop does nothing and presetsAtStart stays empty instead of an exception leaving the job.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(start / "preset", error)) {
        held.presetsAtStart[entry.path().filename().string()] = test::readBytes(entry.path());
    }
    held.running = true;
    // Called before the mutex is taken, so a callback that blocks, for example in showMessage,
    // does not keep the test from calling release().
    if (held.whileRunning) held.whileRunning(host);
    // Looks at the abort flag now and then, as a job does between files.
    std::unique_lock lock(held.mutex);
    // A failed QVERIFY returns from the test before finishHeld(), and the test's window is
    // destroyed before cleanup() releases the job. The limit ends the wait even when nobody
    // releases or aborts.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // The abort flag does not notify the condition variable, hence the short timed wait: an abort
    // is noticed after about 10 ms, a release at once. wait_for gives the mutex up while it
    // sleeps, which is what lets release() take it.
    while (!held.released && !state.abortRequested && std::chrono::steady_clock::now() < giveUp) {
        held.changed.wait_for(lock, std::chrono::milliseconds(10));
    }
    held.running = false;
    host.setControlsEnabled(true);
    // The same outcome after a release, an abort and a timeout, so the tests judge an abort by
    // jobFinished and jobRunning() and not by the outcome.
    return JobOutcome::Completed;
}

// What the modal dialogs answer, and what they were asked.
struct Answers {
    // No value means the browser was cancelled. That is also the default, so a test that clicks
    // the button without setting an answer cancels it.
    std::optional<QString> folder;
    // Here the empty text stands for a cancelled dialog, and likewise an empty list in datFiles,
    // unlike folder and presetName, which have a separate state for it.
    QString file;
    QStringList datFiles;
    std::optional<QString> presetName;
    QStringList presetDialogTexts;  // the prompt, OK and Cancel the new-preset dialog showed
    // Yes unless a test says otherwise, so deleting a preset goes through without further setup.
    bool yes = true;
    QStringList questions;
    QStringList messages;
    QStringList results;  // the heading of each results window shown
    // Called while the message counts as being shown, that is before showMessage returns to the
    // window.
    std::function<void()> onMessage;
};

// Builds prompts that return at once with the prepared answers. They hold a reference, so a test
// can change an answer while the window is open, and the Answers object must outlive each window
// made with them.
DialogPrompts promptsFor(Answers& answers)
{
    DialogPrompts prompts;
    prompts.chooseFolder = [&answers](QWidget*, const QString&) { return answers.folder; };
    prompts.chooseFile = [&answers](QWidget*) { return answers.file; };
    prompts.chooseDatFiles = [&answers](QWidget*, const QString&, const QString&) { return answers.datFiles; };
    // Builds the real dialog without running it and reads its texts, so the labels can be checked
    // without a modal loop. The texts are recorded even when the prepared answer is a cancel.
    prompts.askPresetName = [&answers](QWidget*, const DialogPrompts::TextOf& text) {
        const NewPresetDialog dialog(text);
        // Keeps the texts of the latest dialog alone, where questions, messages and results grow
        // with each prompt.
        answers.presetDialogTexts.clear();
        // A null name makes findChild match by type alone, so the first pass finds the label. The
        // names "1" and "2" are the two buttons. The isEmpty() tests below keep the first pass
        // from also taking the first button it meets, which would add a fourth text.
        for (const QString& name : {QString(), QStringLiteral("1"), QStringLiteral("2")}) {
            if (const auto* label = dialog.findChild<QLabel*>(name); label && name.isEmpty())
                answers.presetDialogTexts << label->text();
            if (const auto* button = dialog.findChild<QPushButton*>(name); button && !name.isEmpty())
                answers.presetDialogTexts << button->text();
        }
        return answers.presetName;
    };
    prompts.confirm = [&answers](QWidget*, const QString& question) {
        answers.questions << question;
        return answers.yes;
    };
    prompts.showResults = [&answers](QWidget*, ResultsWindow& results) {
        answers.results << results.heading()->text();
        return false;
    };
    prompts.showMessage = [&answers](QWidget*, const QString& text, MessageIcon, const QString&) {
        // Recorded before the callback runs, so the callback already finds its own message in the
        // list.
        answers.messages << text;
        if (answers.onMessage) answers.onMessage();
    };
    return prompts;
}

DialogJobs heldJobs()
{
    return {&heldJob, &heldJob, &heldJob, &heldJob, &heldJob};
}

// Writes a preset whose fields can be told from another's: the name goes into the template ("%n
// [B]") and the machine number into the checks. The playlist value is left unset. A failed QVERIFY
// here leaves this helper alone; the failure is recorded, but the calling test runs on.
void writePreset(const std::filesystem::path& start, const std::string& name, const std::string& folder, int machine)
{
    PresetValues values;
    values.folder = folder;
    values.nameTemplate = "%n [" + name + "]";
    values.machineIndex = machine;
    // Machine numbers of different parity give opposite boxes: with machine 1 slot 0 is 1 and slot
    // 1 is 0, with machine 2 slot 0 is 0 and slot 1 is 1. Loading the wrong one of such a pair
    // therefore shows in each box.
    for (size_t slot = 0; slot < kPresetCheckCount; ++slot) values.checks[slot] = int((slot + machine) % 2);
    QVERIFY(savePreset(StartDirectory(start), name, values));
}

// A language file holding "<name> <section> <key>" for every text the window shows, but the
// keys left out.
void writeLanguage(const std::filesystem::path& start, const std::string& name,
                   const std::vector<std::string>& without = {})
{
    ProfileFile file{std::string(kLanguageFileHeader)};
    // An entry of without has the form "Section/key". Called with name "L", put("Button", "0")
    // stores "L Button 0"; with "Button/0" in without it stores nothing, and the window meets a
    // missing key.
    const auto put = [&](const std::string& section, const std::string& key) {
        if (std::find(without.begin(), without.end(), section + "/" + key) != without.end()) return;
        file.entry(section, key) = name + " " + section + " " + key;
    };
    for (int i = 0; i < 7; ++i) put("Button", std::to_string(i));
    // One key shared by the browse buttons, which is why the language test expects the same text
    // on each of them.
    put("Button", "REF");
    for (int i = 0; i < 12; ++i) put("CheckBox", std::to_string(i));
    for (int i = 0; i < 5; ++i) put("EditBox", std::to_string(i));
    for (int i = 0; i < 6; ++i) put("GroupBox", std::to_string(i));
    put("State", "WAIT");
    put("MessageBox", "PRESET_DELETE_1");
    put("MessageBox", "PRESET_DELETE_2");
    put("MessageBox", "PRESET_NAME_INVALID");
    put("StandardButton", "YES");
    put("StandardButton", "NO");
    put("StandardButton", "OK");
    put("ToolTips", "2000");
    put("NewPreset", "PROMPT");
    put("NewPreset", "OK");
    put("NewPreset", "CANCEL");
    // Does nothing when the folder exists, so a test can write several languages one after the
    // other.
    std::filesystem::create_directories(start / "language");
    QVERIFY(file.save(start / "language" / (name + ".ini")));
}

// Check boxes and push buttons both come under QAbstractButton. Another kind of widget, or null,
// gives the empty text, which fails a comparison with the text a test expects.
QString controlText(QWidget* widget)
{
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title();
    return {};
}

}  // namespace

// QTest runs init(), the test and cleanup() for each private slot, and once more for each row
// where a slot of the same name ending in _data supplies rows. The helpers stand outside the slots
// section so that they are not run as tests. Each run gets its own start folder, while the held
// job and the application object are shared by all of them.
class MainDialogTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempFolder> start_;
    // init() assigns to this member and does not replace the object, so its address, which the
    // prompts hold, stays good.
    Answers answers_;

    // Opens a window on the current start folder. Presets, languages and settings have to be on
    // disk before the call when the test expects them at start. A second call on the same folder
    // plays the part of the next run of the program.
    std::unique_ptr<MainDialog> openWindow(DialogJobs jobs = heldJobs())
    {
        auto window = std::make_unique<MainDialog>(StartDirectory(start_->path()), promptsFor(answers_), jobs);
        window->show();
        return window;
    }

    // Two GBA images in start/games, one of them in start/titles.csv as "Road Racer".
    std::filesystem::path writeGbaFolder() const
    {
        const std::filesystem::path games = start_->path() / "games";
        std::filesystem::create_directories(games);
        // The code BQRE has a row in the table written below and ZZZZ has none, so a run can
        // rename the first image and must leave the second under its own name.
        test::writeBytes(games / "a.gba", test::gbaImage("ROAD", "BQRE", "01"));
        test::writeBytes(games / "b.gba", test::gbaImage("UNKNOWN", "ZZZZ", "01"));
        // Lying in the start folder, the file is found by startupDatabaseFile(), so the window
        // shows it as the database without the test filling in that field.
        test::writeBytes(start_->path() / "titles.csv", "BQRE,Road Racer,,,,,,GBA,,\r\n");
        return games;
    }

    // Starts the held job with the button and waits until it runs with the window disabled.
    static void startHeld(MainDialog& window)
    {
        QTest::mouseClick(window.control(control::kStartRename), Qt::LeftButton);
        // QTRY_VERIFY keeps the event loop turning while it waits. After this line held.seen and
        // the recorded files may be read.
        QTRY_VERIFY(held.running);
        // The job's request to disable the controls may reach the widgets after running is set.
        // Going on without this wait could mean clicking an Abort button that is still disabled,
        // which does nothing.
        QTRY_VERIFY(window.control(control::kAbort)->isEnabled());
    }

    static void finishHeld(MainDialog& window)
    {
        // Set up before the release, since the job may end at once and a signal sent before the
        // spy exists is not counted.
        QSignalSpy finished(&window, &MainDialog::jobFinished);
        held.release();
        // wait() reports signals that arrive during the call, so the count covers one that came
        // just before it. Returning from here means the window has handled the end of the job and
        // its controls can be checked.
        QVERIFY(finished.wait(20000) || finished.count() > 0);
    }

private slots:
    // Runs before each test and each data row. The held job is reset before a window exists that
    // could start it.
    void init()
    {
        held.reset();
        answers_ = Answers();
        start_ = std::make_unique<TempFolder>();
    }

    // QTest calls this after a failed test too, so the flag is set for a job whose test never
    // reached finishHeld().
    void cleanup() { held.release(); }

    void startSavesThePresetAndTheSettingsBeforeTheJobRuns()
    {
        writePreset(start_->path(), "A", "/old", 1);
        auto window = openWindow();
        window->edit(TextSlot::Folder)->setText(QStringLiteral("/games/gba"));
        window->edit(TextSlot::Database)->setText(QStringLiteral("/db/titles.csv"));
        window->check(CheckSlot::CrcAsId)->setChecked(true);
        qobject_cast<QComboBox*>(window->control(control::kMachineCombo))->setCurrentIndex(1);

        // The job is still held while the files are read below, so what they contain was written
        // at the start and not at the end of the run.
        startHeld(*window);
        const SettingsValues settings = loadSettings(StartDirectory(start_->path()));
        QCOMPARE(settings.databaseFile, std::string("/db/titles.csv"));
        QCOMPARE(settings.currentPreset, std::string("A"));
        // What the job found on disk as it started is what the window had saved.
        QVERIFY(!held.settingsFileAtStart.empty());
        // Equal bytes show that nothing was written between the job's start and now. A save that
        // came after the start would have left the job with the old file or none.
        QCOMPARE(held.settingsFileAtStart, test::readBytes(start_->path() / "Setting.ini"));
        // Indexing creates an empty text when the job found no such file, so a missing preset
        // fails the comparison like a different one.
        QCOMPARE(held.presetsAtStart["A.ini"], test::readBytes(start_->path() / "preset" / "A.ini"));
        const PresetValues preset = loadPreset(StartDirectory(start_->path()), "A");
        QCOMPARE(preset.folder, std::string("/games/gba"));
        QCOMPARE(preset.machineIndex, std::optional<int>(1));
        QCOMPARE(preset.checks[size_t(CheckSlot::CrcAsId)], std::optional<int>(1));
        // The job got what the window showed.
        QCOMPARE(held.seen.text(TextSlot::Folder), std::string("/games/gba"));
        QCOMPARE(held.seen.machineIndex, 1);
        QVERIFY(held.seen.checked(CheckSlot::CrcAsId));
        finishHeld(*window);
    }

    void aSecondStartWhileAJobRunsIsIgnored()
    {
        auto window = openWindow();
        startHeld(*window);
        // Called directly, because the buttons are disabled and a click would not get through to
        // them. The window itself has to turn these calls down.
        window->startRename();
        window->startListGeneration();
        window->addDatabase();
        QTest::keyClick(window->edit(TextSlot::Folder), Qt::Key_Return);
        // Gives a start that was queued instead of run at once the chance to show up in the count.
        QCoreApplication::processEvents();
        QCOMPARE(held.starts.load(), 1);
        finishHeld(*window);
        QVERIFY(!window->jobRunning());
        QVERIFY(window->control(control::kStartRename)->isEnabled());
        QVERIFY(!window->control(control::kAbort)->isEnabled());
    }

    void abortStopsTheJobAndDisablesItself()
    {
        auto window = openWindow();
        startHeld(*window);
        QVERIFY(!window->control(control::kStartRename)->isEnabled());
        QVERIFY(!window->control(control::kPresetList)->isEnabled());
        QSignalSpy finished(window.get(), &MainDialog::jobFinished);
        QTest::mouseClick(window->control(control::kAbort), Qt::LeftButton);
        QVERIFY(!window->control(control::kAbort)->isEnabled());
        // held.release() is not called before the checks below, so the abort flag is what ends the
        // wait in heldJob().
        QVERIFY(window->jobState().abortRequested);
        QVERIFY(finished.wait(20000) || finished.count() > 0);
        QVERIFY(!window->jobRunning());
    }

    // The slots travel as int, a type QTest can already carry and print, and are turned back into
    // TextSlot in the test.
    void enterInAFieldStartsRenaming_data()
    {
        QTest::addColumn<int>("slot");
        QTest::newRow("folder") << int(TextSlot::Folder);
        QTest::newRow("template") << int(TextSlot::NameTemplate);
        QTest::newRow("database") << int(TextSlot::Database);
    }

    void enterInAFieldStartsRenaming()
    {
        QFETCH(int, slot);
        auto window = openWindow();
        window->activateWindow();
        QLineEdit* field = window->edit(TextSlot(slot));
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        // Waiting for starts is enough, as no recorded field is read. Should the job not have
        // reached its wait yet, the release in finishHeld() is kept for it.
        QTRY_COMPARE(held.starts.load(), 1);
        finishHeld(*window);
    }

    // A path that does not exist must change nothing, a file goes to the database field and a
    // folder to the folder field.
    void dropsFillTheFolderAndDatabaseFields()
    {
        test::writeBytes(start_->path() / "titles.csv", "x");
        std::filesystem::create_directories(start_->path() / "games");
        auto window = openWindow();
        window->edit(TextSlot::Folder)->setText(QStringLiteral("before"));
        // The window has already taken titles.csv from the start folder as its database.
        // Overwriting the field makes sure that the path found there at the end came from the
        // drop.
        window->edit(TextSlot::Database)->setText(QStringLiteral("before.csv"));

        window->dropPaths({QString::fromStdString((start_->path() / "missing").string())});
        QCOMPARE(window->edit(TextSlot::Folder)->text(), QStringLiteral("before"));
        QCOMPARE(window->edit(TextSlot::Database)->text(), QStringLiteral("before.csv"));

        // A real drop event, as the desktop sends it, with a file and a folder together.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString((start_->path() / "titles.csv").string())),
                      QUrl::fromLocalFile(QString::fromStdString((start_->path() / "games").string()))});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        // A desktop delivers a drop only where the drag was accepted, so without this check the
        // drop sent by hand below could pass where a real one would never arrive.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // sendEvent returns after the window has handled the event, so the fields can be compared
        // without waiting.
        QApplication::sendEvent(window.get(), &drop);
        QCOMPARE(window->edit(TextSlot::Database)->text().toStdString(), (start_->path() / "titles.csv").string());
        QCOMPARE(window->edit(TextSlot::Folder)->text().toStdString(), (start_->path() / "games").string());
    }

    // Cancelling the folder browser leaves the field alone, while cancelling a file dialog empties
    // its field, as the next test checks.
    void cancellingTheFolderBrowserKeepsTheFolder()
    {
        auto window = openWindow();
        window->edit(TextSlot::Folder)->setText(QStringLiteral("/kept"));
        answers_.folder = std::nullopt;
        QTest::mouseClick(window->control(control::kFolderBrowse), Qt::LeftButton);
        QCOMPARE(window->edit(TextSlot::Folder)->text(), QStringLiteral("/kept"));
        answers_.folder = QStringLiteral("/chosen");
        QTest::mouseClick(window->control(control::kFolderBrowse), Qt::LeftButton);
        QCOMPARE(window->edit(TextSlot::Folder)->text(), QStringLiteral("/chosen"));
    }

    // Each row pairs a browse button with the field it fills, so a button wired to the wrong field
    // fails in its own row.
    void aFileDialogFillsOrEmptiesItsField_data()
    {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("slot");
        QTest::newRow("database") << control::kDatabaseBrowse << int(TextSlot::Database);
        QTest::newRow("file to add") << control::kAddFileBrowse << int(TextSlot::DatabaseToAdd);
        QTest::newRow("drive program") << control::kDriveProgramBrowse << int(TextSlot::VirtualDriveProgram);
    }

    void aFileDialogFillsOrEmptiesItsField()
    {
        QFETCH(int, button);
        QFETCH(int, slot);
        auto window = openWindow();
        answers_.file = QStringLiteral("/picked/file");
        QTest::mouseClick(window->control(button), Qt::LeftButton);
        QCOMPARE(window->edit(TextSlot(slot))->text(), QStringLiteral("/picked/file"));
        answers_.file.clear();  // cancelled
        // The field holds the picked path from the first click, so the empty text afterwards can
        // only come from the cancelled dialog.
        QTest::mouseClick(window->control(button), Qt::LeftButton);
        QCOMPARE(window->edit(TextSlot(slot))->text(), QString());
    }

    void addingAPresetWritesItAndMakesItCurrent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("named") << QStringLiteral("携帯機");
        // In a list holding AB before A, findItemWithPrefix answers AB for "A". The row checks
        // that the new preset itself becomes current and not the one whose name it begins.
        QTest::newRow("name another begins with") << QStringLiteral("A");
    }

    void addingAPresetWritesItAndMakesItCurrent()
    {
        QFETCH(QString, name);
        writePreset(start_->path(), "AB", "/ab", 1);
        auto window = openWindow();
        window->edit(TextSlot::Folder)->setText(QStringLiteral("/new/folder"));
        answers_.presetName = name;
        QTest::mouseClick(window->control(control::kPresetAdd), Qt::LeftButton);

        // toStdString() gives UTF-8, so the row with the Japanese name also checks that such a
        // name reaches the disk unchanged.
        const std::filesystem::path file = start_->path() / "preset" / (name.toStdString() + ".ini");
        QVERIFY(std::filesystem::exists(file));
        QCOMPARE(window->currentPresetName(), name.toStdString());
        // The new preset takes over what the window shows when it is added, not the values of a
        // blank preset.
        QCOMPARE(loadPreset(StartDirectory(start_->path()), name.toStdString()).folder, std::string("/new/folder"));
        auto* list = qobject_cast<QListWidget*>(window->control(control::kPresetList));
        QCOMPARE(list->currentItem()->text(), name);
        QCOMPARE(window->edit(TextSlot::Folder)->text(), QStringLiteral("/new/folder"));
    }

    // Each row is a name that would give no usable file, or one outside the preset folder, once
    // ".ini" is added to it.
    void aNameThatCannotBeAFileNameIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QString();
        QTest::newRow("blank") << QStringLiteral("  ");
        QTest::newRow("slash") << QStringLiteral("a/b");
        QTest::newRow("dot dot") << QStringLiteral("..");
        QTest::newRow("line break") << QStringLiteral("a\nb");
    }

    void aNameThatCannotBeAFileNameIsRefused()
    {
        QFETCH(QString, name);
        writeLanguage(start_->path(), "L");
        writePreset(start_->path(), "A", "/a", 1);
        writePreset(start_->path(), "B", "/b", 2);
        auto window = openWindow();
        window->edit(TextSlot::Folder)->setText(QStringLiteral("/typed"));
        answers_.presetName = name;
        QTest::mouseClick(window->control(control::kPresetAdd), Qt::LeftButton);

        // Comparing the whole list also shows that the message came exactly once.
        QCOMPARE(answers_.messages, QStringList{QStringLiteral("L MessageBox PRESET_NAME_INVALID")});
        // A default-made iterator is the end, so the distance is the number of entries in the
        // folder: A.ini and B.ini and nothing more.
        QCOMPARE(std::distance(std::filesystem::directory_iterator(start_->path() / "preset"), {}), 2);
        // The file an empty name would produce, as "" + ".ini" is ".ini".
        QVERIFY(!std::filesystem::exists(start_->path() / "preset" / ".ini"));
        // Nothing else changed: the same preset is current, shown and loaded, the typed text kept.
        QCOMPARE(window->currentPresetName(), std::string("A"));
        auto* list = qobject_cast<QListWidget*>(window->control(control::kPresetList));
        QCOMPARE(list->currentItem()->text(), QStringLiteral("A"));
        QCOMPARE(window->edit(TextSlot::Folder)->text(), QStringLiteral("/typed"));
    }

    void addingAfterDeletingEveryPresetWritesTheNewOne()
    {
        writePreset(start_->path(), "A", "/a", 1);
        auto window = openWindow();
        // The prepared answer is yes, so the only preset goes and the window is left without a
        // current one. Adding must work from that state too.
        QTest::mouseClick(window->control(control::kPresetDelete), Qt::LeftButton);
        auto* list = qobject_cast<QListWidget*>(window->control(control::kPresetList));
        QCOMPARE(list->count(), 0);

        window->edit(TextSlot::Folder)->setText(QStringLiteral("/kept"));
        answers_.presetName = QStringLiteral("Again");
        QTest::mouseClick(window->control(control::kPresetAdd), Qt::LeftButton);
        QCOMPARE(loadPreset(StartDirectory(start_->path()), "Again").folder, std::string("/kept"));
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->currentItem()->text(), QStringLiteral("Again"));
        QCOMPARE(window->currentPresetName(), std::string("Again"));
        window->close();

        // The next start shows and loads it.
        auto next = openWindow();
        QCOMPARE(next->currentPresetName(), std::string("Again"));
        QCOMPARE(next->edit(TextSlot::Folder)->text(), QStringLiteral("/kept"));
    }

    // A saved name that only begins another preset's name selects that preset, and loads it too.
    void thePresetShownIsThePresetLoaded()
    {
        writePreset(start_->path(), "GBA2", "/gba2", 1);
        writePreset(start_->path(), "NGC", "/ngc", 0);
        SettingsValues saved;
        // With the presets GBA2 and NGC, findItemWithPrefix gives position 0 for "GBA". The list,
        // the current name and the fields must then all follow GBA2 and not the saved text.
        saved.currentPreset = "GBA";
        QVERIFY(saveSettings(StartDirectory(start_->path()), saved));
        auto window = openWindow();
        auto* list = qobject_cast<QListWidget*>(window->control(control::kPresetList));
        QCOMPARE(list->currentItem()->text(), QStringLiteral("GBA2"));
        QCOMPARE(window->currentPresetName(), std::string("GBA2"));
        QCOMPARE(window->edit(TextSlot::Folder)->text(), QStringLiteral("/gba2"));
        window->close();
        // Closing saves the current preset. Had the window kept the saved name "GBA", this would
        // have written a preset that nobody made.
        QVERIFY(!std::filesystem::exists(start_->path() / "preset" / "GBA.ini"));
    }

    void cancellingTheNewPresetDialogChangesNothing()
    {
        writePreset(start_->path(), "A", "/a", 1);
        auto window = openWindow();
        // Counted after the window has opened, so that whatever opening writes is not mistaken for
        // the work of the cancelled dialog.
        const auto before = std::distance(std::filesystem::directory_iterator(start_->path() / "preset"), {});
        answers_.presetName = std::nullopt;
        QTest::mouseClick(window->control(control::kPresetAdd), Qt::LeftButton);
        QCOMPARE(std::distance(std::filesystem::directory_iterator(start_->path() / "preset"), {}), before);
        QCOMPARE(window->currentPresetName(), std::string("A"));
    }

    void theNewPresetDialogSpeaksTheWindowsLanguage()
    {
        writeLanguage(start_->path(), "L");
        auto window = openWindow();
        // No language has been saved, so the window falls back on the one language file there is.
        QCOMPARE(window->currentLanguageName(), std::string("L"));
        QTest::mouseClick(window->control(control::kPresetAdd), Qt::LeftButton);
        QCOMPARE(answers_.presetDialogTexts,
                 QStringList({QStringLiteral("L NewPreset PROMPT"), QStringLiteral("L NewPreset OK"),
                              QStringLiteral("L NewPreset CANCEL")}));
    }

    // The first click is answered with no and must leave the file; the second, answered with yes,
    // removes it and brings up A with its values loaded.
    void deletingAPresetAsksAndLoadsTheFirstLeft()
    {
        writeLanguage(start_->path(), "L");
        writePreset(start_->path(), "A", "/a", 1);
        writePreset(start_->path(), "B", "/b", 2);
        auto window = openWindow();
        auto* list = qobject_cast<QListWidget*>(window->control(control::kPresetList));
        list->setCurrentRow(1);
        QCOMPARE(window->currentPresetName(), std::string("B"));

        answers_.yes = false;
        QTest::mouseClick(window->control(control::kPresetDelete), Qt::LeftButton);
        // The question is the first text, the preset's name and the second text joined without
        // spaces, here "...DELETE_1" + "B" + "L MessageBox...". value(0) gives an empty text when
        // nothing was asked, so the comparison fails cleanly instead of reading past the list.
        QCOMPARE(answers_.questions.value(0),
                 QStringLiteral("L MessageBox PRESET_DELETE_1BL MessageBox PRESET_DELETE_2"));
        QVERIFY(std::filesystem::exists(start_->path() / "preset" / "B.ini"));

        answers_.yes = true;
        QTest::mouseClick(window->control(control::kPresetDelete), Qt::LeftButton);
        QVERIFY(!std::filesystem::exists(start_->path() / "preset" / "B.ini"));
        QCOMPARE(list->count(), 1);
        QCOMPARE(window->currentPresetName(), std::string("A"));
        QCOMPARE(window->edit(TextSlot::Folder)->text(), QStringLiteral("/a"));
    }

    void switchingPresetsKeepsTheChangeInTheOneLeft()
    {
        writePreset(start_->path(), "A", "/a", 1);
        writePreset(start_->path(), "B", "/b", 2);
        auto window = openWindow();
        QCOMPARE(window->currentPresetName(), std::string("A"));
        window->edit(TextSlot::Folder)->setText(QStringLiteral("/a/changed"));
        window->check(CheckSlot::WriteBatchFile)->setChecked(true);

        auto* list = qobject_cast<QListWidget*>(window->control(control::kPresetList));
        // Changing the row must first store the fields under A and then load B. The other way
        // round would write B's values into A's file.
        list->setCurrentRow(1);
        const PresetValues a = loadPreset(StartDirectory(start_->path()), "A");
        QCOMPARE(a.folder, std::string("/a/changed"));
        QCOMPARE(a.checks[size_t(CheckSlot::WriteBatchFile)], std::optional<int>(1));
        QCOMPARE(window->edit(TextSlot::Folder)->text(), QStringLiteral("/b"));
        QCOMPARE(window->edit(TextSlot::NameTemplate)->text(), QStringLiteral("%n [B]"));
        // B was written with machine 2 and A with machine 1, so a combo left as it was shows up
        // here.
        QCOMPARE(qobject_cast<QComboBox*>(window->control(control::kMachineCombo))->currentIndex(), 2);

        // Going back reads A from its file again, so the change must have survived on disk and not
        // just in the window.
        list->setCurrentRow(0);
        QCOMPARE(window->edit(TextSlot::Folder)->text(), QStringLiteral("/a/changed"));
        QVERIFY(window->check(CheckSlot::WriteBatchFile)->isChecked());
        QCOMPARE(qobject_cast<QComboBox*>(window->control(control::kMachineCombo))->currentIndex(), 1);
    }

    void aLanguageSwitchRelabelsEveryControlAndKeepsTextsItLacks()
    {
        writeLanguage(start_->path(), "A");
        // B lacks two texts. After the switch those two controls must keep what language A gave
        // them and not turn blank.
        writeLanguage(start_->path(), "B", {"Button/0", "GroupBox/2"});
        auto window = openWindow();
        QCOMPARE(window->currentLanguageName(), std::string("A"));
        QCOMPARE(controlText(window->control(control::kStartRename)), QStringLiteral("A Button 0"));

        auto* languages = qobject_cast<QComboBox*>(window->control(control::kLanguageCombo));
        languages->setCurrentIndex(1);
        QCOMPARE(window->currentLanguageName(), std::string("B"));
        // A failed QCOMPARE returns from the lambda and not from the test, so each remaining
        // control is still compared and one run reports every wrong label.
        const auto expect = [&](int id, const QString& text) { QCOMPARE(controlText(window->control(id)), text); };
        for (size_t i = 0; i < control::kButtons.size(); ++i) {
            // Button 0 is one of the keys left out of B, so it still reads "A Button 0" while
            // button 1 reads "B Button 1".
            expect(control::kButtons[i], QStringLiteral("%1 Button %2").arg(i == 0 ? "A" : "B").arg(i));
        }
        for (int id : control::kBrowseButtons) expect(id, QStringLiteral("B Button REF"));
        for (size_t i = 0; i < control::kChecks.size(); ++i)
            expect(control::kChecks[i], QStringLiteral("B CheckBox %1").arg(i));
        for (size_t i = 0; i < control::kEditLabels.size(); ++i) {
            expect(control::kEditLabels[i], QStringLiteral("B EditBox %1").arg(i));
        }
        for (size_t i = 0; i < control::kGroups.size(); ++i) {
            // GroupBox/2 is the other missing key, so position 2 keeps its text from A.
            expect(control::kGroups[i], QStringLiteral("%1 GroupBox %2").arg(i == 2 ? "A" : "B").arg(i));
        }
        expect(control::kStatusLine, QStringLiteral("B State WAIT"));
        QVERIFY(window->edit(TextSlot::Folder)->toolTip().contains(QStringLiteral("B ToolTips 2000")));
    }

    void aStartFolderWithoutPresetsGetsOneSoThatChoicesAreKept()
    {
        // Nothing has been written to the start folder, so there is no preset folder at all, which
        // the window treats differently from one that exists but is empty.
        auto window = openWindow();
        QVERIFY(std::filesystem::exists(start_->path() / "preset" / "Default.ini"));
        QCOMPARE(window->currentPresetName(), std::string("Default"));
        QCOMPARE(window->edit(TextSlot::NameTemplate)->text(), QStringLiteral("%n"));
        // An empty preset folder is the user's choice and stays empty.
        std::filesystem::remove(start_->path() / "preset" / "Default.ini");
        auto second = openWindow();
        QCOMPARE(qobject_cast<QListWidget*>(second->control(control::kPresetList))->count(), 0);
        // Closing with no current preset still has to save the settings, but must not write a
        // preset file, as the two checks below confirm.
        second->close();
        QVERIFY(std::filesystem::is_empty(start_->path() / "preset"));
        QVERIFY(std::filesystem::exists(start_->path() / "Setting.ini"));
    }

    // The toolkit's own Yes, No and OK of a box the window shows speak the window's language.
    void messageBoxButtonsSpeakTheWindowsLanguage()
    {
        writeLanguage(start_->path(), "L");
        auto window = openWindow();
        // Neither this box nor the plain QMessageBox below is handed the window or its texts. The
        // words reach them through the application as a whole, and they must go again together
        // with the window.
        const std::unique_ptr<QMessageBox> question = makeQuestionBox(nullptr, QStringLiteral("?"));
        QCOMPARE(question->button(QMessageBox::Yes)->text(), QStringLiteral("L StandardButton YES"));
        QCOMPARE(question->button(QMessageBox::No)->text(), QStringLiteral("L StandardButton NO"));
        QMessageBox message(QMessageBox::Information, QStringLiteral("Barrowquint"), QStringLiteral("!"),
                            QMessageBox::Ok);
        QCOMPARE(message.button(QMessageBox::Ok)->text(), QStringLiteral("L StandardButton OK"));
        window.reset();
        // Without the window the toolkit's own words come back.
        QCOMPARE(makeQuestionBox(nullptr, QStringLiteral("?"))->button(QMessageBox::Yes)->text(),
                 QStringLiteral("&Yes"));
    }

    // In a list or a combo, Enter picks an entry; it never starts a run over the whole folder.
    void enterInAListOrComboDoesNotRename_data()
    {
        QTest::addColumn<int>("id");
        QTest::newRow("language") << control::kLanguageCombo;
        QTest::newRow("machine") << control::kMachineCombo;
        QTest::newRow("drive") << control::kDriveCombo;
        QTest::newRow("presets") << control::kPresetList;
    }

    void enterInAListOrComboDoesNotRename()
    {
        QFETCH(int, id);
        writePreset(start_->path(), "A", "/a", 1);
        auto window = openWindow();
        window->activateWindow();
        QWidget* list = window->control(id);
        list->setFocus();
        QWidget* focused = window->focusWidget();  // an editable combo's own field
        // An editable combo passes the focus on to the line edit inside it, so the focused widget
        // may be a child of the control. The check makes sure that the keys go where a user's
        // would.
        QVERIFY(focused == list || list->isAncestorOf(focused));
        QTest::keyClick(focused, Qt::Key_Return);
        // Return and the Enter of the number pad are separate key codes in Qt, so both are tried.
        QTest::keyClick(focused, Qt::Key_Enter, Qt::KeypadModifier);
        // Lets a queued start run before the count is read; otherwise a zero would prove little.
        QCoreApplication::processEvents();
        QCOMPARE(held.starts.load(), 0);
        // Enter must not close the dialog either.
        QVERIFY(window->isVisible());

        // Enter in a field still renames.
        window->edit(TextSlot::Folder)->setFocus();
        // Shows that the same window does start a job on Enter, so the zero above is the doing of
        // the list or combo and not of a window that never starts anything.
        QTest::keyClick(window->edit(TextSlot::Folder), Qt::Key_Return);
        QTRY_COMPARE(held.starts.load(), 1);
        finishHeld(*window);
    }

    void importDatAsksForFilesAndStartsTheImportWithThem()
    {
        auto window = openWindow();
        // An empty list is what a cancelled file dialog gives.
        answers_.datFiles = {};
        QTest::mouseClick(window->control(control::kImportDat), Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(held.starts.load(), 0);  // cancelled: nothing starts

        answers_.datFiles = {QStringLiteral("/dats/a.dat"), QStringLiteral("/dats/ゲーム.xml")};
        window->check(CheckSlot::AddOverwritesSameId)->setChecked(true);
        QTest::mouseClick(window->control(control::kImportDat), Qt::LeftButton);
        QTRY_VERIFY(held.running);
        // The paths arrive as UTF-8, in the order they were picked.
        QCOMPARE(held.seen.datFiles, (std::vector<std::string>{"/dats/a.dat", "/dats/ゲーム.xml"}));
        QVERIFY(held.seen.checked(CheckSlot::AddOverwritesSameId));
        // Waited for, because the controls are disabled at the job's request and that may reach
        // the button after running is set.
        QTRY_VERIFY(!window->control(control::kImportDat)->isEnabled());
        finishHeld(*window);
    }

    // The playlist box lives in the preset beside the twelve; a preset from before it has it off.
    void thePlaylistBoxIsKeptInThePresetAndReachesTheJob()
    {
        writePreset(start_->path(), "A", "/a", 1);
        writePreset(start_->path(), "B", "/b", 2);
        QVERIFY(!loadPreset(StartDirectory(start_->path()), "B").playlists);  // as from before the box
        auto window = openWindow();
        auto* box = qobject_cast<QCheckBox*>(window->control(control::kPlaylists));
        QVERIFY(!box->isChecked());
        // The box is changed in the window alone. The start that follows has to carry it both into
        // the job's settings and into A's file.
        box->setChecked(true);
        startHeld(*window);
        QVERIFY(held.seen.writePlaylists);
        finishHeld(*window);
        QCOMPARE(loadPreset(StartDirectory(start_->path()), "A").playlists, std::optional<int>(1));

        auto* list = qobject_cast<QListWidget*>(window->control(control::kPresetList));
        list->setCurrentRow(1);  // B was written without the key
        QVERIFY(!box->isChecked());
        // Back on A the box must be read from the file again, since showing B has just cleared it.
        list->setCurrentRow(0);
        QVERIFY(box->isChecked());
    }

    // Enter goes to the button that has the focus and not to the rename command, so the file
    // dialog fills the field and the counter stays at zero.
    void enterOnAFocusedButtonPressesThatButton()
    {
        auto window = openWindow();
        window->activateWindow();
        answers_.file = QStringLiteral("/picked");
        window->control(control::kDatabaseBrowse)->setFocus();
        QTest::keyClick(window->control(control::kDatabaseBrowse), Qt::Key_Return);
        QCOMPARE(window->edit(TextSlot::Database)->text(), QStringLiteral("/picked"));
        QCOMPARE(held.starts.load(), 0);
    }

    // The window opens on the first field to fill, and Tab walks the controls as they are read:
    // presets, fields, options, commands, and round again (the end-to-end driver relies on it).
    void theWindowOpensOnTheFolderFieldAndTabFollowsTheReadingOrder()
    {
        auto window = openWindow();
        window->activateWindow();
        // QApplication::focusWidget() gives null while no window of the application is active, so
        // the checks below need the window to be truly active and not merely asked to be.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QCOMPARE(QApplication::focusWidget(), window->edit(TextSlot::Folder));
        using namespace control;
        // Abort is disabled while no job runs, so Tab passes it by.
        std::vector<int> order = {kFolderBrowse, kTemplateEdit, kDatabaseEdit, kDatabaseBrowse};
        order.insert(order.end(), {kAddFileEdit, kAddFileBrowse, kDriveProgramEdit, kDriveProgramBrowse});
        // Listed in the order Tab has to reach them and not by number: 1045 and 1046 come between
        // 1036 and 1037. A control added to the window needs its place in these lists.
        order.insert(order.end(), {1010, 1013, 1014, 1035, 1036, 1045, 1046, 1037, 1041, 1042, 1043, 1044, kPlaylists});
        order.insert(order.end(), {kStartRename, kAddDatabase, kImportDat, kGenerateList, kExit});
        order.insert(order.end(), {kMachineCombo, kLanguageCombo, kDriveCombo, kPreview, kUndo});
        // The walk starts on the folder field and ends there, which proves that the order closes
        // into a circle.
        order.insert(order.end(), {kPresetList, kPresetAdd, kPresetDelete, kFolderEdit});
        for (int id : order) {
            // Each key goes to whatever has the focus now, so one wrong step would shift the rest;
            // the check below stops at the first and names the expected id and the widget found.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focused = QApplication::focusWidget();
            QVERIFY2(focused == window->control(id) || window->control(id)->isAncestorOf(focused),
                     qPrintable(QStringLiteral("expected %1, focus on %2").arg(id).arg(focused->objectName())));
        }
    }

    void withoutSettingsTheFirstCsvOfTheStartFolderIsTheDatabase()
    {
        // A folder with a matching name that sorts before the files. startupDatabaseFile() passes
        // it over and takes a.csv, which is written after b.csv so that the order of creation does
        // not give the same answer.
        std::filesystem::create_directories(start_->path() / "0.csv");
        test::writeBytes(start_->path() / "b.csv", "");
        test::writeBytes(start_->path() / "a.csv", "");
        auto window = openWindow();
        QCOMPARE(window->edit(TextSlot::Database)->text().toStdString(), (start_->path() / "a.csv").string());
    }

    void theWindowRefusesToCloseWhileAJobRuns()
    {
        auto window = openWindow();
        startHeld(*window);
        QVERIFY(!window->control(control::kExit)->isEnabled());
        // The start wrote the settings; a refused close must not write them again.
        std::filesystem::remove(start_->path() / "Setting.ini");
        // Three ways to close a dialog: the window's own close, the Escape key and a direct
        // reject(). Each must be refused while the job is held.
        window->close();
        QTest::keyClick(window.get(), Qt::Key_Escape);
        window->reject();
        QVERIFY(window->isVisible());
        QVERIFY(!std::filesystem::exists(start_->path() / "Setting.ini"));
        finishHeld(*window);
        // With the job over the same call closes the window and saves, so the refusal ended with
        // the job.
        window->close();
        QVERIFY(!window->isVisible());
        QVERIFY(std::filesystem::exists(start_->path() / "Setting.ini"));
    }

    void statusAndProgressFollowTheJobAndAMessageHoldsIt()
    {
        // Written on the job's thread and read by the test and the message callback, hence atomic.
        std::atomic<bool> pastMessage{false};
        // Set before the click that starts the job. The captured flag is a local of this test, so
        // the job has to be finished before the test returns.
        held.whileRunning = [&pastMessage](JobHost& host) {
            host.setStatusText("counting");
            host.setProgress(JobHost::kProgressRange / 2);
            host.showMessage("halfway", MessageIcon::Information, {});
            // Reached when showMessage has returned, so it stays false for as long as the job is
            // held by the message.
            pastMessage = true;
        };
        bool heldWhileShown = false;
        // Runs inside the prompt. It finds pastMessage still false if the job really waits for the
        // answer, and heldWhileShown starts as false, so a message never shown fails the test as
        // well.
        answers_.onMessage = [&] { heldWhileShown = !pastMessage; };
        auto window = openWindow();
        QTest::mouseClick(window->control(control::kStartRename), Qt::LeftButton);
        QTRY_VERIFY(pastMessage);
        QCOMPARE(answers_.messages, QStringList{QStringLiteral("halfway")});
        QVERIFY(heldWhileShown);
        // Compared without waiting: the job sent the status and the progress before the message,
        // so they must have been applied by the time the message was answered.
        QCOMPARE(qobject_cast<QLabel*>(window->control(control::kStatusLine))->text(), QStringLiteral("counting"));
        QCOMPARE(qobject_cast<QProgressBar*>(window->control(control::kProgressBar))->value(),
                 JobHost::kProgressRange / 2);
        finishHeld(*window);
    }

    void aRenameThroughTheControlsRenamesTheFiles()
    {
        const std::filesystem::path games = writeGbaFolder();
        // The real jobs run here, so held plays no part and the end is awaited through jobFinished
        // alone.
        auto window = openWindow(DialogJobs::real());

        QTest::keyClicks(window->edit(TextSlot::Folder), QString::fromStdString(games.string()));
        // A window without presets starts with "%n" in this field. Typing without clearing it
        // first would give "%n%n".
        window->edit(TextSlot::NameTemplate)->clear();
        QTest::keyClicks(window->edit(TextSlot::NameTemplate), QStringLiteral("%n"));
        auto* machines = qobject_cast<QComboBox*>(window->control(control::kMachineCombo));
        // findText gives -1 when the entry is missing, which would leave the combo without a
        // choice.
        machines->setCurrentIndex(machines->findText(QStringLiteral("GBA")));
        QSignalSpy finished(window.get(), &MainDialog::jobFinished);
        QTest::mouseClick(window->control(control::kStartRename), Qt::LeftButton);
        QVERIFY(finished.wait(60000) || finished.count() > 0);

        // The code BQRE in a.gba leads to the row "Road Racer", "%n" becomes that title, and the
        // extension is kept. ZZZZ has no row, so b.gba stays as it is.
        QVERIFY(std::filesystem::exists(games / "Road Racer.gba"));
        QVERIFY(std::filesystem::exists(games / "b.gba"));
        QVERIFY(!std::filesystem::exists(games / "a.gba"));
        // The results window tells what the run did; no message box on top of it.
        QVERIFY(answers_.messages.isEmpty());
        QCOMPARE(answers_.results.size(), 1);
        QVERIFY(std::filesystem::exists(start_->path() / "log.txt"));
        QVERIFY(window->control(control::kStartRename)->isEnabled());
    }

    void whatTheWindowSavesOnClosingComesBackAtTheNextStart()
    {
        writePreset(start_->path(), "A", "/a", 1);
        writePreset(start_->path(), "B", "/b", 2);
        {
            auto window = openWindow();
            qobject_cast<QListWidget*>(window->control(control::kPresetList))->setCurrentRow(1);
            // Indexed by slot number, so the texts must stand in the order of TextSlot, and a new
            // slot needs a text here.
            const QStringList texts = {QStringLiteral("/ゲーム/gba"), QStringLiteral("%n (%i)"),
                                       QStringLiteral("/db/タイトル.csv"), QStringLiteral("/db/add.csv"),
                                       QStringLiteral("/usr/bin/mounter")};
            for (size_t slot = 0; slot < kTextSlotCount; ++slot)
                window->edit(TextSlot(slot))->setText(texts[int(slot)]);
            // Slots 0, 2, 3 and 5 are switched on, 1 and 4 off, and so on. A run of three does not
            // match the alternating boxes writePreset() gives B, so values left over from the old
            // file are noticed.
            for (size_t slot = 0; slot < kCheckSlotCount; ++slot)
                window->check(CheckSlot(slot))->setChecked(slot % 3 != 1);
            // Differs from the 2 that B was written with, so the final check cannot pass on the
            // old value.
            qobject_cast<QComboBox*>(window->control(control::kMachineCombo))->setCurrentIndex(14);
            window->close();
        }
        auto window = openWindow();
        QCOMPARE(window->currentPresetName(), std::string("B"));
        QCOMPARE(window->edit(TextSlot::Folder)->text(), QStringLiteral("/ゲーム/gba"));
        QCOMPARE(window->edit(TextSlot::NameTemplate)->text(), QStringLiteral("%n (%i)"));
        // The database named no file, so the start folder's first *.csv (there is none) replaced it.
        QCOMPARE(window->edit(TextSlot::Database)->text(), QString());
        // The test creates neither this file nor the program below. Unlike the database, these two
        // come back as they were saved, without a check that they exist.
        QCOMPARE(window->edit(TextSlot::DatabaseToAdd)->text(), QStringLiteral("/db/add.csv"));
        QCOMPARE(window->edit(TextSlot::VirtualDriveProgram)->text(), QStringLiteral("/usr/bin/mounter"));
        for (size_t slot = 0; slot < kCheckSlotCount; ++slot)
            QCOMPARE(window->check(CheckSlot(slot))->isChecked(), slot % 3 != 1);
        QCOMPARE(qobject_cast<QComboBox*>(window->control(control::kMachineCombo))->currentIndex(), 14);
        // No drive was chosen or saved, so the combo shows its own default.
        QCOMPARE(qobject_cast<QComboBox*>(window->control(control::kDriveCombo))->currentText(),
                 QStringLiteral("Built-in"));
    }

    void theWindowOpensWhereItWasClosed()
    {
        QPoint place;
        QSize size;
        {
            auto window = openWindow();
            window->move(window->pos() + QPoint(37, 23));
            // Taller only: the offscreen screen is 800 x 600, narrower than the window already is.
            window->resize(window->size() + QSize(0, 25));
            // The window system may apply a move late, so the place is read once the event loop
            // has had time to report it.
            QTRY_VERIFY(window->pos() != QPoint());
            place = window->pos();
            size = window->size();
            window->close();
        }
        // Checked on its own, so a place that was not saved, or that parseWindowPlace() turned
        // down, is told apart from one that was saved but not used.
        QVERIFY(loadSettings(StartDirectory(start_->path())).window.has_value());
        auto window = openWindow();
        QCOMPARE(window->pos(), place);
        QCOMPARE(window->size(), size);

        // A size smaller than the texts need is not taken.
        SettingsValues saved = loadSettings(StartDirectory(start_->path()));
        // 10 by 10 is positive and within the limit, so loadSettings() accepts it. It is therefore
        // the window that has to refuse the size and stay at least as large as its minimum hint.
        saved.window->width = 10;
        saved.window->height = 10;
        QVERIFY(saveSettings(StartDirectory(start_->path()), saved));
        auto small = openWindow();
        QVERIFY(small->width() >= small->minimumSizeHint().width());
        QVERIFY(small->height() >= small->minimumSizeHint().height());
    }

    void theNewPresetDialogGivesTheTypedNameOnlyOnOk()
    {
        // Stands in for the window's language lookup. The dialog merely needs some text for each
        // section and key, so the two are joined.
        const auto texts = [](const char* section, const char* key) { return QString::fromLatin1(section) + key; };
        NewPresetDialog ok(texts);
        ok.show();
        // The dialog's controls carry their number as object name, which is how the field is found
        // from outside.
        auto* field = ok.findChild<QLineEdit*>(QString::number(NewPresetDialog::kNameEdit));
        QVERIFY(field);
        QTest::keyClicks(field, QStringLiteral("my preset"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(ok.result(), int(QDialog::Accepted));
        QCOMPARE(ok.enteredName(), QStringLiteral("my preset"));

        NewPresetDialog cancelled(texts);
        cancelled.show();
        // The text is typed before the cancel, so the empty name below shows that enteredName()
        // depends on OK and not just on an empty field.
        QTest::keyClicks(cancelled.findChild<QLineEdit*>(QString::number(NewPresetDialog::kNameEdit)),
                         QStringLiteral("x"));
        QTest::keyClick(&cancelled, Qt::Key_Escape);
        QCOMPARE(cancelled.result(), int(QDialog::Rejected));
        QCOMPARE(cancelled.enteredName(), QString());
    }
};

}  // namespace bq

// Defines main() with the QApplication that widgets need and runs every test on it. The generated
// moc file is included after it because a class with Q_OBJECT declared in a .cpp file has its
// meta-object code compiled along with that file.
QTEST_MAIN(bq::MainDialogTest)
#include "main_dialog_test.moc"
