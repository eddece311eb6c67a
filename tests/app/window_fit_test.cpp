// Every text of the windows has the room it needs, in each shipped language, in the two Japanese
// fonts a desktop is likely to have, at the screen resolution the run is given (QT_FONT_DPI).
// With BARROWQUINT_SCREENS set, each window checked is also left there as a picture.
// A window added later gets a test like newPresetDialogFitsInEachLanguage: made with the row's
// language texts, shown, checked with EXPECT_FITS and pictured with saveScreenshot.

#include "app/control_ids.h"
#include "app/dialog_prompts.h"
#include "app/elided_label.h"
#include "app/main_dialog.h"
#include "app/main_window_layout.h"
#include "app/new_preset_dialog.h"
#include "app/results_window.h"
#include "app/standard_button_texts.h"
#include "app/window_fit.h"
#include "jobs/undo_job.h"
#include "profile/language_store.h"
#include "profile/settings_file.h"
#include "support/temp_folder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace bq {
namespace {

using test::TempFolder;

// A family that is not installed fails its rows instead of skipping them, so a machine running
// these tests needs both.
const char* const kFonts[] = {"IPAGothic", "Noto Sans CJK JP"};
// These names serve as the saved language setting, as the argument of loadLanguage and as the
// entries looked up in the language combo, so they have to match the shipped names exactly.
const char* const kLanguages[] = {"English", "Japanese"};

// The language to switch to from the given one. Whatever is not English maps to English, so a
// third entry in kLanguages would be tested with a switch to English and not to Japanese.
QString otherLanguage(const QString& language)
{
    return language == QLatin1String("English") ? QStringLiteral("Japanese") : QStringLiteral("English");
}

// The application's font of that family, at the size the platform gives.
bool useFont(const QString& family)
{
    // The font is set for the whole application and not put back, so it stays for later rows and
    // tests until the next call. Call this before building the window to be measured, so that its
    // layout starts out with the right font.
    QFont font = QApplication::font();
    font.setFamilies({family});
    QApplication::setFont(font);
    // Qt quietly substitutes another font for a family it lacks. QFontInfo reports the font really
    // used, so the comparison is false when "IPAGothic" was asked for and something else was
    // found.
    return QFontInfo(font).family() == family;
}

// The texts of a loaded language, as the windows ask for them.
std::function<QString(const char*, const char*)> textsOf(const LanguageStore& store)
{
    // Holds the store by reference, so the store must outlive every window given this function.
    // The tests keep to that by declaring the store before the window, which is then destroyed
    // first.
    return [&store](const char* section, const char* key) {
        return QString::fromStdString(store.languageText(section, key));
    };
}

// A name for a picture: window, language, font and resolution.
QString pictureName(const QString& window, const QString& language, const QString& family, const QWidget& shown)
{
    // Logical resolution times the scale factor: 96 at a ratio of 2 gives 192, so runs at
    // different scales do not overwrite each other's pictures.
    const int dpi = qRound(shown.logicalDpiX() * shown.devicePixelRatioF());
    // The first word is enough to tell the families in kFonts apart: "Noto Sans CJK JP" gives
    // "noto". The main window in Japanese at 96 dpi is thus named "main-ja-noto-96dpi". Two
    // families sharing a first word would write to the same picture.
    QString font = family.section(QLatin1Char(' '), 0, 0).toLower();
    return QStringLiteral("%1-%2-%3-%4dpi").arg(window, language.left(2).toLower(), font).arg(dpi);
}

// The shipped language files, loaded as the window loads them, for a dialog built on its own.
struct ShippedTexts {
    // Has to stay above the store, whose initializer uses its path. Members are destroyed in
    // reverse, so the folder also outlasts the store.
    TempFolder start;
    LanguageStore store{StartDirectory(start.path()), installedLanguageFolder()};
};

// A run over a folder of every kind of outcome, its reasons in the language's words, as the
// results window gets it from a job.
RunRecords sampleRun(const LanguageStore& store, bool preview)
{
    // Looks words up when called, so the language must already be loaded into the store before
    // sampleRun is used.
    const auto words = [&store](const char* key) { return store.languageText("Report", key); };
    const auto set = [](std::string folder, std::string oldName, std::string newName, ReportOutcome outcome,
                        std::string reason) {
        ReportRecord record;
        record.folder = std::move(folder);
        record.oldName = std::move(oldName);
        record.newName = std::move(newName);
        record.outcome = outcome;
        record.reason = std::move(reason);
        return record;
    };
    RunRecords run;
    run.imageFolder = "/home/user/games/ps";
    // A preview and a real run differ in the outcome and the wording of the sets that get a new
    // name; the remaining sets are the same in both.
    const ReportOutcome done = preview ? ReportOutcome::WouldRename : ReportOutcome::Renamed;
    const std::string doneWords = words(preview ? "WOULD_RENAME" : "RENAMED");
    // Long Japanese names appear in the English rows too, so the window is measured with wide
    // characters whatever its language.
    run.sets.add(set(run.imageFolder + "/ff7", "ff7_1", "ファイナルファンタジーVII Disc1", done, doneWords));
    run.sets.add(set(run.imageFolder + "/ff7", "ff7_2", "ファイナルファンタジーVII Disc2", done, doneWords));
    run.sets.add(set(run.imageFolder, "Road Racer [SLPS00001]", "Road Racer [SLPS00001]", ReportOutcome::Unchanged,
                     words("UNCHANGED")));
    // A set without a match has no new name, which leaves that text empty while the reason is
    // still filled.
    run.sets.add(set(run.imageFolder, "unknown disc", "", ReportOutcome::NotInDatabase, words("NOT_IN_DATABASE")));
    run.sets.add(set(run.imageFolder + "/misc", "readme", "", ReportOutcome::NoId, words("NO_ID")));
    run.sets.add(set(run.imageFolder, "taken", "Road Racer [SLPS00001]", ReportOutcome::NotMoved, words("NAME_TAKEN")));
    // The renamed folder itself goes into the list of folders, apart from the sets inside it. Its
    // old name is the last part of the path the first two sets carry.
    run.folders.push_back(
        set(run.imageFolder, "ff7", "ファイナルファンタジーVII", done, words(preview ? "WOULD_RENAME" : "RENAMED")));
    return run;
}

// Crosses the fonts with the languages: two of each make four rows, named like "IPAGothic,
// English". The column names must match the QFETCH variables of the tests, which fetch them by
// name.
void addFontAndLanguageRows()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("language");
    for (const char* family : kFonts) {
        for (const char* language : kLanguages) {
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(family, language)))
                << QString::fromLatin1(family) << QString::fromLatin1(language);
        }
    }
}

// Every fault goes to the log, as a failure message is cut short.
#define EXPECT_FITS(window, when)                                                                             \
    do {                                                                                                      \
        const QStringList faults = test::textsThatDoNotFit(window);                                           \
        for (const QString& fault : faults) qWarning().noquote() << (when) << "|" << fault;                   \
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1: %2 faults").arg(when).arg(faults.size()))); \
    } while (false)

}  // namespace

// Qt Test runs the private slots as tests; a slot whose name ends in _data fills the table for the
// slot of the same name without the ending. EXPECT_FITS returns from the slot on a fault, so the
// lines after it run only for a window that fits.
class WindowFitTest : public QObject {
    Q_OBJECT

private slots:
    // The check itself, on a window made to be cramped: it names each fault, and passes the
    // same window once everything has room.
    void theCheckNamesWhatIsCutAndPassesWhatFits()
    {
        // The window has no layout, so its children keep exactly the geometry given to them below.
        QWidget window;
        window.setObjectName(QStringLiteral("window"));
        window.resize(400, 200);
        auto* label = new QLabel(QStringLiteral("A label with a long text"), &window);
        label->setObjectName(QStringLiteral("label"));
        auto* button = new QPushButton(QStringLiteral("A wide button text"), &window);
        button->setObjectName(QStringLiteral("button"));
        auto* check = new QCheckBox(QStringLiteral("A check box text"), &window);
        check->setObjectName(QStringLiteral("check"));
        auto* combo = new QComboBox(&window);
        combo->setObjectName(QStringLiteral("combo"));
        // One entry far longer than the other, to show that entries are measured one by one,
        // including the one not currently selected.
        combo->addItems({QStringLiteral("A"), QStringLiteral("An entry far longer than the rest")});
        auto* status = new QLabel(QStringLiteral("Status"), &window);
        status->setObjectName(QStringLiteral("status"));
        auto* version = new QLabel(QStringLiteral("Ver"), &window);
        version->setObjectName(QStringLiteral("version"));
        // Shown after the children are made: a child added to a window already visible stays
        // hidden, and the check passes over hidden widgets.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Gives each control the size it asks for, less the given shrink. The button and the combo
        // lose eight times as much, because their size hints can hold more than the text needs and
        // a few pixels less might still leave it whole.
        const auto placeAll = [&](int shrink) {
            label->setGeometry(0, 0, label->sizeHint().width() - shrink, label->sizeHint().height());
            button->setGeometry(0, 40, button->sizeHint().width() - shrink * 8, button->sizeHint().height());
            check->setGeometry(0, 80, check->sizeHint().width() - shrink, check->sizeHint().height());
            combo->setGeometry(0, 120, combo->sizeHint().width() - shrink * 8, combo->sizeHint().height());
            status->setGeometry(200, 0, status->sizeHint().width(), status->sizeHint().height());
            // Starts where the status ends. With a shrink of 0 the two touch without overlapping;
            // with 4 the version covers the last four pixels of the status.
            version->setGeometry(200 + status->sizeHint().width() - shrink, 0, version->sizeHint().width(),
                                 version->sizeHint().height());
        };
        placeAll(0);
        EXPECT_FITS(window, "everything with the room it asks for");

        // Label and check box become 4 pixels too narrow, button and combo 32, and the version
        // moves onto the status, so one call has to find all the kinds of fault listed below.
        placeAll(4);
        const QStringList faults = test::textsThatDoNotFit(window);
        const QString all = faults.join(QLatin1Char('\n'));
        for (const char* expected :
             {"'label' \"A label with a long text\"", "'button' \"A wide button text\"", "'check' \"A check box text\"",
              "'combo' entry \"An entry far longer than the rest\"", "'status' \"Status\": lies over 'version'"}) {
            QVERIFY2(all.contains(QLatin1String(expected)),
                     qPrintable(expected + QStringLiteral(" missing in\n") + all));
        }
        // The short entry still fits the narrowed field, so a fault in the long one must not be
        // reported for the whole list.
        QVERIFY2(!all.contains(QLatin1String("entry \"A\"")), qPrintable(all));

        // A control the window is too small for is cut off too.
        placeAll(0);
        // Only the window shrinks, the children having their full sizes back. The status begins at
        // x 200, well outside a window 100 wide.
        window.resize(100, 200);
        QVERIFY(
            test::textsThatDoNotFit(window).join(QLatin1Char('\n')).contains(QLatin1String("reaches out of 'window'")));
    }

    void mainWindowFitsInEachLanguageAndAfterASwitch_data() { addFontAndLanguageRows(); }
    void mainWindowFitsInEachLanguageAndAfterASwitch()
    {
        QFETCH(QString, family);
        QFETCH(QString, language);
        QVERIFY2(useFont(family), qPrintable(family + QStringLiteral(" is not installed")));
        TempFolder start;
        SettingsValues settings;
        settings.language = language.toStdString();
        // Saved before the window is made, so that it opens in the row's language and not in a
        // default one.
        QVERIFY(saveSettings(StartDirectory(start.path()), settings));

        MainDialog window(StartDirectory(start.path()), DialogPrompts{});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Without this, a window that fell back to another language could pass the fit check under
        // the wrong name.
        QCOMPARE(QString::fromStdString(window.currentLanguageName()), language);
        EXPECT_FITS(window, language + QStringLiteral(" as opened"));
        QVERIFY(test::saveScreenshot(window, pictureName(QStringLiteral("main"), language, family, window)));

        // The states a job shows without a file name are shown whole.
        LanguageStore texts(StartDirectory(start.path()), installedLanguageFolder());
        QVERIFY(texts.loadLanguage(language.toStdString()));
        // The cast gives null if the control is of another class, so it is checked before use.
        auto* status = qobject_cast<ElidedLabel*>(window.control(control::kStatusLine));
        QVERIFY(status);
        for (const char* key : {"WAIT", "FILE_ENUMERATION", "READ_DATABASE", "HAVE_LIST_READ", "DATABASE_ADD"}) {
            const QString state = QString::fromStdString(texts.languageText("State", key));
            status->setFullText(state);
            // A shortened label returns the shortened form from text(), as the test of the long
            // status shows, so equality means nothing was cut.
            QCOMPARE(status->text(), state);
        }

        auto* languages = qobject_cast<QComboBox*>(window.control(control::kLanguageCombo));
        // Changing the combo drives the window's own switch, as a user's choice would. The open
        // window has to find room for the new texts, which a size worked out once for the first
        // language might not give.
        languages->setCurrentIndex(languages->findText(otherLanguage(language)));
        QCOMPARE(QString::fromStdString(window.currentLanguageName()), otherLanguage(language));
        EXPECT_FITS(window, otherLanguage(language) + QStringLiteral(" after a switch from ") + language);
    }

    // A status naming a file may be longer than any window: it keeps to its place beside the
    // version, shows the start and the file's name, and the whole in its tooltip.
    void aStatusTooLongForTheWindowIsShortenedInTheMiddle()
    {
        TempFolder start;
        MainDialog window(StartDirectory(start.path()), DialogPrompts{});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Taken before the long text is set, to show afterwards that the window did not grow for
        // it.
        const QSize size = window.size();
        auto* status = qobject_cast<ElidedLabel*>(window.control(control::kStatusLine));
        // Thirty times 19 characters of folder names, 593 characters with both ends.
        const QString whole = QStringLiteral("Reading IDs : /") + QStringLiteral("a long folder name/").repeated(30) +
                              QStringLiteral("game.gba");
        status->setFullText(whole);
        // Refitting is the moment a long text could widen the window, so the size is compared
        // after it.
        refitWindow(window);

        QCOMPARE(window.size(), size);
        QVERIFY(status->text().startsWith(QStringLiteral("Reading IDs")));
        QVERIFY(status->text().endsWith(QStringLiteral("game.gba")));
        // The ellipsis character. With the start and the end both kept, it can only stand in
        // between.
        QVERIFY(status->text().contains(QChar(0x2026)));
        QCOMPARE(status->toolTip(), whole);
        EXPECT_FITS(window, QStringLiteral("a long status"));

        // A short text afterwards must clear what the long one left behind, the tooltip included.
        status->setFullText(QStringLiteral("Waiting"));
        QCOMPARE(status->text(), QStringLiteral("Waiting"));
        QCOMPARE(status->toolTip(), QString());
    }

    void newPresetDialogFitsInEachLanguage_data() { addFontAndLanguageRows(); }
    void newPresetDialogFitsInEachLanguage()
    {
        QFETCH(QString, family);
        QFETCH(QString, language);
        // Declared before the dialog, which asks for its texts through a reference to this store.
        ShippedTexts shipped;
        QVERIFY2(useFont(family), qPrintable(family + QStringLiteral(" is not installed")));
        QVERIFY(shipped.store.loadLanguage(language.toStdString()));
        const LanguageStore& texts = shipped.store;

        NewPresetDialog dialog(textsOf(texts));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_FITS(dialog, language);
        QVERIFY(test::saveScreenshot(dialog, pictureName(QStringLiteral("new-preset"), language, family, dialog)));
    }
    void resultsWindowsFitInEachLanguage_data() { addFontAndLanguageRows(); }
    void resultsWindowsFitInEachLanguage()
    {
        QFETCH(QString, family);
        QFETCH(QString, language);
        ShippedTexts shipped;
        QVERIFY2(useFont(family), qPrintable(family + QStringLiteral(" is not installed")));
        QVERIFY(shipped.store.loadLanguage(language.toStdString()));
        const LanguageStore& texts = shipped.store;

        // Both kinds are opened in turn, as their outcome words differ in length and each must
        // fit. Each window is gone before the next one is made.
        for (const bool preview : {true, false}) {
            ResultsWindow results(preview ? ResultsKind::Preview : ResultsKind::Rename, sampleRun(texts, preview), {},
                                  textsOf(texts));
            results.show();
            QVERIFY(QTest::qWaitForWindowExposed(&results));
            const QString name = preview ? QStringLiteral("results-preview") : QStringLiteral("results-rename");
            EXPECT_FITS(results, name + QLatin1Char(' ') + language);
            QVERIFY(test::saveScreenshot(results, pictureName(name, language, family, results)));
        }
    }

    void undoQuestionFitsInEachLanguage_data() { addFontAndLanguageRows(); }
    void undoQuestionFitsInEachLanguage()
    {
        QFETCH(QString, family);
        QFETCH(QString, language);
        ShippedTexts shipped;
        QVERIFY2(useFont(family), qPrintable(family + QStringLiteral(" is not installed")));
        QVERIFY(shipped.store.loadLanguage(language.toStdString()));
        const LanguageStore& texts = shipped.store;

        // Invented figures: the question is only built and shown, and no job is run on them.
        UndoableRun run;
        run.started = "2026-12-18 10:22:41";
        run.folder = "/home/user/games/ps";
        run.sets = 3;
        run.folders = 1;
        // Not used by name again, but made before the box and kept until the test ends. The check
        // of the Yes button below confirms that the box carries the word from the language file.
        const StandardButtonTexts buttons(texts);
        const std::unique_ptr<QMessageBox> box = makeQuestionBox(nullptr, undoQuestion(run, textsOf(texts)));
        const QString yes = QString::fromStdString(texts.languageText("StandardButton", "YES"));
        QCOMPARE(box->button(QMessageBox::Yes)->text(), yes);
        // Shown with show() and not exec(), which would wait for an answer and hold up the test.
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        EXPECT_FITS(*box, language);
        QVERIFY(test::saveScreenshot(*box, pictureName(QStringLiteral("undo-question"), language, family, *box)));
    }
};

}  // namespace bq

// Supplies main with the application object that the widgets and fonts above depend on.
QTEST_MAIN(bq::WindowFitTest)
#include "window_fit_test.moc"
