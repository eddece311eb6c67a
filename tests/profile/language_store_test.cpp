/*
 * Tests how LanguageStore picks its folder, lays one language over another and falls back to the
 * texts built into the program, then holds the shipped language files to what the program needs.
 * The first tests write small files into temporary start and installed folders and read texts back
 * by section and key. The later ones read the real shipped folder and compare it with programKeys,
 * the one list both the file check and the built-in check go by. ProfileFile serves there as a
 * second reader that shows a file's own content, without the built-in texts the store puts
 * underneath.
 */
#include "profile/language_store.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace bq {
namespace {

using test::readBytes;
using test::TempFolder;
using test::writeBytes;

// The store takes a file under this first line and refuses one that says Ver2, as the overlay test
// shows. The line carries its own CR LF, so a body can follow directly.
const std::string kHeaderLine = "[Barrowquint language file Ver1]\r\n";

// Each test gets fresh folders and a store made before its body runs. The language files are
// written after that, so these tests also rely on the store looking at the folders when it is
// asked, not when it is constructed.
class LanguageStoreTest : public ::testing::Test {
protected:
    // Creates the folder when it isn't there yet. Called with ownFolder(), it therefore also
    // decides which folder the store uses. The body brings its own section lines and line ends.
    static void writeLanguage(const std::filesystem::path& folder, const std::string& name, const std::string& body)
    {
        std::filesystem::create_directories(folder);
        writeBytes(folder / (name + ".ini"), kHeaderLine + body);
    }

    // Gives the path and creates nothing, so a test that never writes there has a start folder
    // without a language folder.
    std::filesystem::path ownFolder() const { return start_ / "language"; }

    TempFolder start_;
    TempFolder installed_;
    // Must stay below the two folders: members are initialized in the order of their declaration,
    // and this one takes both paths.
    LanguageStore store_{StartDirectory(start_.path()), installed_.path()};
};

TEST_F(LanguageStoreTest, StartFolderWithoutLanguageFolderUsesTheInstalledOne)
{
    writeLanguage(installed_.path(), "English", "[State]\r\nWAIT=Waiting\r\n");
    EXPECT_EQ(store_.languageFolder(), installed_.path());
    EXPECT_TRUE(store_.loadLanguage("English"));
    EXPECT_EQ(store_.languageText("State", "WAIT"), "Waiting");
}

TEST_F(LanguageStoreTest, AFileNamedLanguageIsNoLanguageFolder)
{
    // The name exists but is a regular file, so a store that asked merely whether the name exists
    // would stop here and find no English.
    writeBytes(start_ / "language", kHeaderLine);
    writeLanguage(installed_.path(), "English", "[State]\r\nWAIT=Waiting\r\n");
    EXPECT_TRUE(store_.loadLanguage("English"));
    EXPECT_EQ(store_.languageText("State", "WAIT"), "Waiting");
}

TEST_F(LanguageStoreTest, OwnLanguageFolderIsUsedEvenWhenItLacksTheFile)
{
    // The choice is made for the whole folder, not for each file. Once the own folder exists,
    // English isn't looked for in the installed one, and the failed load leaves the text of "Own"
    // in force.
    writeLanguage(ownFolder(), "Own", "[State]\r\nWAIT=own\r\n");
    writeLanguage(installed_.path(), "English", "[State]\r\nWAIT=installed\r\n");
    EXPECT_EQ(store_.languageFolder(), ownFolder());
    ASSERT_TRUE(store_.loadLanguage("Own"));
    EXPECT_FALSE(store_.loadLanguage("English"));
    EXPECT_EQ(store_.languageText("State", "WAIT"), "own");
}

TEST_F(LanguageStoreTest, LanguagesOverlayAndRefusedFilesChangeNothing)
{
    // Partial holds a single key. Loaded over Full it turns Button/1 from "Add" into "Plus", while
    // Button/0 keeps "Start" and State/WAIT keeps "Waiting".
    writeLanguage(ownFolder(), "Full", "[Button]\r\n0=Start\r\n1=Add\r\n[State]\r\nWAIT=Waiting\r\n");
    writeLanguage(ownFolder(), "Partial", "[Button]\r\n1=Plus\r\n");
    writeBytes(ownFolder() / "Newer.ini", "[Barrowquint language file Ver2]\r\n[Button]\r\n0=Newer\r\n");
    writeBytes(ownFolder() / "Text.txt", kHeaderLine + "[Button]\r\n0=Text\r\n");

    ASSERT_TRUE(store_.loadLanguage("Full"));
    ASSERT_TRUE(store_.loadLanguage("Partial"));
    // Both refused files carry a text of their own for Button/0, so if either were applied, even
    // in part, the next check would read "Newer" or "Text" instead of "Start".
    EXPECT_FALSE(store_.loadLanguage("Newer"));
    EXPECT_FALSE(store_.loadLanguage("Text"));  // only ".ini" files are languages
    EXPECT_EQ(store_.languageText("Button", "0"), "Start");
    EXPECT_EQ(store_.languageText("Button", "1"), "Plus");
    EXPECT_EQ(store_.languageText("State", "WAIT"), "Waiting");
    // Under every language lie the English texts built into the program.
    EXPECT_EQ(store_.languageText("State", "RENAME"), "Renaming");
    // WAIT is known in the section State, but a key counts only together with its section. An
    // unknown pair gives an empty text, not an error.
    EXPECT_EQ(store_.languageText("Missing", "WAIT"), "");
    // The list goes by the file's ending and not by its content: Newer is offered although loading
    // it fails, and Text.txt is left out. The names come sorted and without the ending.
    EXPECT_EQ(store_.availableLanguages(), (std::vector<std::string>{"Full", "Newer", "Partial"}));
}

// Restores the process's current folder, which one test changes.
class CurrentFolderGuard {
public:
    // The old folder is saved in the initializer, before the body changes anything. If the change
    // throws, the destructor doesn't run, and none is needed because the process still stands
    // where it was.
    explicit CurrentFolderGuard(const std::filesystem::path& folder) : saved_(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~CurrentFolderGuard() { std::filesystem::current_path(saved_); }
    // A copy would set the folder back a second time, at whatever moment it happened to be
    // destroyed.
    CurrentFolderGuard(const CurrentFolderGuard&) = delete;
    CurrentFolderGuard& operator=(const CurrentFolderGuard&) = delete;

private:
    std::filesystem::path saved_;
};

TEST(LanguageStoreWithoutFolders, NeverReadsFromTheCurrentFolder)
{
    TempFolder start;
    TempFolder current;
    writeBytes(current / "English.ini", kHeaderLine + "[State]\r\nWAIT=current\r\n");
    // Declared after both temporary folders, so it is destroyed first and the process has left the
    // folder before that folder's object goes.
    const CurrentFolderGuard guard(current.path());
    // The empty installed path is the trap. Joined with "English.ini" it gives a plain relative
    // name, which the system would look up in the current folder, where a matching file lies
    // ready.
    LanguageStore store(StartDirectory(start.path()), std::filesystem::path());
    EXPECT_FALSE(store.loadLanguage("English"));
    EXPECT_EQ(store.languageText("State", "WAIT"), "Waiting");  // built in, not the current folder's
    EXPECT_TRUE(store.availableLanguages().empty());
}

using Key = std::pair<std::string, std::string>;  // section, key

// Every key the program reads, for checking the shipped files.
std::vector<Key> programKeys()
{
    // A text added to the program needs its key here, in both shipped files and among the built-in
    // texts. The tests below compare these with each other and fail when one is left behind.
    std::vector<Key> keys;
    // Both ends are included, and the numbers are written without padding: first 0 and last 9 give
    // the ten keys "0" to "9".
    const auto numbered = [&](const std::string& section, int first, int last) {
        for (int i = first; i <= last; ++i) keys.emplace_back(section, std::to_string(i));
    };
    numbered("Button", 0, 9);
    keys.emplace_back("Button", "REF");
    numbered("CheckBox", 0, 12);
    numbered("EditBox", 0, 4);
    numbered("GroupBox", 0, 5);
    for (const char* key : {"WAIT", "FILE_ENUMERATION", "READ_DATABASE", "HAVE_LIST_READ", "GET_ID", "RENAME",
                            "DATABASE_ADD", "DAT_READ"}) {
        keys.emplace_back("State", key);
    }
    for (const char* key : {"FOLDER_NOT_FOUND",
                            "DATABASE_NOT_FOUND",
                            "MODE_NOT_SELECTED",
                            "DONE_1",
                            "DONE_2",
                            "DONE_3",
                            "DONE_4",
                            "LIST_DONE_1",
                            "ADD_DATABASE_NOT_FOUND",
                            "ADD_COMPLETE",
                            "PRESET_DELETE_1",
                            "PRESET_DELETE_2",
                            "PRESET_NAME_INVALID",
                            "PRESET_NOT_SAVED",
                            "SELECT_FOLDER",
                            "SELECT_DAT",
                            "DAT_FILTER",
                            "DONE_UNCHANGED",
                            "DONE_NOT_IN_DATABASE",
                            "DONE_NO_ID",
                            "DONE_NOT_MOVED",
                            "DONE_NOT_PROCESSED",
                            "ARCHIVE_LOW_SPACE",
                            "FOLDER_IN_USE",
                            "DONE_PREVIEW",
                            "NO_JOURNAL",
                            "ALREADY_UNDONE",
                            "UNDO_DONE",
                            "UNDO_DRY_RUN",
                            "UNDO_SETS",
                            "UNDO_FOLDERS",
                            "UNDO_SKIPPED_SETS",
                            "UNDO_FAILED_SETS",
                            "UNDO_PLAYLISTS",
                            "NO_JOURNALS",
                            "JOURNAL_MOVES",
                            "JOURNAL_UNDONE",
                            "LOCK_FAILED",
                            "NO_RUN_TO_UNDO",
                            "RUN_MOVED_NOTHING",
                            "UNDO_RUN",
                            "UNDO_RUN_DRY",
                            "LIST_ADDED",
                            "LIST_SKIPPED",
                            "WRITE_CHECK_FAILED",
                            "WRONG_TEMPLATE",
                            "DAT_DONE",
                            "DAT_ADDED",
                            "DAT_REPLACED",
                            "DAT_KEPT",
                            "DAT_SKIPPED",
                            "DAT_NO_IDENTIFIERS"}) {
        // LOCK_FAILED stands here and again under Report. These are two keys with a text each,
        // since the section is part of the key.
        keys.emplace_back("MessageBox", key);
    }
    for (const char* key : {"RENAMED",
                            "UNCHANGED",
                            "KEPT",
                            "NOT_IN_DATABASE",
                            "NO_ID",
                            "NAME_TAKEN",
                            "PERMISSION_DENIED",
                            "NAME_TOO_LONG",
                            "INVALID_NAME",
                            "MOVE_FAILED",
                            "COMPANION_STALE",
                            "FOLDER_NOT_RENAMED",
                            "FOLDER_HOLDS_RUN",
                            "CANNOT_WRITE",
                            "DATABASE_UNREADABLE",
                            "DATABASE_UTF8",
                            "NOT_FOUND",
                            "LINE_ADDED",
                            "LINE_TOO_LONG",
                            "MERGE_LINE_TOO_LONG",
                            "DAT_BAD_CRC",
                            "DAT_BAD_SERIAL",
                            "DAT_BROKEN",
                            "DAT_NAME_CONTROL",
                            "DAT_NOT_A_DAT",
                            "DAT_NO_ID",
                            "DAT_NO_NAME",
                            "DAT_REFUSED",
                            "DAT_UNREADABLE",
                            "BATCH_SKIPPED_QUOTE",
                            "BATCH_SKIPPED_CONTROL",
                            "BATCH_SKIPPED_CODE_PAGE",
                            "IN_USE",
                            "WAITING_FOR_RUN",
                            "LOCK_FAILED",
                            "LOCK_NOT_A_FILE",
                            "NOT_A_FILE",
                            "WOULD_RENAME",
                            "JOURNAL_SET_FINISHED",
                            "JOURNAL_SET_MOVED_BACK",
                            "JOURNAL_SET_UNRESOLVED",
                            "JOURNAL_UNREADABLE",
                            "UNDO_RESTORED",
                            "UNDO_SKIPPED",
                            "UNDO_FAILED",
                            "UNDO_WOULD_SKIP",
                            "UNDO_SKIPPED_CHANGED",
                            "UNDO_SKIPPED_MISSING",
                            "M3U_WRITTEN",
                            "M3U_UNCHANGED",
                            "M3U_EXISTS",
                            "M3U_NOT_WRITTEN",
                            "M3U_WOULD_WRITE",
                            "M3U_NOT_ONE_GAME",
                            "M3U_NO_DISC_FILE",
                            "M3U_DISC_NOT_NAMED",
                            "UNDO_PLAYLIST_REMOVED",
                            "UNDO_PLAYLIST_CHANGED",
                            "UNDO_WOULD_REMOVE",
                            "JOURNAL_RECORD_REFUSED",
                            "JOURNAL_FOLDER_REFUSED",
                            "JOURNAL_UNDO_FINISHED",
                            "JOURNAL_UNDO_REVERTED",
                            "RUN_STOPPED_NO_JOURNAL",
                            "LINE_SKIPPED_CONTROL_ID",
                            "LINE_SKIPPED_CONTROL_NAME",
                            "NO_ID_ARCHIVE",
                            "WRITE_FOLDER_MISSING",
                            "WRITE_FOLDER_READ_ONLY",
                            "WRITE_NOT_A_FILE",
                            "WRITE_READ_ONLY",
                            "WRONG_TEMPLATE_EMPTY",
                            "WRONG_TEMPLATE_PLACEHOLDER"}) {
        keys.emplace_back("Report", key);
    }
    for (const char* key : {"TITLE_PREVIEW",
                            "TITLE_RENAME",
                            "TITLE_UNDO",
                            "FOLDER",
                            "OLD_NAME",
                            "NEW_NAME",
                            "OUTCOME",
                            "FAILURES_ONLY",
                            "RENAME_NOW",
                            "CLOSE",
                            "COUNT_WOULD_RENAME",
                            "COUNT_RENAMED",
                            "COUNT_UNCHANGED",
                            "COUNT_NOT_IN_DATABASE",
                            "COUNT_NO_ID",
                            "COUNT_FAILED",
                            "COUNT_NOT_PROCESSED",
                            "COUNT_PUT_BACK",
                            "COUNT_NOT_PUT_BACK",
                            "UNDO_QUESTION"}) {
        keys.emplace_back("Results", key);
    }
    for (const char* key : {"PROMPT", "OK", "CANCEL"}) keys.emplace_back("NewPreset", key);
    // OK, CANCEL and CLOSE also occur in other sections. The files must hold them once for each
    // section.
    for (const char* key : {"YES", "NO", "OK", "CANCEL", "CLOSE"}) keys.emplace_back("StandardButton", key);
    // The numbers have gaps on purpose of the check: the four ranges give 5, 13, 10 and 3 keys,
    // and a tool tip such as 2005 in a shipped file would count as one too many.
    numbered("ToolTips", 2000, 2004);
    numbered("ToolTips", 2100, 2112);
    numbered("ToolTips", 2200, 2209);
    numbered("ToolTips", 2400, 2402);
    return keys;
}

// The parameter is a language's name without the ending, as loadLanguage takes it. file() turns it
// into the path that ProfileFile needs.
class ShippedLanguageTest : public ::testing::TestWithParam<const char*> {
protected:
    std::filesystem::path file() const { return installedLanguageFolder() / (std::string(GetParam()) + ".ini"); }
};

TEST_P(ShippedLanguageTest, HoldsExactlyTheProgramsKeysEachWithText)
{
    TempFolder start;  // without a language folder, so the shipped one is read
    LanguageStore store(StartDirectory(start.path()), installedLanguageFolder());
    ASSERT_TRUE(store.loadLanguage(GetParam()));
    // Asks through the store, as the program does. This proves that a text is there and readable,
    // but not that it comes from the shipped file, because a built-in English text would fill a
    // gap.
    for (const auto& [section, key] : programKeys()) {
        const std::string text = store.languageText(section, key);
        EXPECT_NE(text, "") << section << "/" << key;
        EXPECT_EQ(text.find("\xEF\xBF\xBD"), std::string::npos) << section << "/" << key;  // undecodable bytes
    }

    // Reads the file alone, without the built-in texts, so a key the translation lacks does show
    // up here.
    ProfileFile profile("[Barrowquint language file Ver1]");
    ASSERT_TRUE(profile.load(file()));
    std::set<Key> present;
    // Only pairs of section and key are collected. A section without keys leaves no trace in the
    // set.
    for (const auto& [section, keys] : profile.sections()) {
        for (const auto& [key, text] : keys) present.emplace(section, key);
    }
    const std::vector<Key> wanted = programKeys();
    // Comparing whole sets fails both ways: for a key the file lacks and for a key the program
    // doesn't list. The order in programKeys plays no part.
    EXPECT_EQ(present, std::set<Key>(wanted.begin(), wanted.end()));
}

TEST(BuiltInLanguage, EveryProgramTextHasItsShippedEnglishTextEvenWithAnEmptyLanguageFile)
{
    TempFolder start;
    std::filesystem::create_directory(start / "language");
    // A header and nothing more: the file loads, yet brings no text. As it lies in the start
    // folder's own language folder, the installed English.ini isn't read by the store, and what
    // the store answers must be built in.
    writeBytes(start / "language" / "Bare.ini", "[Barrowquint language file Ver1]\r\n");
    LanguageStore store(StartDirectory(start.path()), installedLanguageFolder());
    ASSERT_TRUE(store.loadLanguage("Bare"));
    // The shipped English file is read separately as the measure, so changing an English text in
    // just one of the two places fails here with its section and key.
    ProfileFile english("[Barrowquint language file Ver1]");
    ASSERT_TRUE(english.load(installedLanguageFolder() / "English.ini"));
    for (const auto& [section, key] : programKeys()) {
        EXPECT_EQ(store.languageText(section, key), english.value(section, key)) << section << "/" << key;
    }
}

// Saving rewrites every line the loader understood, sorted, with CR LF: equal bytes mean the
// file has no line the loader skips, no repeated key, no stray line end and no byte-order mark.
TEST_P(ShippedLanguageTest, IsWrittenAsTheProgramWouldWriteIt)
{
    ProfileFile profile("[Barrowquint language file Ver1]");
    ASSERT_TRUE(profile.load(file()));
    // The copy is saved to a temporary folder, which leaves the shipped file untouched. A key
    // added to that file by hand must go to its sorted place, or the bytes differ.
    TempFolder folder;
    ASSERT_TRUE(profile.save(folder / "copy.ini"));
    EXPECT_EQ(readBytes(folder / "copy.ini"), readBytes(file()));
}

// Runs both parameterized tests for each name, four in all. A further shipped language is checked
// by these tests once its name is added here.
INSTANTIATE_TEST_SUITE_P(Languages, ShippedLanguageTest, ::testing::Values("Japanese", "English"));

// One expected text. Language is the name to load, and section and key are passed to languageText
// as they stand.
struct ShippedText {
    const char* language;
    const char* section;
    const char* key;
    const char* text;
};

TEST(ShippedLanguageTexts, ReadBackAsWritten)
{
    // The texts are compared in full, so rewording one of them in a shipped file means changing
    // its row too. Where a row splits a text over several literals, the compiler joins them into
    // one without a line break.
    const std::vector<ShippedText> cases = {
        {"Japanese", "State", "WAIT", "待機中"},
        {"Japanese", "MessageBox", "DONE_1", "対象ファイル"},
        {"Japanese", "MessageBox", "DONE_2", "リネーム成功"},
        {"Japanese", "MessageBox", "DONE_3", "失敗"},
        {"Japanese", "MessageBox", "DONE_4", "完了"},
        {"Japanese", "Button", "0", "リネーム開始"},
        {"Japanese", "Button", "REF", "参照"},
        {"Japanese", "CheckBox", "2", "ROMのCRC32もIDとして扱う"},
        {"Japanese", "CheckBox", "11", "バッチファイルを作成する"},
        {"Japanese", "EditBox", "1", "リネーム後のファイル名の書式 (%i %n %l %s %p %g %d %D* %m %r %e)"},
        {"Japanese", "EditBox", "4", "Daemon-Toolsの場所(PS1/2、DCモードで使用)"},
        {"Japanese", "GroupBox", "5", "DaemonDrive"},
        {"Japanese", "ToolTips", "2000",
         "リネームするROMイメージファイルが置かれているフォルダを指定してください。フォルダをD＆Dすることもできます。"},
        {"Japanese", "ToolTips", "2109",
         "リネーム後のソフト名の記号文字を全角にしたい場合はチェックしてください。チェックを入れない場合半角になります"
         "。"
         "一部の文字は強制的に全角になります。(:*?\"<>|)"},
        {"English", "MessageBox", "DONE_1", "Files"},
        {"English", "MessageBox", "DONE_2", "Renamed"},
        {"English", "MessageBox", "DONE_3", "Failed"},
        {"English", "MessageBox", "DONE_4", "Done"},
        {"English", "State", "WAIT", "Waiting"},
        // English names what a Linux user has, not a Windows product.
        {"English", "EditBox", "4", "Mount program (PS1, PS2 and Dreamcast discs; not needed with Built-in)"},
        {"English", "GroupBox", "5", "Virtual drive"},
    };
    // Holds no language folder and stays that way, so one start folder can serve all rows and the
    // store reads the shipped files.
    TempFolder start;
    for (const ShippedText& c : cases) {
        // Each row needs a new store because languages overlay: in a shared one, a text from an
        // earlier row's language could stand in for one the current file lacks.
        LanguageStore store(StartDirectory(start.path()), installedLanguageFolder());
        ASSERT_TRUE(store.loadLanguage(c.language)) << c.language;
        EXPECT_EQ(store.languageText(c.section, c.key), c.text) << c.language << " " << c.section << "/" << c.key;
    }
}

}  // namespace
}  // namespace bq
