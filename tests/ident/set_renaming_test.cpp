/*
 * Checks set renaming against real files in a temporary folder: a test writes some files, names
 * the set by its base path, renames it, then compares the names and bytes left on disk.
 * SetUnderTest joins the two steps of a rename, gathering an ImageSet and handing it to
 * renameImageSet, so both work on the same folder listing and sheets. That listing, a FolderIndex,
 * is the state shared between the readers of one test, and a preview shows its effect there
 * instead of on disk. Tests that replace files between cases therefore take a new index for each
 * case. Further fixtures add previews and .gdi track lists to the common one.
 */
#include "ident/folder_sheets.h"
#include "ident/id_reader.h"
#include "ident/image_set.h"
#include "ident/set_renaming.h"
#include "platform/folder_index.h"
#include "support/file_bytes.h"
#include "support/read_only_folder.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <map>
#include <set>
#include <vector>

namespace bq {
namespace {

using test::readBytes;
using test::TempFolder;
using test::writeBytes;

// Where a set lies and the job's listings it is gathered through.
struct SetPlace {
    // Folder plus base name without an extension: ".../X" stands for X.cue and X.bin together.
    std::string basePath;
    // Borrowed, and it must be set before a rename: SetUnderTest::rename dereferences it without a
    // check. The index has to outlive the reader.
    FolderIndex* folders = nullptr;
    FolderSheets* sheets = nullptr;  // none: the set's own
};

// A set renamed as a job renames it: gathered from its base path, then renamed as the machine's
// rename kind says; basePath follows the set.
class SetUnderTest {
public:
    SetUnderTest(const SetPlace& context, RenameKind kind) : context_(context), kind_(kind) {}

    // Gathers afresh on each call, so a second rename through the same reader starts from the base
    // path the first one left.
    RenameResult rename(const RenameRequest& request)
    {
        // Stands in when the place brings no sheets. It is declared ahead of the set so that it is
        // still alive while the set is gathered and renamed.
        FolderSheets ownSheets;
        FolderSheets* sheets = context_.sheets ? context_.sheets : &ownSheets;
        // The rename kind decides here which sheets are followed, and the same kind goes on to
        // renameImageSet. Passing two different kinds would gather by one rule and rename by
        // another.
        const ImageSet set = ImageSet::gather(context_.basePath, followedSheets(kind_), *context_.folders, *sheets);
        RenameResult result = renameImageSet(set, kind_, false, request, {context_.folders, sheets, nullptr});
        // The base path changes on a move alone, so after a refusal the reader still points at the
        // files where they lie. Moving ".../X" to "Y (J)" makes it ".../Y (J)"; the folder part
        // comes from the set, not from the request.
        if (result.moved()) context_.basePath = childPath(set.folder(), request.newName);
        return result;
    }
    // A reference into the reader: it shows the new path after a rename and is valid for as long
    // as the reader lives.
    const std::string& basePath() const { return context_.basePath; }

private:
    // A copy of the caller's place, so a rename changes this base path and not the caller's. The
    // failure test relies on that when it compares the two.
    SetPlace context_;
    RenameKind kind_;
};

// A disc set follows its cue sheet, .mds table and .gdi list; a plain set its .gdi list alone.
class DiscSetReader : public SetUnderTest {
public:
    explicit DiscSetReader(const SetPlace& context) : SetUnderTest(context, RenameKind::WithCompanions) {}
};

class PlainSetReader : public SetUnderTest {
public:
    explicit PlainSetReader(const SetPlace& context) : SetUnderTest(context, RenameKind::Plain) {}
};

using GdiSetReader = PlainSetReader;

// For tests that care just whether the files moved. Those that need the reason for a refusal or
// the stale sheets call rename themselves.
bool moved(SetUnderTest& reader, const RenameRequest& request)
{
    return reader.rename(request).moved();
}

// GoogleTest builds a new fixture object for each test, so the folder and its listing are not
// carried from one test to the next.
class SetRenaming : public ::testing::Test {
protected:
    // Readers made from this share the fixture's index, so a later one sees what an earlier one
    // did to the listing. No sheets are set, which gives each rename its own.
    SetPlace contextFor(const std::string& base)
    {
        SetPlace context;
        context.basePath = (folder / base).string();
        context.folders = &index;
        return context;
    }
    // Reads the directory itself and not the index, so it can show that a preview left the disk
    // alone while the listing changed. Subfolders are included. The names are collected before
    // returning, which lets callers delete files while looping over the result.
    std::set<std::string> names() const
    {
        std::set<std::string> out;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
            out.insert(entry.path().filename().string());
        }
        return out;
    }
    // Sets the name and leaves the other fields at their defaults; tests that want a preview or a
    // time stamp add it afterwards.
    static RenameRequest to(const std::string& newName)
    {
        RenameRequest request;
        request.newName = newName;
        return request;
    }

    TempFolder folder;
    FolderIndex index;
};

TEST_F(SetRenaming, CueAndBinBecomeTheNewNameWithTheFirstLineRewritten)
{
    // The TRACK and INDEX lines and the CRLF endings are there to be compared byte for byte
    // afterwards: only the quoted name may differ.
    writeBytes(folder / "X.cue", "FILE \"X.bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n");
    writeBytes(folder / "X.bin", "data");
    DiscSetReader reader(contextFor("X"));
    EXPECT_TRUE(moved(reader, to("Y (J)")));
    EXPECT_EQ(names(), (std::set<std::string>{"Y (J).bin", "Y (J).cue"}));
    EXPECT_EQ(readBytes(folder / "Y (J).cue"),
              "FILE \"Y (J).bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n");
    EXPECT_EQ(readBytes(folder / "Y (J).bin"), "data");
    EXPECT_EQ(reader.basePath(), (folder / "Y (J)").string());
    // The job's listing follows the moves: the next query sees the new names.
    EXPECT_EQ(index.filesWithBaseName(folder.path().string(), "Y (J)").size(), 2u);
}

TEST_F(SetRenaming, ATakenNameKeepsTheWholeSetAndItsCueAsTheyWere)
{
    // One name of the two collides: X.bin would become Y.bin, which exists. Reading the cue back
    // shows that it was not rewritten ahead of the refusal.
    writeBytes(folder / "X.cue", "FILE \"X.bin\" BINARY\r\n");
    writeBytes(folder / "X.bin", "mine");
    writeBytes(folder / "Y.bin", "someone else's");
    DiscSetReader reader(contextFor("X"));
    EXPECT_FALSE(moved(reader, to("Y")));  // Y.cue is free, but the set does not split
    EXPECT_EQ(names(), (std::set<std::string>{"X.bin", "X.cue", "Y.bin"}));
    EXPECT_EQ(readBytes(folder / "Y.bin"), "someone else's");
    EXPECT_EQ(readBytes(folder / "X.bin"), "mine");
    EXPECT_EQ(readBytes(folder / "X.cue"), "FILE \"X.bin\" BINARY\r\n");
}

TEST_F(SetRenaming, EveryMoveFailingLeavesEverythingAsItWas)
{
    writeBytes(folder / "X.cue", "FILE \"X.bin\" BINARY\r\n");
    writeBytes(folder / "X.bin", "mine");
    // Here both target names are taken, unlike the test before, and all four files are read back
    // to show that nothing was overwritten.
    writeBytes(folder / "Y.cue", "other cue");
    writeBytes(folder / "Y.bin", "other bin");
    DiscSetReader reader(contextFor("X"));
    EXPECT_FALSE(moved(reader, to("Y")));
    EXPECT_EQ(readBytes(folder / "X.cue"), "FILE \"X.bin\" BINARY\r\n");
    EXPECT_EQ(readBytes(folder / "X.bin"), "mine");
    EXPECT_EQ(readBytes(folder / "Y.cue"), "other cue");
    EXPECT_EQ(readBytes(folder / "Y.bin"), "other bin");
}

TEST_F(SetRenaming, ACueSheetOpeningWithRemarksStillFollowsItsDataFile)
{
    // The FILE line comes third, so following the sheet cannot rest on its first line. The remarks
    // must come through unchanged, including the quoted "v1.0", which is not a file name.
    writeBytes(folder / "X.cue", "REM DATE 1998\r\nREM COMMENT \"v1.0\"\r\nFILE \"X.bin\" BINARY\r\n");
    writeBytes(folder / "X.bin", "data");
    DiscSetReader reader(contextFor("X"));
    EXPECT_TRUE(moved(reader, to("Y")));
    EXPECT_EQ(readBytes(folder / "Y.cue"), "REM DATE 1998\r\nREM COMMENT \"v1.0\"\r\nFILE \"Y.bin\" BINARY\r\n");
}

TEST_F(SetRenaming, ADataFileOutsideTheSetKeepsItsNameInTheCue)
{
    // Track01.bin does not begin with the base name X, so it stays on disk and the moved sheet has
    // to go on naming it as before.
    writeBytes(folder / "X.cue", "FILE \"Track01.bin\" BINARY\r\n");
    writeBytes(folder / "Track01.bin", "");
    DiscSetReader reader(contextFor("X"));
    EXPECT_TRUE(moved(reader, to("Y")));
    EXPECT_EQ(readBytes(folder / "Y.cue"), "FILE \"Track01.bin\" BINARY\r\n");
}

// A sheet's track files named after its base name move with it, keeping what follows the base
// name; a track named otherwise keeps its name; any other sheet of the folder naming a moved
// file follows it. Only the sheets' FILE names change.
TEST_F(SetRenaming, ASheetsTracksMoveWithItAndOtherSheetsFollow)
{
    // The second FILE name differs in case from the file on disk, "Game (Track 2).bin". The sheet
    // must still find it, and afterwards it carries the disk's spelling, "Title (Track 2).bin".
    // Gamer.bin begins with the base name, but the "r" after it is no separator.
    const std::string sheet =
        "FILE \"Game (Track 1).bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n"
        "FILE \"game (track 2).bin\" BINARY\r\n  TRACK 02 AUDIO\r\n"
        "FILE \"Gamer.bin\" BINARY\r\n  TRACK 03 AUDIO\r\n";
    writeBytes(folder / "Game.cue", sheet);
    // Copy.cue has another base name and so keeps its own, yet its FILE lines must change along
    // with the tracks or it would name files that are gone.
    writeBytes(folder / "Copy.cue", sheet);
    writeBytes(folder / "Game (Track 1).bin", "data");
    writeBytes(folder / "Game (Track 2).bin", "audio");
    writeBytes(folder / "Gamer.bin", "audio 3");
    DiscSetReader reader(contextFor("Game"));
    const RenameResult result = reader.rename(to("Title"));
    EXPECT_TRUE(result.moved());
    // Empty means that no sheet was left naming old files, Copy.cue included.
    EXPECT_TRUE(result.staleSheets.empty());
    EXPECT_EQ(names(), (std::set<std::string>{"Title.cue", "Title (Track 1).bin", "Title (Track 2).bin", "Gamer.bin",
                                              "Copy.cue"}));
    const std::string after =
        "FILE \"Title (Track 1).bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n"
        "FILE \"Title (Track 2).bin\" BINARY\r\n  TRACK 02 AUDIO\r\n"
        "FILE \"Gamer.bin\" BINARY\r\n  TRACK 03 AUDIO\r\n";
    EXPECT_EQ(readBytes(folder / "Title.cue"), after);
    EXPECT_EQ(readBytes(folder / "Copy.cue"), after);
    EXPECT_EQ(readBytes(folder / "Title (Track 2).bin"), "audio");
}

// The separator after the old base name decides: a name that merely starts with the same
// letters belongs to another set, and so does a track named after another base name.
TEST_F(SetRenaming, ATrackTakesTheNewNameOnlyAfterTheBaseNameAndASeparator)
{
    // The track's name as written to disk and to the cue, and the name expected in both places
    // after renaming Z to T.
    struct Case {
        std::string track;
        std::string after;
    };
    // In the moving cases a blank, "[", "_", "-" or "." follows the base name; in "Z1.bin" a digit
    // does and in "Zelda.cdi" a letter, so they stay. "z (track 1).bin" shows that the base name
    // matches in either case while the remainder keeps its own. "Z.1.bin" moves because the cue
    // names it; without a sheet, a longer dotted name is a separate set.
    const std::vector<Case> cases = {
        {"Z (Track 1).bin", "T (Track 1).bin"},
        {"Z[1].bin", "T[1].bin"},
        {"Z_1.bin", "T_1.bin"},
        {"Z-1.bin", "T-1.bin"},
        {"Z.1.bin", "T.1.bin"},
        {"z (track 1).bin", "T (track 1).bin"},
        {"Zelda.cdi", "Zelda.cdi"},
        {"Z1.bin", "Z1.bin"},
        {"track01.bin", "track01.bin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track);
        for (const std::string& name : names()) std::filesystem::remove(folder / name);
        // The files are removed and written without telling any index, so a listing taken for the
        // previous case could be out of date. Each case gets its own.
        FolderIndex fresh;
        SetPlace context = contextFor("Z");
        context.folders = &fresh;
        writeBytes(folder / "Z.cue", "FILE \"" + c.track + "\" BINARY\n");
        writeBytes(folder / c.track, "track");
        DiscSetReader reader(context);
        EXPECT_TRUE(moved(reader, to("T")));
        EXPECT_EQ(names(), (std::set<std::string>{"T.cue", c.after}));
        EXPECT_EQ(readBytes(folder / "T.cue"), "FILE \"" + c.after + "\" BINARY\n");
    }
}

TEST_F(SetRenaming, FilesOfAnotherSetWithALongerNameStayOut)
{
    // Game.1.gba and its save are the set "Game.1": renaming "Game" must not take them along.
    writeBytes(folder / "Game.1.gba", "other image");
    writeBytes(folder / "Game.1.sav", "other save");
    writeBytes(folder / "Game.gba", "image");
    // A name that is nothing but a dot and letters must not be drawn into the set either.
    writeBytes(folder / ".sav", "dotfile");
    DiscSetReader reader(contextFor("Game"));
    EXPECT_TRUE(moved(reader, to("Y")));
    EXPECT_EQ(names(), (std::set<std::string>{".sav", "Game.1.gba", "Game.1.sav", "Y.gba"}));
    EXPECT_EQ(readBytes(folder / "Y.gba"), "image");
}

TEST_F(SetRenaming, AnEmptyBaseNameRenamesNothing)
{
    writeBytes(folder / ".gba", "");
    writeBytes(folder / ".hidden", "");
    // Joining the folder with an empty name gives a path ending in a slash, so the base name is
    // empty. Were it matched as a prefix it would fit every file here, which is why the set has to
    // come out empty.
    DiscSetReader reader(contextFor(""));
    EXPECT_FALSE(moved(reader, to("Y")));
    EXPECT_EQ(names(), (std::set<std::string>{".gba", ".hidden"}));
}

TEST_F(SetRenaming, OldIsoBesideIsoStaysAsItIs)
{
    writeBytes(folder / "X.iso", "iso");
    // Its base name is "X.old", not "X", just as Game.1.gba belongs to "Game.1".
    writeBytes(folder / "X.old.iso", "old");
    DiscSetReader reader(contextFor("X"));
    EXPECT_TRUE(moved(reader, to("Y")));
    EXPECT_EQ(names(), (std::set<std::string>{"X.old.iso", "Y.iso"}));
    EXPECT_EQ(readBytes(folder / "Y.iso"), "iso");
    EXPECT_EQ(readBytes(folder / "X.old.iso"), "old");
}

TEST_F(SetRenaming, MdsTableNamesTheRenamedImage)
{
    // A filler byte other than zero, so that a stray write into the table shows up when the first
    // 216 bytes are compared.
    std::string mds(200, 'h');
    // Writes a 32-bit value with the lowest byte first: 200 becomes C8 00 00 00.
    const auto put32 = [&](size_t at, std::uint32_t v) {
        for (size_t i = 0; i < 4; ++i) mds[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put32(160, 1);
    // 200 is the length of the filler, hence the position where the 16-byte entry is appended.
    put32(164, 200);
    std::string entry(16, '\0');
    // The name follows the entry, at 200 + 16 = 216. That fits in one byte, and the zeros after it
    // make it the same number when read as a wider little-endian value.
    entry[0] = static_cast<char>(216);
    mds += entry + std::string("*.mdf") + '\0';
    writeBytes(folder / "X.mds", mds);
    writeBytes(folder / "X.mdf", "image");
    DiscSetReader reader(contextFor("X"));
    EXPECT_TRUE(moved(reader, to("Y")));
    EXPECT_EQ(names(), (std::set<std::string>{"Y.mdf", "Y.mds"}));
    const std::string rewritten = readBytes(folder / "Y.mds");
    EXPECT_EQ(rewritten.substr(0, 216), mds.substr(0, 216));
    // The wildcard "*.mdf" gives way to the real file name, ending in its zero byte. Both names
    // have five characters, so the table keeps its length and its offsets still hold.
    EXPECT_EQ(rewritten.substr(216), std::string("Y.mdf") + '\0');
}

TEST_F(SetRenaming, TemporaryNamedEntryNeverHasItsCueRewritten)
{
    // The same shape as the first test with a base name that is treated as an exception: the set
    // moves, but the FILE line keeps the old name.
    writeBytes(folder / "BarrowquintTemporally.cue", "FILE \"BarrowquintTemporally.bin\" BINARY\r\n");
    writeBytes(folder / "BarrowquintTemporally.bin", "");
    DiscSetReader reader(contextFor("BarrowquintTemporally"));
    EXPECT_TRUE(moved(reader, to("Y")));
    EXPECT_EQ(readBytes(folder / "Y.cue"), "FILE \"BarrowquintTemporally.bin\" BINARY\r\n");
}

TEST_F(SetRenaming, PlainRenameLeavesTheCueAlone)
{
    writeBytes(folder / "X.gba", "");
    // The cue shares the base name, so it moves with the set; a plain set does not follow cue
    // sheets, so its text still says X.gba.
    writeBytes(folder / "X.cue", "FILE \"X.gba\" BINARY\r\n");
    PlainSetReader reader(contextFor("X"));
    EXPECT_TRUE(moved(reader, to("Y")));
    EXPECT_EQ(readBytes(folder / "Y.cue"), "FILE \"X.gba\" BINARY\r\n");
    EXPECT_EQ(names(), (std::set<std::string>{"Y.cue", "Y.gba"}));
}

TEST_F(SetRenaming, NamesAreMatchedWithoutRegardToCaseAndKeepTheirExtension)
{
    // The base name matches "X" in lower case too, and the upper-case extension survives as Y.GBA.
    // Xtra.gba has no separator after the X and stays out.
    writeBytes(folder / "x.GBA", "");
    writeBytes(folder / "X.sav", "");
    writeBytes(folder / "Xtra.gba", "");
    PlainSetReader reader(contextFor("X"));
    EXPECT_TRUE(moved(reader, to("Y")));
    EXPECT_EQ(names(), (std::set<std::string>{"Xtra.gba", "Y.GBA", "Y.sav"}));
}

TEST_F(SetRenaming, TimeStampsAreSetEvenWhenEveryMoveFails)
{
    writeBytes(folder / "X.gba", "");
    // Takes the target name so that the move is refused, and also serves as the file whose time
    // must not change.
    writeBytes(folder / "Y.gba", "");
    PlainSetReader reader(contextFor("X"));
    RenameRequest request = to("Y");
    request.setTimestamp = true;
    request.releaseTime = 946652400;
    EXPECT_FALSE(moved(reader, request));
    struct stat status {};
    // The file is looked up under its old name, since the stamp is applied although the move did
    // not happen.
    ASSERT_EQ(::stat((folder / "X.gba").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtime, 946652400);
    ASSERT_EQ(::stat((folder / "Y.gba").c_str(), &status), 0);
    EXPECT_NE(status.st_mtime, 946652400);  // not part of the set
}

TEST_F(SetRenaming, NoReleaseTimeLeavesTheTimesAlone)
{
    writeBytes(folder / "X.gba", "");
    struct stat before {};
    ASSERT_EQ(::stat((folder / "X.gba").c_str(), &before), 0);
    PlainSetReader reader(contextFor("X"));
    RenameRequest request = to("Y");
    // Asking for a time stamp without giving a release time must change nothing; releaseTime keeps
    // the default that to() leaves.
    request.setTimestamp = true;
    EXPECT_TRUE(moved(reader, request));
    struct stat after {};
    ASSERT_EQ(::stat((folder / "Y.gba").c_str(), &after), 0);
    EXPECT_EQ(after.st_mtime, before.st_mtime);
}

TEST_F(SetRenaming, NamesThatWouldLeaveTheFolderOrNameNothingAreRefused)
{
    // The folder exists, so "sub/Y" would be a reachable target. The refusal must come from the
    // name itself and not from a missing directory.
    std::filesystem::create_directory(folder / "sub");
    writeBytes(folder / "X.gba", "");
    for (const char* bad : {"sub/Y", "../Y", "", ".."}) {
        PlainSetReader reader(contextFor("X"));
        EXPECT_FALSE(moved(reader, to(bad))) << bad;
    }
    EXPECT_EQ(names(), (std::set<std::string>{"X.gba", "sub"}));
    EXPECT_TRUE(std::filesystem::is_empty(folder / "sub"));
}

TEST_F(SetRenaming, AnAlreadyNamedSetSaysSoAndStays)
{
    writeBytes(folder / "Y.gba", "");
    writeBytes(folder / "Y.sav", "");
    PlainSetReader reader(contextFor("Y"));
    // The target files exist, but they are the set's own. That has to be reported as already named
    // and not as a name taken by someone else.
    EXPECT_EQ(reader.rename(to("Y")).status, RenameStatus::AlreadyNamed);
    EXPECT_EQ(names(), (std::set<std::string>{"Y.gba", "Y.sav"}));
}

TEST_F(SetRenaming, EachFailureSaysWhyAndMovesNothing)
{
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::string newName;
        RenameStatus status;
        // Base name the set is gathered from; the "AB" case overrides it. That case needs a file
        // system that tells Ab.gba from aB.gba, or the second write would replace the first.
        std::string base = "X";
    };
    const std::string longName(252, 'n');  // fits with ".gba", not with ".sram"
    const std::vector<Case> cases = {
        {"taken by a single file", {"X.gba", "Y.gba"}, "Y", RenameStatus::NameTaken},
        {"taken for one file of two", {"X.gba", "X.sav", "Y.sav"}, "Y", RenameStatus::NameTaken},
        // No file holds the base name exactly, so both are the set, and they would share a name.
        {"two files of the set given one name", {"Ab.gba", "aB.gba"}, "Y", RenameStatus::NameTaken, "AB"},
        {"too long for one file of the set", {"X.gba", "X.sram"}, longName, RenameStatus::NameTooLong},
        {"reaching into a folder", {"X.gba"}, "a/b", RenameStatus::InvalidName},
        {"empty", {"X.gba"}, "", RenameStatus::InvalidName},
    };
    // A preview decides the same.
    for (const bool dryRun : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (dryRun ? ", previewed" : ""));
            // Cases reuse names such as X.gba, so each gets a folder and an index of its own, and
            // nothing from a real run reaches the preview of the same case.
            TempFolder own;
            FolderIndex ownIndex;
            // Each file holds its own name as content, so reading it back also catches two files
            // that were swapped or overwritten.
            for (const std::string& file : c.files) writeBytes(own / file, file);
            SetPlace context;
            context.basePath = (own / c.base).string();
            context.folders = &ownIndex;
            PlainSetReader reader(context);
            RenameRequest request = to(c.newName);
            request.dryRun = dryRun;
            EXPECT_EQ(reader.rename(request).status, c.status);
            for (const std::string& file : c.files) EXPECT_EQ(readBytes(own / file), file);
            // A refused rename must leave the reader on the old base path, or a later step would
            // look for a set that is not there.
            EXPECT_EQ(reader.basePath(), context.basePath);
        }
    }
}

TEST_F(SetRenaming, AFolderThatMayNotBeWrittenIsPermissionDenied)
{
    writeBytes(folder / "X.gba", "image");
    PlainSetReader reader(contextFor("X"));
    // Declared outside the block so that the read-only guard is gone before the result and the
    // folder are checked.
    RenameResult result;
    {
        test::ReadOnlyFolder readOnly(folder.path());
        // Without a folder that really refuses writes the rename would succeed, so the test is
        // skipped instead of failing.
        if (!readOnly.active()) GTEST_SKIP() << "this file system cannot refuse writes";
        result = reader.rename(to("Y"));
    }
    EXPECT_EQ(result.status, RenameStatus::PermissionDenied);
    EXPECT_EQ(names(), std::set<std::string>{"X.gba"});
}

// --- Previews ------------------------------------------------------------------------------

class SetPreview : public SetRenaming {
protected:
    // Uses a new reader each time, so what one preview passes on to the next is carried by the
    // fixture's index alone. The time stamp is requested as well, so that a preview that touched
    // file times would be noticed.
    RenameStatus preview(const std::string& base, const std::string& newName)
    {
        DiscSetReader reader(contextFor(base));
        RenameRequest request = to(newName);
        request.dryRun = true;
        request.setTimestamp = true;
        request.releaseTime = 86400;
        return reader.rename(request).status;
    }
    // A snapshot of names and bytes read from disk. It says nothing of file times, which the test
    // compares separately.
    std::map<std::string, std::string> contents() const
    {
        std::map<std::string, std::string> out;
        for (const std::string& name : names()) out[name] = readBytes(folder / name);
        return out;
    }
    std::string path() const { return folder.path().string(); }
};

// Each previewed move leaves the listing as the real move would: the new name taken, the old
// one free for a later set of the run; the files, their sheets and their times stay as they were.
TEST_F(SetPreview, LaterSetsMeetTheNamesEarlierPreviewsTook)
{
    writeBytes(folder / "A.cue", "FILE \"A.bin\" BINARY\r\n");
    writeBytes(folder / "A.bin", "a");
    writeBytes(folder / "B.bin", "b");
    writeBytes(folder / "C.iso", "c");
    const auto before = contents();
    struct stat status {};
    ASSERT_EQ(::stat((folder / "A.bin").c_str(), &status), 0);

    EXPECT_EQ(preview("A", "Title"), RenameStatus::Moved);
    EXPECT_EQ(preview("B", "Title"), RenameStatus::NameTaken);  // Title.bin is A's now
    EXPECT_EQ(preview("C", "A"), RenameStatus::Moved);          // A's names are free again
    // No file called Title exists on disk; the set is found because the first preview put its
    // names into the listing.
    EXPECT_EQ(preview("Title", "Title"), RenameStatus::AlreadyNamed);

    EXPECT_EQ(index.filesWithBaseName(path(), "Title"), (std::vector<std::string>{"Title.bin", "Title.cue"}));
    // A.iso is what C.iso became in the listing. A.cue and A.bin must be missing here although
    // both still lie on disk.
    EXPECT_EQ(index.filesWithBaseName(path(), "A"), std::vector<std::string>{"A.iso"});
    EXPECT_TRUE(index.filesWithBaseName(path(), "C").empty());
    EXPECT_EQ(contents(), before);
    struct stat after {};
    ASSERT_EQ(::stat((folder / "A.bin").c_str(), &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, status.st_mtim.tv_sec);
}

TEST_F(SetPreview, AFolderThatMayNotBeWrittenIsPermissionDenied)
{
    writeBytes(folder / "X.bin", "image");
    // Taken after the file is written, since the folder accepts no new files from here on. The
    // preview has to report the refusal that a real move would meet.
    test::ReadOnlyFolder readOnly(folder.path());
    if (!readOnly.active()) GTEST_SKIP() << "this file system cannot refuse writes";
    EXPECT_EQ(preview("X", "Y"), RenameStatus::PermissionDenied);
    EXPECT_EQ(preview("X", "X"), RenameStatus::AlreadyNamed);  // nothing would move
}

TEST_F(SetRenaming, ACueSheetThatCannotBeRewrittenIsNamedAfterTheMove)
{
    // A sheet too large to be one is moved with its set but cannot be read back to follow it.
    writeBytes(folder / "X.bin", "data");
    writeBytes(folder / "X.cue", "FILE \"X.bin\" BINARY\r\n");
    // Grows the sheet to 17 MiB, padding it with zero bytes. The FILE line at its start is still
    // well formed, so the size is what keeps it from being rewritten.
    std::filesystem::resize_file(folder / "X.cue", 17 * 1024 * 1024);
    DiscSetReader reader(contextFor("X"));
    const RenameResult result = reader.rename(to("Y"));
    EXPECT_EQ(result.status, RenameStatus::Moved);
    // The move stands and is not taken back; the sheet left behind is reported by its full path
    // under the new name, where the caller can find it.
    EXPECT_EQ(result.staleSheets, std::vector<std::string>{(folder / "Y.cue").string()});
    EXPECT_EQ(names(), (std::set<std::string>{"Y.bin", "Y.cue"}));
}

// ---- .gdi sets ----

class GdiSetRenaming : public SetRenaming {
protected:
    // The list is written as Game.gdi whatever the tracks are called, so the set must be gathered
    // from the base name "Game".
    void writeSet(const std::string& list, const std::vector<std::string>& trackFiles)
    {
        writeBytes(folder / "Game.gdi", list);
        for (const std::string& name : trackFiles) writeBytes(folder / name, "track " + name);
    }
};

TEST_F(GdiSetRenaming, TrackFilesNamedAfterTheSetMoveWithItAndTheListNamesThem)
{
    struct Case {
        const char* what;
        std::string list;
        std::vector<std::string> trackFiles;
        std::string newName;
        std::set<std::string> namesAfter;
        std::string listAfter;
    };
    // In the first case the bare game_02.raw becomes "伝説 Title_02.raw" in quotes, because a blank
    // would otherwise split the field; track03.bin stays unquoted. Game.bin in the second moves as
    // a file of the set's own base name, while the "2" in Game2.bin is no separator. The first
    // list holds plain ASCII and afterwards carries the title in the same bytes as the file names.
    const std::vector<Case> cases = {
        {"quoted, bare in another case, and a track of another name; a blank makes a bare name quoted",
         "3\r\n1 0 4 2352 \"Game (Track 1).bin\" 0\r\n2 750 0 2352 game_02.raw 0\r\n3 45000 4 2352 track03.bin 0\r\n",
         {"Game (Track 1).bin", "game_02.raw", "track03.bin"},
         "伝説 Title",
         {"伝説 Title.gdi", "伝説 Title (Track 1).bin", "伝説 Title_02.raw", "track03.bin"},
         "3\r\n1 0 4 2352 \"伝説 Title (Track 1).bin\" 0\r\n2 750 0 2352 \"伝説 Title_02.raw\" 0\r\n"
         "3 45000 4 2352 track03.bin 0\r\n"},
        {"a track named as the set's files are, and one whose name only starts like them; LF lines kept",
         "2\n1 0 4 2352 Game.bin 0\n2 45000 4 2352 Game2.bin 0\n",
         {"Game.bin", "Game2.bin"},
         "Title",
         {"Title.gdi", "Title.bin", "Game2.bin"},
         "2\n1 0 4 2352 Title.bin 0\n2 45000 4 2352 Game2.bin 0\n"},
        {"tracks of other names only: the list stays byte for byte",
         "1\n1 0 4 2352 track01.bin 0\n",
         {"track01.bin"},
         "Title",
         {"Title.gdi", "track01.bin"},
         "1\n1 0 4 2352 track01.bin 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& name : names()) std::filesystem::remove(folder / name);
        // Files are swapped between cases behind the index's back, so the listing starts anew here
        // too.
        FolderIndex fresh;
        SetPlace context = contextFor("Game");
        context.folders = &fresh;
        writeSet(c.list, c.trackFiles);
        GdiSetReader reader(context);
        const RenameResult result = reader.rename(to(c.newName));
        EXPECT_EQ(result.status, RenameStatus::Moved);
        EXPECT_TRUE(result.staleSheets.empty());
        EXPECT_EQ(names(), c.namesAfter);
        EXPECT_EQ(readBytes(folder / (c.newName + ".gdi")), c.listAfter);
    }
}

TEST_F(GdiSetRenaming, AListInCp932StaysInCp932)
{
    // ゲーム (Track 1).bin and 伝説 (Track 1).bin as CP932 writes them.
    const std::string game = "\x83\x51\x81\x5B\x83\x80";
    const std::string densetsu = "\x93\x60\x90\xE0";
    writeBytes(folder / "ゲーム.gdi", "1\r\n1 45000 4 2352 \"" + game + " (Track 1).bin\" 0\r\n");
    writeBytes(folder / "ゲーム (Track 1).bin", "track");
    GdiSetReader reader(contextFor("ゲーム"));
    EXPECT_TRUE(moved(reader, to("伝説")));
    EXPECT_EQ(names(), (std::set<std::string>{"伝説.gdi", "伝説 (Track 1).bin"}));
    EXPECT_EQ(readBytes(folder / "伝説.gdi"), "1\r\n1 45000 4 2352 \"" + densetsu + " (Track 1).bin\" 0\r\n");
}

TEST_F(GdiSetRenaming, ATakenTrackNameKeepsTheWholeSetAsItWas)
{
    const std::string list = "1\n1 45000 4 2352 \"Game (Track 1).bin\" 0\n";
    writeSet(list, {"Game (Track 1).bin"});
    // Title.gdi itself is free. The collision comes from a track that belongs to the set through
    // the list, so track targets must be checked before anything moves.
    writeBytes(folder / "Title (Track 1).bin", "another set's");
    GdiSetReader reader(contextFor("Game"));
    EXPECT_EQ(reader.rename(to("Title")).status, RenameStatus::NameTaken);
    EXPECT_EQ(names(), (std::set<std::string>{"Game.gdi", "Game (Track 1).bin", "Title (Track 1).bin"}));
    EXPECT_EQ(readBytes(folder / "Game.gdi"), list);
}

TEST_F(GdiSetRenaming, ANewNameNoListCanHoldMovesNothing)
{
    // A double quote cannot stand in a list's file name: the set would be left with a list naming
    // files that are gone, so it stays as it is.
    const std::string list = "1\n1 45000 4 2352 Game_01.bin 0\n";
    writeSet(list, {"Game_01.bin"});
    GdiSetReader reader(contextFor("Game"));
    // A double quote is allowed in a POSIX file name, so it is the .gdi list that rules this name
    // out.
    EXPECT_EQ(reader.rename(to("Say \"Hi\"")).status, RenameStatus::InvalidName);
    EXPECT_EQ(names(), (std::set<std::string>{"Game.gdi", "Game_01.bin"}));
    EXPECT_EQ(readBytes(folder / "Game.gdi"), list);
}

TEST_F(GdiSetRenaming, APreviewTakesTheTrackNamesInTheListingAlone)
{
    writeSet("1\n1 45000 4 2352 Game_01.bin 0\n", {"Game_01.bin"});
    GdiSetReader reader(contextFor("Game"));
    RenameRequest request = to("Title");
    request.dryRun = true;
    EXPECT_EQ(reader.rename(request).status, RenameStatus::Moved);
    // The listing holds the track under its new name while the directory, read next, still shows
    // the old one. A later set of the same run would therefore find Title_01.bin taken.
    EXPECT_TRUE(index.holds(folder.path().string(), "Title_01.bin"));
    EXPECT_EQ(names(), (std::set<std::string>{"Game.gdi", "Game_01.bin"}));
}

}  // namespace
}  // namespace bq
