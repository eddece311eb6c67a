// --m3u: the discs of a multi-disc game (a subfolder holding several renamed discs of one title)
// get TITLE.m3u beside them, naming each disc's sheet or image in disc order. It is never
// written over a file of that name, a preview only names it, and undo removes it while it holds
// what the run wrote, and never a file a journal names outside the run's folder.

#include "e2e/disc_cli_test.h"
#include "e2e/journal_records.h"
#include "platform/json_value.h"
#include "platform/sha256.h"
#include "support/chd_builder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace bq {
namespace {

namespace fs = std::filesystem;
using test::contains;
using test::databaseLine;
using test::DiscContent;
using test::DiscLayout;
using test::Files;
using test::ProgramResult;
using test::readBytes;
using test::TimedTree;
using test::timedTreeOf;
using test::writeBytes;
using test::writeTree;

const std::string kExists = "Playlist not written, a file of that name exists : ";
const std::string kWouldWrite = "Would write the playlist : ";
const std::string kRefused = "Refused a journal record that fails its checks; nothing was done for it : ";
const std::string kChanged = "Playlist not removed, it is not the file the run wrote : ";

class M3uPlaylists : public test::DiscCliTest {
protected:
    // The PlayStation discs SLPS_012.3N, N from 4 on, whose identifiers are SLPS0123N.
    DiscContent disc(int number) { return psDisc("SLPS_012." + std::to_string(33 + number), number); }
    static std::string idOf(int number) { return "SLPS0123" + std::to_string(3 + number); }

    // Two discs of one game as cue sheets and bins in the subfolder "game": the second disc's
    // set comes first in name order, so that only the disc numbers can put them in order.
    void writeTwoCueDiscs()
    {
        writeSet("game", test::discSetFiles("a", DiscLayout::CueBin, disc(2)));
        writeSet("game", test::discSetFiles("b", DiscLayout::CueBin, disc(1)));
        database_ = writeDatabase(
            {databaseLine(idOf(1), "Some Game (Disc 1)", "PS"), databaseLine(idOf(2), "Some Game (Disc 2)", "PS")});
    }

    void writeSet(const std::string& folder, const Files& files)
    {
        for (const auto& [name, bytes] : files) {
            fs::create_directories(images() / folder);
            writeBytes(images() / folder / name, bytes);
        }
    }

    ProgramResult rename(std::vector<std::string> extra = {})
    {
        extra.insert(extra.begin(), {"--subfolders", "--m3u"});
        return runRename("PS", database_, extra);
    }

    std::string database_;
};

TEST_F(M3uPlaylists, TwoCueDiscsGetTheirPlaylistInDiscOrderAndUndoRemovesIt)
{
    writeTwoCueDiscs();
    const TimedTree before = timedTreeOf(images());

    const ProgramResult renamed = rename();

    ASSERT_EQ(renamed.exitStatus, 0) << renamed.err;
    EXPECT_EQ(readBytes(images() / "game/Some Game.m3u"), "Some Game (Disc 1).cue\nSome Game (Disc 2).cue\n");
    EXPECT_TRUE(fs::exists(images() / "game/Some Game (Disc 2).bin"));
    ASSERT_EQ(test::journalsOf(start()).size(), 1u);
    EXPECT_TRUE(test::holdsRecord(test::journalsOf(start()).back(), "playlist"));

    // A second run finds the very playlist it would write, and neither reports nor touches it.
    const TimedTree afterFirst = timedTreeOf(images());
    const ProgramResult again = rename();
    EXPECT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_FALSE(contains(again.err, "Playlist")) << again.err;
    EXPECT_EQ(timedTreeOf(images()), afterFirst);

    const ProgramResult undone = run({"undo"});

    EXPECT_EQ(undone.exitStatus, 0) << undone.err;
    EXPECT_TRUE(contains(undone.out, "Playlists removed:1")) << undone.out;
    EXPECT_EQ(timedTreeOf(images()), before);
}

// The folder pass renames the discs' folder after the game; the playlist, written first, goes
// along, and its relative names still name the discs. Undo puts back folder, discs and all.
TEST_F(M3uPlaylists, ThreeChdDiscsInAFolderThePassRenamesKeepTheirPlaylistThere)
{
    if (!test::programOnPath("chdman")) GTEST_SKIP() << "chdman (mame-tools) is not installed";
    const fs::path sources = root() / "sources";
    std::vector<std::string> lines;
    for (int number = 1; number <= 3; ++number) {
        const std::string base = "disc" + std::to_string(number);
        for (const auto& [name, bytes] : test::discSetFiles(base, DiscLayout::CueBin, disc(number))) {
            fs::create_directories(sources);
            writeBytes(sources / name, bytes);
        }
        // Named against disc order, as a dump may be.
        const fs::path chd = images() / "dump" / ("z" + std::to_string(4 - number) + ".chd");
        fs::create_directories(chd.parent_path());
        const ProgramResult made = test::makeCdChd(sources / (base + ".cue"), chd, "cdzl");
        ASSERT_EQ(made.exitStatus, 0) << made.err;
        lines.push_back(databaseLine(idOf(number), "Other Disc " + std::to_string(number), "PS"));
    }
    database_ = writeDatabase(lines);
    const TimedTree before = timedTreeOf(images());

    const ProgramResult renamed = rename({"--rename-folders"});

    ASSERT_EQ(renamed.exitStatus, 0) << renamed.err;
    EXPECT_FALSE(fs::exists(images() / "dump"));
    EXPECT_EQ(readBytes(images() / "Other/Other.m3u"), "Other Disc 1.chd\nOther Disc 2.chd\nOther Disc 3.chd\n");
    for (int number = 1; number <= 3; ++number)
        EXPECT_TRUE(fs::exists(images() / "Other" / ("Other Disc " + std::to_string(number) + ".chd")));

    const ProgramResult undone = run({"undo"});

    EXPECT_EQ(undone.exitStatus, 0) << undone.err;
    EXPECT_EQ(timedTreeOf(images()), before);
}

TEST_F(M3uPlaylists, AFileOfThePlaylistsNameIsNeverOverwrittenAndIsReported)
{
    writeTwoCueDiscs();
    writeBytes(images() / "game/Some Game.m3u", "the user's own list\n");

    const ProgramResult renamed = rename();

    EXPECT_EQ(renamed.exitStatus, 0) << renamed.err;
    EXPECT_TRUE(contains(renamed.err, kExists + (images() / "game/Some Game.m3u").string())) << renamed.err;
    EXPECT_EQ(readBytes(images() / "game/Some Game.m3u"), "the user's own list\n");
    EXPECT_TRUE(fs::exists(images() / "game/Some Game (Disc 1).cue"));
    // Undo leaves the user's file, which the run never wrote.
    ASSERT_EQ(run({"undo"}).exitStatus, 0);
    EXPECT_EQ(readBytes(images() / "game/Some Game.m3u"), "the user's own list\n");
}

// A disc the database does not know keeps its name: a playlist of the others would lack it, and
// would stand in the way of the whole one once the database knows it.
TEST_F(M3uPlaylists, AGameWithADiscLeftUnnamedGetsNoPlaylistUntilEveryDiscIsNamed)
{
    writeTwoCueDiscs();
    writeSet("game", test::discSetFiles("c", DiscLayout::CueBin, disc(3)));

    const ProgramResult renamed = rename();

    EXPECT_EQ(renamed.exitStatus, 0) << renamed.err;
    EXPECT_TRUE(contains(renamed.err, "No playlist, an image of the folder was identified but not renamed"))
        << renamed.err;
    EXPECT_FALSE(fs::exists(images() / "game/Some Game.m3u"));

    writeDatabase({databaseLine(idOf(1), "Some Game (Disc 1)", "PS"), databaseLine(idOf(2), "Some Game (Disc 2)", "PS"),
                   databaseLine(idOf(3), "Some Game (Disc 3)", "PS")});
    ASSERT_EQ(rename().exitStatus, 0);
    EXPECT_EQ(readBytes(images() / "game/Some Game.m3u"),
              "Some Game (Disc 1).cue\nSome Game (Disc 2).cue\nSome Game (Disc 3).cue\n");
}

TEST_F(M3uPlaylists, ADryRunNamesThePlaylistAndWritesNothing)
{
    writeTwoCueDiscs();
    const TimedTree before = timedTreeOf(images());

    const ProgramResult previewed = rename({"--dry-run"});

    EXPECT_EQ(previewed.exitStatus, 0) << previewed.err;
    EXPECT_TRUE(contains(previewed.out, kWouldWrite + (images() / "game/Some Game.m3u").string())) << previewed.out;
    EXPECT_EQ(timedTreeOf(images()), before);
    EXPECT_TRUE(test::journalsOf(start()).empty());
}

// A playlist changed since the run is the user's now: undo keeps it and says so; the discs go back.
TEST_F(M3uPlaylists, UndoKeepsAPlaylistChangedSinceTheRun)
{
    writeTwoCueDiscs();
    ASSERT_EQ(rename().exitStatus, 0);
    const fs::path playlist = images() / "game/Some Game.m3u";
    writeBytes(playlist, readBytes(playlist) + "Bonus Disc.cue\n");

    const ProgramResult undone = run({"undo"});

    EXPECT_EQ(undone.exitStatus, 0) << undone.err;
    EXPECT_TRUE(contains(undone.err, kChanged + playlist.string())) << undone.err;
    EXPECT_EQ(readBytes(playlist), "Some Game (Disc 1).cue\nSome Game (Disc 2).cue\nBonus Disc.cue\n");
    EXPECT_TRUE(fs::exists(images() / "game/a.cue"));
    EXPECT_TRUE(fs::exists(images() / "game/b.bin"));
}

// A journal is anyone's writing: one naming a playlist outside the run's folder, or a file that
// is no playlist, is refused, and the file stays, though its size and hash are the journal's.
TEST_F(M3uPlaylists, UndoRefusesAJournalPlaylistOutsideTheRunsFolder)
{
    const fs::path decoy = root() / "decoy";
    const std::string victim = "a file the journal would have removed\n";
    writeTree(decoy, {{"victim.m3u", victim}});
    writeTree(images(), {{"notes.txt", victim}, {"sub/victim.m3u", victim}});
    fs::create_symlink(decoy, images() / "link");
    struct stat status {};
    ASSERT_EQ(::stat(images().c_str(), &status), 0);
    const std::string runLine = JsonValue(JsonValue::Object{{"record", "run"},
                                                            {"started", "2020-01-01 00:00:00"},
                                                            {"folder", images().string()},
                                                            {"machine", "PS"},
                                                            {"folder-dev", static_cast<std::int64_t>(status.st_dev)},
                                                            {"folder-ino", static_cast<std::int64_t>(status.st_ino)}})
                                    .serialized();
    const struct {
        std::string folder;
        std::string name;
        std::string why;
    } cases[] = {
        {decoy.string(), "victim.m3u", "lies outside the run's folder"},
        {images().string() + "/sub/../../decoy", "victim.m3u", "lies outside the run's folder"},
        {images().string(), "../decoy/victim.m3u", "is no playlist's name in one folder"},
        {images().string(), "notes.txt", "is no playlist's name in one folder"},
        {(images() / "link").string(), "victim.m3u", "without a link"},
    };
    for (const auto& c : cases) {
        const fs::path journal = start() / "log/journal/20200101-000000.jsonl";
        fs::create_directories(journal.parent_path());
        const JsonValue playlist = JsonValue::Object{{"record", "playlist"},
                                                     {"playlist", 1},
                                                     {"folder", c.folder},
                                                     {"name", c.name},
                                                     {"size", static_cast<std::int64_t>(victim.size())},
                                                     {"sha256", sha256Hex(victim)}};
        writeBytes(journal, runLine + "\n" + playlist.serialized() + "\n" +
                                R"({"record":"playlist-done","playlist":1})" + "\n" + R"({"record":"run-end"})" + "\n");

        const ProgramResult undone = run({"undo"});

        EXPECT_EQ(undone.exitStatus, 1) << c.folder << " " << c.name << "\n" << undone.err;
        EXPECT_TRUE(contains(undone.err, kRefused + journal.string() + ":2 (")) << undone.err;
        EXPECT_TRUE(contains(undone.err, c.why)) << c.folder << " " << c.name << "\n" << undone.err;
        EXPECT_EQ(readBytes(decoy / "victim.m3u"), victim);
        EXPECT_EQ(readBytes(images() / "notes.txt"), victim);
        EXPECT_EQ(readBytes(images() / "sub/victim.m3u"), victim);
        fs::remove_all(start() / "log");
    }
}

}  // namespace
}  // namespace bq
