// Disc sets of several files renamed as one: a cue sheet with a file per track as dumps are
// commonly published, CloneCD images with their control and subchannel files, GD-ROM track
// lists and .mds tables. Every file of the set takes the new name, every sheet names the files
// as they are after the run, the release date reaches every file, and undo puts it all back.

#include "e2e/disc_cli_test.h"
#include "support/archive_builder.h"
#include "support/cue_track_set.h"
#include "support/disc_layout.h"
#include "support/gd_rom_layout.h"
#include "support/iso_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace bq {
namespace {

namespace fs = std::filesystem;
namespace cp932 = test::cp932;
using test::asTree;
using test::CueTrack;
using test::CueTrackSet;
using test::databaseLine;
using test::DiscContent;
using test::DiscLayout;
using test::Files;
using test::renameSummary;
using test::SetMaker;
using test::stored;
using test::Tree;
using test::treeOf;
using test::writeTree;

constexpr size_t kSector = 2048;
constexpr size_t kRawSector = 2352;
// What the database calls every disc here (cp932::kDensetsu), as a file name.
const std::string kTitle = "伝説の剣";
const std::string kReleaseDate = "20040708";
constexpr std::int64_t kRelease = 1089212400;  // 2004-07-08 00:00 in JST
// Lines a dumping program writes before the FILE lines; one names a track file, and must stay
// as it is when the files are renamed, as must every other byte that is no FILE line's name.
const std::string kPreamble =
    "REM GENRE \"Action\"\r\nREM COMMENT \"Multi (Track 1).bin\"\r\nCATALOG 0000000000000\r\n";

// A disc of one machine and where its reader finds it: the data track raw, as a track file of
// its own holds it, the same disc for the one-file layouts, and the identifier it is known by.
struct MachineDisc {
    std::string machine;
    std::string dataType;   // the data track's TRACK type
    std::string dataTrack;  // its raw sectors
    DiscContent disc;       // the same disc as one image (CloneCD)
    std::string id;
    bool dataSecond = false;   // behind an audio track, as on a PC Engine CD
    bool readsCloneCd = true;  // the machine's reader takes a CloneCD image (the Saturn's reads .bin only)
};

// The set's tracks: the data track where the machine has it, audio tracks around it.
std::vector<CueTrack> tracksOf(const MachineDisc& disc, const std::vector<std::string>& names,
                               const std::vector<std::string>& audio)
{
    std::vector<CueTrack> tracks;
    const size_t dataAt = disc.dataSecond ? 1 : 0;
    for (size_t i = 0, nextAudio = 0; i < names.size(); ++i) {
        if (i == dataAt) {
            tracks.push_back({names[i], disc.dataType, disc.dataTrack});
        } else {
            tracks.push_back({names[i], "AUDIO", audio.at(nextAudio++)});
        }
    }
    return tracks;
}

SetMaker cueSet(const CueTrackSet& set)
{
    return [set](const std::string& base) { return set.filesUnder(base); };
}

// A GD-ROM dump, Multi.gdi naming "Multi (Track 1).bin", "Multi (Track 2).raw" and
// "Multi (Track 3).bin"; the tracks' bytes made once, so that every base name holds the same.
SetMaker gdRomSet(const Files& madeAsX)
{
    const auto names = [](const std::string& base) {
        return test::GdRomTrackNames{base + " (Track 1).bin", base + " (Track 2).raw", base + " (Track 3).bin"};
    };
    const test::GdRomTrackNames x = names("X");
    const std::vector<std::string> tracks{madeAsX.at(x.lowDensity), madeAsX.at(x.audio), madeAsX.at(x.highDensity)};
    return [names, tracks](const std::string& base) {
        const test::GdRomTrackNames named = names(base);
        return Files{{base + ".gdi", test::gdiList(named)},
                     {named.lowDensity, tracks[0]},
                     {named.audio, tracks[1]},
                     {named.highDensity, tracks[2]}};
    };
}

// Every file under the folder, by name, with its modification time in nanoseconds.
std::map<std::string, std::int64_t> modificationTimes(const fs::path& folder)
{
    std::map<std::string, std::int64_t> times;
    for (const auto& [name, timed] : test::timedTreeOf(folder)) times[name] = timed.modifiedNs;
    return times;
}

class MultiTrackSets : public test::DiscCliTest {
protected:
    // The four machines whose discs come with audio tracks, each with a disc its reader knows.
    std::vector<MachineDisc> machineDiscs()
    {
        const DiscContent ps = psDisc("SLPS_012.34", 1);
        const DiscContent saturn = saturnDisc("GS-9001", 2);
        const DiscContent megaCd = megaCdDisc(3);
        // A PC Engine CD's data track holds no file system; its identifier is the checksum of its
        // first 128 sectors, a shorter track made up with zero bytes.
        const std::string pceData = test::noiseBytes(8 * kSector, 5);
        const std::string pceAudio = test::noiseBytes(4 * kRawSector, 6);
        std::string pceSummed = pceData;
        pceSummed.resize(128 * kSector, '\0');

        const std::string megaCdRaw = test::wrapSectors(megaCd.data, test::SectorLayout::RawMode1);
        return {
            {"PS", "MODE2/2352", test::wrapSectors(ps.data, test::SectorLayout::RawMode2), ps, "SLPS01234"},
            {"SS", "MODE1/2352", test::wrapSectors(saturn.data, test::SectorLayout::RawMode1), saturn, "GS9001", false,
             false},
            // Known by the checksum of the first 512 bytes of its first sector as stored.
            {"MEGACD", "MODE1/2352", megaCdRaw, megaCd, test::zlibCrcText(megaCdRaw.substr(0, 512))},
            {"PCECD",
             "MODE1/2352",
             test::wrapSectors(pceData, test::SectorLayout::RawMode1, 4),
             {.audio = pceAudio, .data = pceData},
             test::zlibCrcText(pceSummed),
             true},
        };
    }

    // Audio tracks of a few sectors, each of its own bytes.
    std::vector<std::string> audioTracks(unsigned seed)
    {
        return {test::noiseBytes(4 * kRawSector, seed), test::noiseBytes(3 * kRawSector, seed + 1)};
    }

    // A disc set in each layout every machine keeps it in: cue sheets with two and with three
    // track files, CloneCD without and with a cue sheet; and the PlayStation 2's .mds table and
    // the Dreamcast's GD-ROM list.
    struct Layout {
        std::string machine;
        std::string what;
        SetMaker set;
        std::string id;
        bool everyKindOfFile = true;  // one of the layouts that between them hold every kind of file
    };
    std::vector<Layout> layouts()
    {
        std::vector<Layout> all;
        unsigned seed = 100;
        for (const MachineDisc& disc : machineDiscs()) {
            const std::vector<std::string> audio = audioTracks(seed += 10);
            const CueTrackSet twoTracks(tracksOf(disc, {" (Track 1).bin", " (Track 2).bin"}, audio), kPreamble);
            const CueTrackSet threeTracks(tracksOf(disc, {" (Track 1).bin", " (Track 2).bin", " (Track 3).bin"}, audio),
                                          kPreamble);
            all.push_back({disc.machine, "cue sheet and two track files", cueSet(twoTracks), disc.id, false});
            all.push_back({disc.machine, "cue sheet and three track files", cueSet(threeTracks), disc.id});
            if (!disc.readsCloneCd) continue;
            all.push_back({disc.machine, "CloneCD", stored(DiscLayout::CloneCd, disc.disc), disc.id, false});
            all.push_back(
                {disc.machine, "CloneCD with a cue sheet", stored(DiscLayout::CloneCdCue, disc.disc), disc.id});
        }
        const DiscContent ps2 = ps2Disc("SLPM_650.01", 7);
        all.push_back({"PS2", ".mds table and .mdf", stored(DiscLayout::Alcohol, ps2), "SLPM65001"});
        const test::GdRomContent gdContent{"T-1234M", {{"1ST_READ.BIN", test::noiseBytes(9000, 8)}}};
        const auto gdRom =
            test::gdRomSetFiles("X.gdi", {"X (Track 1).bin", "X (Track 2).raw", "X (Track 3).bin"}, gdContent);
        if (!gdRom) throw std::runtime_error("the GD-ROM dump could not be made");
        all.push_back({"DC", ".gdi list and three track files", gdRomSet(*gdRom), "T1234M"});
        return all;
    }

    std::string databaseFor(const std::string& machine, const std::string& id)
    {
        return writeDatabase({databaseLine(id, cp932::kDensetsu, machine, kReleaseDate)});
    }
};

// --- The whole set moves ----------------------------------------------------------------------

TEST_F(MultiTrackSets, EveryFileOfTheSetTakesTheNewNameAndASecondRunFindsItNamed)
{
    // The template only decides the new base name; every file of the set follows it.
    const std::vector<std::string> templates{"%n", "%n [%i]"};
    size_t caseNumber = 0;
    for (const Layout& c : layouts()) {
        const std::string& nameTemplate = templates[caseNumber++ % templates.size()];
        const std::string newBase = nameTemplate == "%n" ? kTitle : kTitle + " [" + c.id + "]";
        SCOPED_TRACE(c.machine + ", " + c.what + ", " + nameTemplate);
        resetFolders();
        writeTree(images(), asTree(c.set("Multi")));
        const std::string database = databaseFor(c.machine, c.id);

        const test::ProgramResult result = runRename(c.machine, database, {"--template", nameTemplate});

        EXPECT_EQ(result.exitStatus, 0) << result.err;
        // One set, and no track file counted as an image of its own.
        EXPECT_NE(result.out.find(renameSummary({.renamed = 1})), std::string::npos) << result.out;
        EXPECT_EQ(treeOf(images()), asTree(c.set(newBase)));

        // The rewritten sheet still reads: the set is known and already so named.
        const test::ProgramResult again = runRename(c.machine, database, {"--template", nameTemplate});

        EXPECT_EQ(again.exitStatus, 0) << again.err;
        EXPECT_NE(again.out.find(renameSummary({.unchanged = 1})), std::string::npos) << again.out;
        EXPECT_EQ(treeOf(images()), asTree(c.set(newBase)));
    }
}

// A data file the sheet names takes the new name when its name is the set's base name followed
// by a separator, the rest kept; one named otherwise keeps its name, and the sheet keeps naming
// it. Neither is an image of its own, so neither is counted.
TEST_F(MultiTrackSets, DataFilesNamedAfterTheSetFollowItsNameAndOthersKeepTheirs)
{
    const std::vector<std::string> names{" (Track 1).bin", "_02.bin",  "-03.bin",     "[04].bin",       ".05.bin",
                                         " 06.bin",        "(07).bin", "track08.bin", "Multiple 09.bin"};
    const size_t firstFixed = 7;
    unsigned seed = 200;
    for (const MachineDisc& disc : machineDiscs()) {
        SCOPED_TRACE(disc.machine);
        resetFolders();
        std::vector<std::string> audio;
        for (size_t i = 1; i < names.size(); ++i) audio.push_back(test::noiseBytes(2 * kRawSector, ++seed));
        std::vector<CueTrack> tracks = tracksOf(disc, names, audio);
        for (size_t i = firstFixed; i < tracks.size(); ++i) tracks[i].afterBase = false;
        const CueTrackSet set(tracks, kPreamble);
        writeTree(images(), asTree(set.filesUnder("Multi")));
        const std::string database = databaseFor(disc.machine, disc.id);

        const test::ProgramResult result = runRename(disc.machine, database);

        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_NE(result.out.find(renameSummary({.renamed = 1})), std::string::npos) << result.out;
        // Multi.05.bin becomes 伝説の剣.05.bin; track08.bin and Multiple 09.bin stay.
        EXPECT_EQ(treeOf(images()), asTree(set.filesUnder(kTitle)));
    }
}

// The start of a track's name is the set's base name only when a separator follows it: Z.gdi
// naming Zelda.cdi must not take that file along as "伝説の剣elda.cdi".
TEST_F(MultiTrackSets, AGdRomListTakesAlongOnlyTheTracksNamedAfterItsSet)
{
    struct Case {
        test::GdRomTrackNames before;
        test::GdRomTrackNames after;
    };
    const std::vector<Case> cases = {
        {{"Z (Track 1).bin", "Zelda.cdi", "Z (Track 3).bin"},
         {kTitle + " (Track 1).bin", "Zelda.cdi", kTitle + " (Track 3).bin"}},
        {{"Z_1.bin", "Z-2.raw", "Z.3.bin"}, {kTitle + "_1.bin", kTitle + "-2.raw", kTitle + ".3.bin"}},
        {{"Z[1].bin", "Zone 2.raw", "Zed.bin"}, {kTitle + "[1].bin", "Zone 2.raw", "Zed.bin"}},
    };
    const test::GdRomContent content{"T-1235M", {{"1ST_READ.BIN", test::noiseBytes(9000, 9)}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before.audio);
        resetFolders();
        const auto before = test::gdRomSetFiles("Z.gdi", c.before, content);
        ASSERT_TRUE(before.has_value());
        writeTree(images(), asTree(*before));
        const std::string database = databaseFor("DC", "T1235M");

        const test::ProgramResult result = runRename("DC", database);

        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_NE(result.out.find(renameSummary({.renamed = 1})), std::string::npos) << result.out;
        EXPECT_EQ(treeOf(images()), asTree({{kTitle + ".gdi", test::gdiList(c.after)},
                                            {c.after.lowDensity, before->at(c.before.lowDensity)},
                                            {c.after.audio, before->at(c.before.audio)},
                                            {c.after.highDensity, before->at(c.before.highDensity)}}));
    }
}

// --- Times and undo ---------------------------------------------------------------------------

// The release date reaches every file of the set, the sheets the run rewrote included; undo then
// puts back every name, every byte of the sheets and every time to the nanosecond.
TEST_F(MultiTrackSets, EveryFileTakesTheReleaseDateAndUndoPutsBackNamesBytesAndTimes)
{
    for (const Layout& c : layouts()) {
        if (!c.everyKindOfFile) continue;
        SCOPED_TRACE(c.machine + ", " + c.what);
        resetFolders();
        writeTree(images(), asTree(c.set("Multi")));
        test::stampFiles(images());
        const test::TimedTree before = test::timedTreeOf(images());
        const std::string database = databaseFor(c.machine, c.id);

        const test::ProgramResult renamed = runRename(c.machine, database, {"--timestamps"}, {"TZ=JST-9"});

        EXPECT_EQ(renamed.exitStatus, 0) << renamed.err;
        EXPECT_NE(renamed.out.find(renameSummary({.renamed = 1})), std::string::npos) << renamed.out;
        EXPECT_EQ(treeOf(images()), asTree(c.set(kTitle)));
        for (const auto& [name, time] : modificationTimes(images()))
            EXPECT_EQ(time, kRelease * 1'000'000'000) << name << " keeps a time of its own";

        const test::ProgramResult undone = run({"undo"});

        EXPECT_EQ(undone.exitStatus, 0) << undone.err;
        EXPECT_EQ(test::timedTreeOf(images()), before);
    }
}

// --- A sheet that reads one way and rewrites another ------------------------------------------

// A FILE keyword followed by a vertical tab: whether the program takes the line as a FILE line
// or not, it must not move the files and leave the sheet naming names that are gone.
TEST_F(MultiTrackSets, ASheetWithAVerticalTabAfterFileNeverNamesAFileThatIsGone)
{
    struct Case {
        std::string what;
        std::vector<size_t> tabbedLines;  // the FILE lines with a vertical tab after the keyword
    };
    const std::vector<Case> cases = {{"every FILE line", {0, 1, 2}}, {"the second FILE line", {1}}};
    unsigned seed = 300;
    for (const MachineDisc& disc : machineDiscs()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(disc.machine + ", " + c.what);
            resetFolders();
            std::vector<CueTrack> tracks =
                tracksOf(disc, {" (Track 1).bin", " (Track 2).bin", " (Track 3).bin"}, audioTracks(seed += 10));
            for (const size_t line : c.tabbedLines) tracks[line].afterFile = "\v";
            const CueTrackSet set(tracks);
            writeTree(images(), asTree(set.filesUnder("Multi")));
            const std::string database = databaseFor(disc.machine, disc.id);

            const test::ProgramResult result = runRename(disc.machine, database);

            EXPECT_EQ(result.exitStatus, 0) << result.err;
            const Tree after = treeOf(images());
            // Every track file is still there once, under whatever name.
            std::map<std::string, int> copies;
            for (const auto& [name, contents] : after) ++copies[contents.bytes];
            for (size_t i = 0; i < tracks.size(); ++i) EXPECT_EQ(copies[tracks[i].bytes], 1) << "track " << i + 1;
            std::vector<std::string> sheets;
            for (const auto& [name, contents] : after) {
                if (name.ends_with(".cue")) sheets.push_back(name);
            }
            ASSERT_EQ(sheets.size(), 1u);
            const std::vector<std::string> named = test::cueFileNames(after.at(sheets.front()).bytes);
            EXPECT_EQ(named.size(), tracks.size()) << sheets.front();
            for (const std::string& name : named)
                EXPECT_TRUE(after.contains(name)) << sheets.front() << " names " << name << ", which is gone";
        }
    }
}

}  // namespace
}  // namespace bq
