// The results window after a preview, a rename and an undo, on the real window with the real
// jobs over generated images; its modal boxes are answered in advance.

#include "app/control_ids.h"
#include "app/main_dialog.h"
#include "app/results_table_model.h"
#include "app/results_window.h"
#include "support/file_bytes.h"
#include "support/rom_builder.h"
#include "support/temp_folder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTest>

#include <map>

namespace bq {
namespace {

using test::TempFolder;

// What one results window showed when it came up.
struct ShownResults {
    QString heading;
    QString counts;
    // Filled from allRows(), so the headers are read whether or not a filter hides every row.
    QStringList headers;
    QStringList rows;  // folder|old name|new name|outcome, in the order shown
    QString failuresOnly;
    QString renameNow;  // empty when the window has no such button
};

// Reads the model that the table shows, after filter and sort, while allRows() keeps the run's
// order. Cells are joined by bars, so an empty new name leaves two bars together, as in ".|d||not
// in db".
QStringList shownRows(const ResultsWindow& window)
{
    const QAbstractItemModel& model = *window.shownRows();
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model.columnCount(); ++column)
            cells << model.index(row, column).data().toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

// Copies every text by value, so the tests can compare it after the prompt has returned and the
// window is gone.
ShownResults shownBy(const ResultsWindow& window)
{
    // The values follow the order of the fields. Headers and rows have the same type, so swapping
    // those two fields would still compile and fill the wrong one. The headers start empty and are
    // added below.
    ShownResults shown{window.heading()->text(),
                       window.counts()->text(),
                       {},
                       shownRows(window),
                       window.failuresOnly()->text(),
                       window.renameNow() ? window.renameNow()->text() : QString()};
    for (int column = 0; column < window.allRows().columnCount(); ++column)
        shown.headers << window.allRows().headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    return shown;
}

// Both the script for the boxes and the record of what they showed: the tests set the answers
// before a click and read the lists after it.
struct Answers {
    bool yes = true;
    bool renameNow = false;  // pressed on the next preview's window
    QStringList questions;
    QStringList messages;
    std::vector<ShownResults> results;
    // Runs inside the message prompt, so it sees the main window as it is while the box would be
    // open. May be left empty.
    std::function<void()> onMessage;
};

// The lambdas keep a reference to the answers, so these must outlive every window given the
// prompts; changes made after the window opens still take effect.
DialogPrompts promptsFor(Answers& answers)
{
    DialogPrompts prompts;
    // The three prompts that ask for a value return an empty one; the tests fill the edits
    // directly instead.
    prompts.chooseFolder = [](QWidget*, const QString&) { return std::optional<QString>(); };
    prompts.chooseFile = [](QWidget*) { return QString(); };
    prompts.askPresetName = [](QWidget*, const DialogPrompts::TextOf&) { return std::optional<QString>(); };
    // The question is recorded whatever the answer, so a refused undo can still be checked for its
    // wording.
    prompts.confirm = [&answers](QWidget*, const QString& question) {
        answers.questions << question;
        return answers.yes;
    };
    prompts.showMessage = [&answers](QWidget*, const QString& text, MessageIcon, const QString&) {
        answers.messages << text;
        if (answers.onMessage) answers.onMessage();
    };
    // The texts are copied before the click, so the record shows the window as it came up. The
    // result is true only when the click really ended the window with kRenameNow.
    prompts.showResults = [&answers](QWidget*, ResultsWindow& window) {
        answers.results.push_back(shownBy(window));
        if (!answers.renameNow || !window.renameNow()) return false;
        // Cleared before the click, so one setting accepts one preview; a later preview would be
        // closed unless the test sets it again.
        answers.renameNow = false;
        // A real click on the button rather than a plain true, so the button's own wiring is
        // tested too.
        QTest::mouseClick(window.renameNow(), Qt::LeftButton);
        return window.result() == ResultsWindow::kRenameNow;
    };
    return prompts;
}

// Every file and folder under the folder: its path inside, and its bytes ("/" for a folder).
std::map<std::string, std::string> snapshot(const std::filesystem::path& folder)
{
    // The map orders its keys, so two snapshots compare equal whatever order the directory
    // iterator gives.
    std::map<std::string, std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).string();
        // Folders get an entry of their own, so a renamed or vanished folder shows up even when it
        // is empty.
        entries[name] = entry.is_directory() ? std::string("/") : test::readBytes(entry.path());
    }
    return entries;
}

// Takes a copy, for tables from real jobs, where the tests don't rely on the order in which the
// images were found.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Sets the five fields the table tests need; any other field keeps its default.
ReportRecord record(std::string folder, std::string oldName, std::string newName, ReportOutcome outcome,
                    std::string reason)
{
    ReportRecord made;
    made.folder = std::move(folder);
    made.oldName = std::move(oldName);
    made.newName = std::move(newName);
    made.outcome = outcome;
    made.reason = std::move(reason);
    return made;
}

// Passed to the window in place of a translator: it returns the key itself, so expected texts such
// as COUNT_RENAMED don't depend on any language.
QString keyOnly(const char*, const char* key)
{
    return QString::fromLatin1(key);
}

}  // namespace

class ResultsWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempFolder> start_;
    // The open window's prompts refer to this very object, so init() assigns to it and its address
    // stays the same.
    Answers answers_;

    // Picks the language by its name in the combo, before the window is shown. A name that isn't
    // listed gives index -1, which leaves the combo with no selection.
    std::unique_ptr<MainDialog> openWindow(const char* language = "English")
    {
        auto window = std::make_unique<MainDialog>(StartDirectory(start_->path()), promptsFor(answers_));
        auto* languages = qobject_cast<QComboBox*>(window->control(control::kLanguageCombo));
        languages->setCurrentIndex(languages->findText(QString::fromLatin1(language)));
        window->show();
        return window;
    }

    QString path(const std::filesystem::path& file) const { return QString::fromStdString(file.string()); }

    // In start/games: a.gba ("Road Racer" in the database), b.gba (unknown) and more/c.gba
    // ("Sea Story"); the window set to rename them, subfolders searched.
    std::filesystem::path writeGames(MainDialog& window) const
    {
        const std::filesystem::path games = start_->path() / "games";
        // Creates games and more in one call.
        std::filesystem::create_directories(games / "more");
        // The three strings come back in the outcome text. For b.gba it reads "ZZZZ / ZZZZ01 /
        // UNKNOWN": the second string, the second joined to the third, then the first.
        test::writeBytes(games / "a.gba", test::gbaImage("ROAD", "BQRE", "01"));
        // No row of titles.csv starts with ZZZZ, which makes this the image that isn't in the
        // database.
        test::writeBytes(games / "b.gba", test::gbaImage("UNKNOWN", "ZZZZ", "01"));
        test::writeBytes(games / "more" / "c.gba", test::gbaImage("SEA", "BQSE", "01"));
        // The first column matches the second string given to gbaImage, and the second column is
        // the new name. The file lies beside games, not in it, so snapshots of games leave it out.
        test::writeBytes(start_->path() / "titles.csv", "BQRE,Road Racer,,,,,,GBA,,\r\nBQSE,Sea Story,,,,,,GBA,,\r\n");
        window.edit(TextSlot::Folder)->setText(path(games));
        window.edit(TextSlot::Database)->setText(path(start_->path() / "titles.csv"));
        // With this template the new name is the title alone: a.gba becomes Road Racer.gba.
        window.edit(TextSlot::NameTemplate)->setText(QStringLiteral("%n"));
        // Needed for more/c.gba to be found; the expected tables all count on three images.
        window.check(CheckSlot::SearchSubfolders)->setChecked(true);
        auto* machines = qobject_cast<QComboBox*>(window.control(control::kMachineCombo));
        machines->setCurrentIndex(machines->findText(QStringLiteral("GBA")));
        return games;
    }

    // Clicks the button and waits for as many job ends.
    static void clickAndWait(MainDialog& window, int button, int jobs = 1)
    {
        // The spy must exist before the click, or a job that ended during the click would be
        // missed.
        QSignalSpy finished(&window, &MainDialog::jobFinished);
        QTest::mouseClick(window.control(button), Qt::LeftButton);
        // Runs the event loop until both conditions hold. The count matters when one job leads to
        // another: after a preview alone no job may be running for a moment, though the rename is
        // still to come.
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() >= jobs && !window.jobRunning(), 60000);
    }

private slots:
    void init()
    {
        // Runs before every test and every data row. It also drops onMessage, which may refer to
        // local variables of the test before.
        answers_ = Answers();
        start_ = std::make_unique<TempFolder>();
    }

    void aPreviewShowsItsTableAndTheRenameStartsFromIt()
    {
        auto window = openWindow();
        const std::filesystem::path games = writeGames(*window);
        answers_.renameNow = true;
        // One click, two job ends: the preview, then the rename started from its results window.
        clickAndWait(*window, control::kPreview, 2);

        // No summary box before or after either table.
        QCOMPARE(answers_.messages, QStringList());
        QCOMPARE(answers_.results.size(), size_t(2));
        const ShownResults& preview = answers_.results[0];
        QCOMPARE(preview.heading, QStringLiteral("Preview: nothing has been renamed yet"));
        // A dot stands for the image folder itself, and the names are shown without their
        // extension.
        QCOMPARE(sorted(preview.rows),
                 QStringList({QStringLiteral(".|a|Road Racer|Would be renamed"),
                              QStringLiteral(".|b||Not in the database (ZZZZ / ZZZZ01 / UNKNOWN)"),
                              QStringLiteral("more|c|Sea Story|Would be renamed")}));
        // The counts add up to the three images: 2 + 0 + 1 + 0 + 0.
        QCOMPARE(preview.counts,
                 QStringLiteral("Would rename 2 · Unchanged 0 · Not in database 1 · No identifier 0 · Failed 0"));

        const ShownResults& rename = answers_.results[1];
        QCOMPARE(rename.heading, QStringLiteral("Rename results"));
        QCOMPARE(rename.renameNow, QString());
        QCOMPARE(sorted(rename.rows), QStringList({QStringLiteral(".|a|Road Racer|Renamed"),
                                                   QStringLiteral(".|b||Not in the database (ZZZZ / ZZZZ01 / UNKNOWN)"),
                                                   QStringLiteral("more|c|Sea Story|Renamed")}));
        QCOMPARE(rename.counts,
                 QStringLiteral("Renamed 2 · Unchanged 0 · Not in database 1 · No identifier 0 · Failed 0"));
        // The table is only what the run reported; these checks look at the disk. The extension is
        // kept, and the unknown image keeps its name.
        QVERIFY(std::filesystem::exists(games / "Road Racer.gba"));
        QVERIFY(std::filesystem::exists(games / "more" / "Sea Story.gba"));
        QVERIFY(std::filesystem::exists(games / "b.gba"));
        QVERIFY(window->control(control::kStartRename)->isEnabled());
    }

    void aPreviewClosedMovesNothing()
    {
        auto window = openWindow();
        const std::filesystem::path games = writeGames(*window);
        // Taken after the images are written and before the click, so any difference comes from
        // the preview.
        const auto before = snapshot(games);
        // renameNow is still false, so the prompt returns false and just one job ends.
        clickAndWait(*window, control::kPreview);
        QCOMPARE(answers_.results.size(), size_t(1));
        QCOMPARE(answers_.results[0].rows.size(), 3);
        QVERIFY(snapshot(games) == before);
        // A preview writes no log.txt in the start folder.
        QVERIFY(!std::filesystem::exists(start_->path() / "log.txt"));
    }

    void theTableCountsFiltersAndSortsEveryOutcome()
    {
        RunRecords records;
        // Folders are shown relative to this one: /games becomes a dot, /games/sub becomes sub,
        // and /elsewhere, which lies outside, keeps its full path.
        records.imageFolder = "/games";
        // One record for each outcome under test, each with its own reason, because the last
        // column shows the reason. No file is touched, so the paths needn't exist.
        const std::vector<ReportRecord> sets = {
            record("/games", "b", "Beta", ReportOutcome::Renamed, "renamed"),
            record("/games/sub", "Alpha", "Alpha", ReportOutcome::Unchanged, "already"),
            record("/games", "d", "", ReportOutcome::NotInDatabase, "not in db"),
            record("/games", "c", "", ReportOutcome::NoId, "no id"),
            record("/games/sub", "e", "Epsilon", ReportOutcome::NotMoved, "name taken"),
            record("/elsewhere", "f", "", ReportOutcome::NotProcessed, "not processed"),
        };
        for (const ReportRecord& set : sets) records.sets.add(set);
        // A renamed folder counts with the sets, which makes COUNT_RENAMED 2: b and sub. Its names
        // are shown with a slash at the end.
        records.folders.push_back(record("/games", "sub", "Beta", ReportOutcome::Renamed, "renamed"));
        ResultsWindow window(ResultsKind::Rename, records, {QStringLiteral("log not written")}, &keyOnly);

        // Seven records in all: 2 + 1 + 1 + 1 + 1 + 1. The last entry appears because one record
        // wasn't processed; the three-image runs above, with none such, don't show it.
        QCOMPARE(window.counts()->text(),
                 QStringLiteral("COUNT_RENAMED 2 · COUNT_UNCHANGED 1 · COUNT_NOT_IN_DATABASE 1 · "
                                "COUNT_NO_ID 1 · COUNT_FAILED 1 · COUNT_NOT_PROCESSED 1"));
        QCOMPARE(window.heading()->text(), QStringLiteral("TITLE_RENAME"));
        QVERIFY(!window.renameNow());
        // Asks isHidden() because this window is never shown: isVisible() would be false for every
        // child, whatever its own state.
        QVERIFY(!window.problems()->isHidden());
        QCOMPARE(window.problems()->text(), QStringLiteral("log not written"));
        // The run's order first, folders last, each folder relative to the image folder.
        QCOMPARE(shownRows(window),
                 QStringList({QStringLiteral(".|b|Beta|renamed"), QStringLiteral("sub|Alpha|Alpha|already"),
                              QStringLiteral(".|d||not in db"), QStringLiteral(".|c||no id"),
                              QStringLiteral("sub|e|Epsilon|name taken"), QStringLiteral("/elsewhere|f||not processed"),
                              QStringLiteral(".|sub/|Beta/|renamed")}));

        // The filter drops the renamed and the unchanged, the folder included. What stays counts
        // as a failure here: not in the database, no identifier, not moved and not processed.
        window.failuresOnly()->setChecked(true);
        QCOMPARE(shownRows(window), QStringList({QStringLiteral(".|d||not in db"), QStringLiteral(".|c||no id"),
                                                 QStringLiteral("sub|e|Epsilon|name taken"),
                                                 QStringLiteral("/elsewhere|f||not processed")}));
        window.failuresOnly()->setChecked(false);
        QCOMPARE(shownRows(window).size(), 7);

        // Every column sorts, both ways, through the header as the user clicks it.
        for (int column = 0; column < ResultsTableModel::ColumnCount; ++column) {
            for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                window.table()->sortByColumn(column, order);
                QStringList cells;
                for (const QString& row : shownRows(window)) cells << row.section(QLatin1Char('|'), column, column);
                // Starts from the cells as shown and sorts them stably, so a correct order passes
                // unchanged. Cells that compare equal, such as the repeated dots, keep their
                // places and can't fail the test.
                QStringList expected = cells;
                std::stable_sort(expected.begin(), expected.end(), [order](const QString& a, const QString& b) {
                    const int compared = QString::localeAwareCompare(a.toLower(), b.toLower());
                    return order == Qt::AscendingOrder ? compared < 0 : compared > 0;
                });
                QCOMPARE(cells, expected);
            }
        }
        // Old names in falling order begin with sub, then f, e, d, c, b, Alpha. So the folder row
        // takes part in the sort and isn't held at the end.
        window.table()->sortByColumn(ResultsTableModel::OldName, Qt::DescendingOrder);
        QCOMPARE(shownRows(window).value(0), QStringLiteral(".|sub/|Beta/|renamed"));

        // A row is marked by what became of it: the done, the left alone and the failed differ.
        const auto mark = [&](int row, int role) {
            return window.allRows().index(row, ResultsTableModel::Outcome).data(role);
        };
        QVERIFY(mark(0, Qt::BackgroundRole).isValid());
        // An unchanged row has no background of its own.
        QVERIFY(!mark(1, Qt::BackgroundRole).isValid());
        QVERIFY(mark(0, Qt::BackgroundRole) != mark(4, Qt::BackgroundRole));
        QVERIFY(mark(2, Qt::BackgroundRole) != mark(4, Qt::BackgroundRole));
        // Both rows pass the failures filter, yet a set that was never processed must look
        // different from one that couldn't be moved.
        QVERIFY(mark(5, Qt::BackgroundRole) != mark(4, Qt::BackgroundRole));
        QVERIFY(!mark(0, Qt::DecorationRole).value<QIcon>().isNull());
        QVERIFY(!mark(4, Qt::DecorationRole).value<QIcon>().isNull());
    }

    void theTextsComeFromTheChosenLanguage_data()
    {
        QTest::addColumn<QString>("language");
        // The test reads this list by position: 0 is the heading, 1 to 4 the headers, 5 the
        // filter, 6 the button and 7 the outcome. Every language needs all eight in this order.
        QTest::addColumn<QStringList>("texts");  // heading, headers, filter, button, the outcome of a.gba
        QTest::newRow("Japanese") << QStringLiteral("Japanese")
                                  << QStringList{QStringLiteral("プレビュー：まだ何もリネームしていません"),
                                                 QStringLiteral("フォルダ"),
                                                 QStringLiteral("元の名前"),
                                                 QStringLiteral("新しい名前"),
                                                 QStringLiteral("結果"),
                                                 QStringLiteral("失敗のみ表示"),
                                                 QStringLiteral("今すぐリネーム"),
                                                 QStringLiteral("リネームされます")};
        QTest::newRow("English") << QStringLiteral("English")
                                 << QStringList{QStringLiteral("Preview: nothing has been renamed yet"),
                                                QStringLiteral("Folder"),
                                                QStringLiteral("Old name"),
                                                QStringLiteral("New name"),
                                                QStringLiteral("Outcome"),
                                                QStringLiteral("Failures only"),
                                                QStringLiteral("Rename now"),
                                                QStringLiteral("Would be renamed")};
    }

    void theTextsComeFromTheChosenLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, texts);
        // The temporary byte array lives until the call returns, so the pointer stays valid for as
        // long as openWindow() uses it.
        auto window = openWindow(language.toLatin1().constData());
        writeGames(*window);
        clickAndWait(*window, control::kPreview);
        QCOMPARE(answers_.results.size(), size_t(1));
        const ShownResults& shown = answers_.results[0];
        QCOMPARE(shown.heading, texts[0]);
        QCOMPARE(shown.headers, texts.mid(1, 4));
        QCOMPARE(shown.failuresOnly, texts[5]);
        QCOMPARE(shown.renameNow, texts[6]);
        QVERIFY(shown.rows.contains(QStringLiteral(".|a|Road Racer|") + texts[7]));
        // Each count's word is the language's: none is left in English in Japanese.
        for (const QString& part : shown.counts.split(QStringLiteral(" · "))) {
            // Drops the last word, which is the number: "Would rename 2" leaves "Would rename".
            const QString word = part.section(QLatin1Char(' '), 0, -2);
            QVERIFY2(!word.isEmpty(), qPrintable(shown.counts));
            // Three Latin letters in a row count as an English word, so a short abbreviation of
            // two letters may stay in the Japanese text.
            if (language == QStringLiteral("Japanese"))
                QVERIFY2(!word.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3}"))), qPrintable(word));
        }
    }

    void aProblemBeforeTheWorkIsOneBoxShownWhileTheControlsAreDisabled_data()
    {
        QTest::addColumn<QString>("missing");
        // The slot travels as a plain int, a type QTest's columns already know, and is cast back
        // to TextSlot in the test.
        QTest::addColumn<int>("slot");
        QTest::addColumn<QString>("message");
        QTest::newRow("folder") << QStringLiteral("no-games") << int(TextSlot::Folder)
                                << QStringLiteral("The folder was not found.");
        QTest::newRow("database") << QStringLiteral("no-titles.csv") << int(TextSlot::Database)
                                  << QStringLiteral("The database file was not found.");
    }

    void aProblemBeforeTheWorkIsOneBoxShownWhileTheControlsAreDisabled()
    {
        QFETCH(QString, missing);
        QFETCH(int, slot);
        QFETCH(QString, message);
        auto window = openWindow();
        writeGames(*window);
        const QString looked = path(start_->path() / missing.toStdString());
        // Replaces one of the valid paths set by writeGames() and leaves the other, so the run
        // meets exactly one problem.
        window->edit(TextSlot(slot))->setText(looked);
        std::vector<bool> enabledWhileShown;
        // The controls have to be read from inside the box, because they are enabled again by the
        // time the click has been waited for.
        answers_.onMessage = [&] {
            for (int id : {control::kStartRename, control::kPreview, control::kUndo, control::kFolderEdit})
                enabledWhileShown.push_back(window->control(id)->isEnabled());
        };
        for (int button : {control::kStartRename, control::kPreview}) {
            // Both buttons are tried on the same window, so the records of the first must not
            // count for the second.
            answers_.messages.clear();
            enabledWhileShown.clear();
            // A run stopped by such a problem still ends with jobFinished, which is what this wait
            // relies on.
            clickAndWait(*window, button);
            QCOMPARE(answers_.messages.size(), 1);
            QVERIFY2(answers_.messages[0].startsWith(message), qPrintable(answers_.messages[0]));
            QVERIFY2(answers_.messages[0].contains(looked), qPrintable(answers_.messages[0]));
            // Comparing the whole vector checks the number as well: four values mean that the
            // callback ran once for the four controls.
            QCOMPARE(enabledWhileShown, std::vector<bool>(4, false));
            QVERIFY(answers_.results.empty());
            QVERIFY(window->control(control::kStartRename)->isEnabled());
            QVERIFY(window->control(control::kUndo)->isEnabled());
        }
    }

    void undoFromTheWindowPutsBackEveryFileAndFolderAsItWas()
    {
        auto window = openWindow();
        const std::filesystem::path games = writeGames(*window);
        // The folder more then takes the name of the set inside it and becomes Sea Story, so the
        // undo has a folder to put back besides the two files.
        window->check(CheckSlot::RenameSubfolders)->setChecked(true);
        const auto before = snapshot(games);
        clickAndWait(*window, control::kStartRename);
        QVERIFY(std::filesystem::exists(games / "Sea Story" / "Sea Story.gba"));
        QVERIFY(std::filesystem::exists(games / "Road Racer.gba"));
        const auto renamed = snapshot(games);

        // No changes nothing.
        answers_.yes = false;
        // A plain click, since no job should start: clickAndWait() would wait for a jobFinished
        // that doesn't come and would time out.
        QTest::mouseClick(window->control(control::kUndo), Qt::LeftButton);
        QCoreApplication::processEvents();
        QVERIFY(!window->jobRunning());
        QCOMPARE(answers_.questions.size(), 1);
        QVERIFY(snapshot(games) == renamed);
        const QString question = answers_.questions[0];
        // Only the shape of the date and time is checked, because the value depends on when the
        // test runs.
        const QRegularExpression date(QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d"));
        QVERIFY2(question.contains(date), qPrintable(question));
        QVERIFY2(question.contains(QStringLiteral(" in ") + path(games) + QStringLiteral("?")), qPrintable(question));
        QVERIFY2(question.contains(QStringLiteral("Sets it renamed: 2, folders: 1")), qPrintable(question));

        answers_.yes = true;
        // Removes the rename's own table, so the undo's is at index 0. The questions are kept,
        // which is why their number goes from 1 to 2.
        answers_.results.clear();
        clickAndWait(*window, control::kUndo);
        QCOMPARE(answers_.questions.size(), 2);
        QCOMPARE(answers_.messages, QStringList());
        // Paths and bytes must both match, so a file put back under the right name with other
        // contents would fail.
        QVERIFY(snapshot(games) == before);
        QCOMPARE(answers_.results.size(), size_t(1));
        const ShownResults& undone = answers_.results[0];
        QCOMPARE(undone.heading, QStringLiteral("Undo results"));
        // Three items: two images and one folder.
        QCOMPARE(undone.counts, QStringLiteral("Put back 3 · Not put back 0"));
        // Old and new are swapped compared with the rename. The image from the subfolder is listed
        // under more, the folder's name after the undo, not under Sea Story.
        QCOMPARE(sorted(undone.rows),
                 QStringList({QStringLiteral(".|Road Racer|a|Put back"), QStringLiteral(".|Sea Story/|more/|Put back"),
                              QStringLiteral("more|Sea Story|c|Put back")}));

        // A second undo finds the run put back already: one box, no question, nothing moves.
        QTest::mouseClick(window->control(control::kUndo), Qt::LeftButton);
        QCoreApplication::processEvents();
        // Still two, so the refusal came before any question was asked.
        QCOMPARE(answers_.questions.size(), 2);
        QCOMPARE(answers_.messages.size(), 1);
        QVERIFY2(answers_.messages[0].startsWith(QStringLiteral("Undone already")), qPrintable(answers_.messages[0]));
        QVERIFY(!window->jobRunning());
        QVERIFY(snapshot(games) == before);
    }

    void undoWithNothingToUndoSaysSoInOneBox_data()
    {
        QTest::addColumn<bool>("runFirst");
        QTest::newRow("no run at all") << false;
        QTest::newRow("a run that moved nothing") << true;
    }

    void undoWithNothingToUndoSaysSoInOneBox()
    {
        QFETCH(bool, runFirst);
        auto window = openWindow();
        const std::filesystem::path games = writeGames(*window);
        if (runFirst) {
            // With these gone only b.gba is left, which isn't in the database, so the run finds an
            // image but has nothing to rename.
            std::filesystem::remove(games / "a.gba");
            std::filesystem::remove_all(games / "more");
            clickAndWait(*window, control::kStartRename);
            // Even a run that moved nothing leaves something in the journal folder, so this row
            // checks that undo doesn't take a journal's mere presence for something to undo.
            QVERIFY(!std::filesystem::is_empty(start_->path() / "log" / "journal"));
        }
        answers_.messages.clear();
        // Watches for a job that shouldn't happen: the count must still be zero after the click
        // and the pending events.
        QSignalSpy finished(window.get(), &MainDialog::jobFinished);
        QTest::mouseClick(window->control(control::kUndo), Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(answers_.messages,
                 QStringList{
                     QStringLiteral("No rename run of this start folder moved anything; there is nothing to undo.")});
        QVERIFY(answers_.questions.isEmpty());
        QCOMPARE(finished.count(), 0);
        QVERIFY(!window->jobRunning());
    }
};

}  // namespace bq

// Supplies main() with the application object that widgets need, then runs the private slots as
// tests. The moc file is included below because the Q_OBJECT class is defined in this source file,
// not in a header.
QTEST_MAIN(bq::ResultsWindowTest)
#include "results_window_test.moc"
