/*
 * Pins Setting.ini, the settings file in the start folder, and the choice of database at startup.
 * Saved bytes are compared with CP932 literals, then files written by hand check how loadSettings
 * treats key order, missing keys, foreign headers and unusable window places. The last tests cover
 * startupDatabaseFile: it keeps the current name if that is a usable file and otherwise falls back
 * to a database in the start folder, or to an empty string if there is none.
 */
#include "profile/settings_file.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace bq {

// Readable failures instead of the object's bytes.
void PrintTo(const SettingsValues& values, std::ostream* out)
{
    *out << '{' << values.databaseFile << " | " << values.addFile << " | " << values.driveProgram << " | "
         << values.currentPreset << " | " << values.language << " | " << values.daemonDrive << '}';
}

namespace {

namespace fs = std::filesystem;
using test::readBytes;
using test::TempFolder;
using test::writeBytes;

// "[Barrowquint 設定ファイル Ver3]" in CP932.
const std::string kHeaderBytes =
    "[Barrowquint \x90\xDD\x92\xE8\x83t\x83@\x83"
    "C\x83\x8B Ver3]";

// EDIT2, EDIT3 and EDIT4 hold databaseFile, addFile and driveProgram. Keys are written in sorted
// order, not in the order of the struct, and no Window line appears while no place is set.
TEST(SettingsFile, SavedBytesAreTheKnownCp932LayoutAndLoadBack)
{
    TempFolder folder;
    const StartDirectory start(folder.path());
    const SettingsValues values{
        "/data/日本語.csv", "add.csv", "/usr/bin/mount-image", "ゲーム", "Japanese", "E:", std::nullopt};
    ASSERT_TRUE(saveSettings(start, values));
    EXPECT_EQ(readBytes(folder / "Setting.ini"), kHeaderBytes +
                                                     "\r\n"
                                                     "[General]\r\n"
                                                     "CurrentPreset=\x83Q\x81[\x83\x80\r\n"
                                                     "DaemonDrive=E:\r\n"
                                                     "EDIT2=/data/\x93\xFA\x96\x7B\x8C\xEA.csv\r\n"
                                                     "EDIT3=add.csv\r\n"
                                                     "EDIT4=/usr/bin/mount-image\r\n"
                                                     "Language=Japanese\r\n");
    EXPECT_EQ(loadSettings(start), values);
}

TEST(SettingsFile, SaveReplacesTheOldFileAndEmptyValuesAreWritten)
{
    TempFolder folder;
    const StartDirectory start(folder.path());
    // Fills every text value first, so that a second save which skipped empty values or merged
    // with the old file would leave some of them behind.
    ASSERT_TRUE(saveSettings(start, {"a", "b", "c", "d", "e", "f", std::nullopt}));
    ASSERT_TRUE(saveSettings(start, {}));
    EXPECT_EQ(readBytes(folder / "Setting.ini"),
              kHeaderBytes +
                  "\r\n[General]\r\nCurrentPreset=\r\nDaemonDrive=\r\nEDIT2=\r\nEDIT3=\r\nEDIT4=\r\nLanguage=\r\n");
    EXPECT_EQ(loadSettings(start), SettingsValues{});
}

// The window's place is kept under a key older files lack; a value nobody could have saved is
// no place, so a hand-edited or foreign file cannot put the window out of reach or make it huge.
TEST(SettingsFile, WindowPlaceIsKeptAndOnlyPlainNumbersAreTaken)
{
    TempFolder folder;
    const StartDirectory start(folder.path());
    SettingsValues values{"db.csv", "", "", "p", "English", "", std::nullopt};
    values.window = WindowPlace{-20, 40, 900, 600};
    ASSERT_TRUE(saveSettings(start, values));
    // The line ends on both sides make this match a whole line, with nothing before the key or
    // after the last number.
    EXPECT_NE(readBytes(folder / "Setting.ini").find("\r\nWindow=-20,40,900,600\r\n"), std::string::npos);
    EXPECT_EQ(loadSettings(start), values);

    // Exactly four integers, without blanks or trailing characters. The first two may be negative,
    // as in the place saved above, but the last two must be above zero. 300000000 fits an int and
    // is still refused, so there is an upper limit as well.
    const struct {
        const char* text;
        std::optional<WindowPlace> place;
    } cases[] = {
        {"10,20,300,200", WindowPlace{10, 20, 300, 200}},
        {"", std::nullopt},
        {"10,20,300", std::nullopt},
        {"10,20,300,200,5", std::nullopt},
        {"10,20,0,200", std::nullopt},
        {"10,20,300,-1", std::nullopt},
        {"10, 20,300,200", std::nullopt},
        {"10,20,300,200x", std::nullopt},
        {"10,20,300000000,200", std::nullopt},
        {"99999999999,20,300,200", std::nullopt},
    };
    for (const auto& [text, place] : cases) {
        // The file holds no other key, and only the window is compared, so each case depends on
        // this one text.
        writeBytes(folder / "Setting.ini", kHeaderBytes + "\r\n[General]\r\nWindow=" + text + "\r\n");
        EXPECT_EQ(loadSettings(start).window, place) << text;
    }
}

TEST(SettingsFile, SaveIntoAMissingStartFolderFails)
{
    TempFolder folder;
    EXPECT_FALSE(saveSettings(StartDirectory(folder / "missing"), {"a", "b", "c", "d", "e", "f", std::nullopt}));
    // The start folder itself is never created by saving, unlike the preset folder below it.
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

TEST(SettingsFile, KeysLoadInAnyOrderAndAMissingKeyIsEmpty)
{
    TempFolder folder;
    // Language stands only under [Other], so it must load as empty: a key counts only inside
    // [General]. The unknown key is passed over without spoiling the rest.
    writeBytes(folder / "Setting.ini", kHeaderBytes +
                                           "\r\n"
                                           "[Other]\r\n"
                                           "Language=NotThisOne\r\n"
                                           "[General]\r\n"
                                           "EDIT4=drive\r\n"
                                           "DaemonDrive=Q:\r\n"
                                           "Unknown=ignored\r\n"
                                           "EDIT2=db.csv\r\n"
                                           "CurrentPreset=\x83Q\x81[\x83\x80\r\n"
                                           "EDIT3=add.csv\r\n");
    EXPECT_EQ(loadSettings(StartDirectory(folder.path())),
              (SettingsValues{"db.csv", "add.csv", "drive", "ゲーム", "", "Q:", std::nullopt}));
}

TEST(SettingsFile, MissingFileOrAnotherHeaderGivesEmptyValues)
{
    const std::string body = "\r\n[General]\r\nEDIT2=db.csv\r\nLanguage=English\r\n";
    // Every case has the same readable body, so an empty result can only come from the header. In
    // the last one substr(2) drops the leading CR LF, which makes "[General]" the first line,
    // where the header should be.
    const std::vector<std::pair<const char*, std::string>> cases = {
        // "[Barrowquint プリセットファイル Ver2]"
        {"preset header",
         "[Barrowquint \x83v\x83\x8A\x83Z\x83"
         "b\x83g\x83t\x83@\x83"
         "C\x83\x8B Ver2]" +
             body},
        {"older version",
         "[Barrowquint \x90\xDD\x92\xE8\x83t\x83@\x83"
         "C\x83\x8B Ver2]" +
             body},
        {"header written as UTF-8", "[Barrowquint 設定ファイル Ver3]" + body},
        {"no header", body.substr(2)},
    };
    for (const auto& [what, bytes] : cases) {
        TempFolder folder;
        writeBytes(folder / "Setting.ini", bytes);
        EXPECT_EQ(loadSettings(StartDirectory(folder.path())), SettingsValues{}) << what;
    }
    // Here the file does not exist at all, and the result is the same as for a wrong header.
    TempFolder empty;
    EXPECT_EQ(loadSettings(StartDirectory(empty.path())), SettingsValues{});
}

// A start folder where the fallback has to pass over a FIFO, a dangling link, a name that only
// looks like a database, and a folder before it reaches the first database, z.CSV.
class StartupDatabaseTest : public ::testing::Test {
protected:
    // The unsuitable entries are named to sort before z.CSV, so taking the first name that looks
    // right would pick one of them. The db folder holds the files that the tests pass as the
    // current database.
    void SetUp() override
    {
        ASSERT_EQ(::mkfifo((folder_ / "a.csv").c_str(), 0600), 0);
        // The target is never created, so the name is listed in the folder but leads to no file.
        fs::create_symlink(folder_ / "nowhere.csv", folder_ / "b.csv");
        writeBytes(folder_ / "notes.txt", "x");
        writeBytes(folder_ / "x.csvx", "x");
        fs::create_directory(folder_ / "y.csv");
        // The upper-case extension shows that case is ignored when looking for a database.
        writeBytes(folder_ / "z.CSV", "x");
        // A second suitable file, which sorts after z.CSV and must not be chosen.
        writeBytes(folder_ / "zz.csv", "x");
        fs::create_directory(folder_ / "db");
        writeBytes(folder_ / "db" / "good.csv", "x");
        writeBytes(folder_ / "db" / "gone.csv", "x");
        fs::remove(folder_ / "db" / "gone.csv");
        // Exists under exactly this name, but a name holding a wildcard is a pattern.
        writeBytes(folder_ / "db" / "a?.csv", "x");
        writeBytes(folder_ / "db" / "b*.csv", "x");
    }

    TempFolder folder_;
    // Built from folder_, so it has to stay declared after it.
    StartDirectory start_{folder_.path()};
};

TEST_F(StartupDatabaseTest, KeepsAnExistingFileAndFallsBackOtherwise)
{
    // The fallback is returned with its folder path, while a name that is kept comes back exactly
    // as it was given: "db/good.csv" stays relative.
    const std::string fallback = (folder_ / "z.CSV").string();
    const std::string absolute = (folder_ / "db" / "good.csv").string();
    struct Case {
        const char* what;
        std::string current;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"relative, under the start folder", "db/good.csv", "db/good.csv"},
        {"absolute", absolute, absolute},
        {"deleted file", "db/gone.csv", fallback},
        {"folder", "db", fallback},
        {"folder named like a database", "y.csv", fallback},
        {"question mark", "db/a?.csv", fallback},
        {"star", (folder_ / "db" / "b*.csv").string(), fallback},
        {"FIFO", "a.csv", fallback},
        {"dangling link", "b.csv", fallback},
        {"empty", "", fallback},
    };
    for (const Case& c : cases) EXPECT_EQ(startupDatabaseFile(start_, c.current), c.expected) << c.what;
}

// A relative name is resolved against the start folder only. The file exists in the process's
// current folder, so a plain existence check on the name would wrongly find it.
TEST_F(StartupDatabaseTest, RelativeNameIsNotTakenFromTheCurrentFolder)
{
    TempFolder elsewhere;
    writeBytes(elsewhere / "only-here.csv", "x");
    // The current folder belongs to the whole process and would affect later tests, so it is
    // remembered here and put back before the result is checked.
    const fs::path previous = fs::current_path();
    fs::current_path(elsewhere.path());
    const std::string found = startupDatabaseFile(start_, "only-here.csv");
    fs::current_path(previous);
    EXPECT_EQ(found, (folder_ / "z.CSV").string());
}

TEST(StartupDatabase, EmptyWhenNothingFits)
{
    TempFolder folder;
    writeBytes(folder / "notes.txt", "x");
    // The last extension is ".bak", so a ".csv" in the middle of the name does not make it a
    // database.
    writeBytes(folder / "list.csv.bak", "x");
    fs::create_directory(folder / "y.csv");
    const StartDirectory start(folder.path());
    EXPECT_EQ(startupDatabaseFile(start, "missing.csv"), "");
    // A start folder that does not exist gives an empty string as well, rather than an exception.
    EXPECT_EQ(startupDatabaseFile(StartDirectory(folder / "missing"), ""), "");
}

}  // namespace
}  // namespace bq
