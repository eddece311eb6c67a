/*
 * Checks how a CloneCD control file becomes a track table, and how its INI text is split into
 * sections and keys. The track tests build control text with controlFile, pass it to parseCloneCd
 * with a table of file names and sizes instead of a real disk, and compare the resulting tracks.
 * Start sectors count along the disc while data offsets count along the image, and the two part
 * ways at the second session. The INI tests call CcdIniFile directly, and the last test goes
 * through files on disk.
 */
#include "disc/ccd_ini_file.h"
#include "disc/cd_sector.h"
#include "disc/clone_cd.h"

#include "disc/disc_test_support.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bq {
namespace {

using test::ExpectedTrack;
using test::tableLookup;
using test::tracksOf;

// Points 1 to 99 are track numbers, and 0xA2 carries the session's lead-out in plba. The 0x04 bit
// of control marks data, so 4 and 6 give data tracks, 0 and 2 audio ones.
struct TocEntry {
    int session;
    unsigned point;
    unsigned control;
    long plba;
};

// A control file as CloneCD writes one, with the keys this reader ignores too.
std::string controlFile(const std::vector<int>& preGapModes, const std::vector<TocEntry>& entries,
                        const std::string& version = "2", const std::string& scrambled = "0")
{
    // TocEntries and Sessions come from the sizes of the two lists, so they agree with the
    // sections written below.
    std::string text = "[CloneCD]\r\nVersion=" + version +
                       "\r\n[Disc]\r\nTocEntries=" + std::to_string(entries.size()) +
                       "\r\nSessions=" + std::to_string(preGapModes.size()) + "\r\nDataTracksScrambled=" + scrambled +
                       "\r\nCDTextLength=0\r\n";
    for (size_t i = 0; i < preGapModes.size(); ++i)
        text += "[Session " + std::to_string(i + 1) + "]\r\nPreGapMode=" + std::to_string(preGapModes[i]) +
                "\r\nPreGapSubC=0\r\n";
    for (size_t i = 0; i < entries.size(); ++i) {
        // An entry takes about 150 bytes with the numbers used here. snprintf would cut one longer
        // than 255, so added keys may need a larger buffer.
        char section[256];
        std::snprintf(
            section, sizeof section,
            "[Entry %zu]\r\nSession=%d\r\nPoint=0x%02x\r\nADR=0x01\r\nControl=0x%02x\r\nTrackNo=0\r\n"
            "AMin=0\r\nASec=0\r\nAFrame=0\r\nALBA=-150\r\nZero=0\r\nPMin=0\r\nPSec=0\r\nPFrame=0\r\nPLBA=%ld\r\n",
            i, entries[i].session, entries[i].point, entries[i].control, entries[i].plba);
        text += section;
    }
    return text;
}

// Session 1: a data track and an audio track up to 20000; session 2 from 31400 (20000 plus
// the 11400 sectors between sessions that the image does not hold) up to 40000.
const std::vector<TocEntry> kTwoSessions = {
    {1, 0xA0, 4, 0}, {1, 0xA1, 0, 0},     {1, 0xA2, 0, 20000}, {1, 1, 4, 0},    {1, 2, 0, 15000}, {2, 0xA0, 4, 0},
    {2, 0xA1, 4, 0}, {2, 0xA2, 4, 40000}, {2, 3, 4, 31400},    {2, 0xB0, 0, 0}, {2, 0xC0, 0, 0},
};

constexpr const char* kImage = "/discs/game.img";

TEST(CloneCdTracks, PlacesTracksInTheImage)
{
    struct Case {
        const char* what;
        std::string control;
        std::vector<ExpectedTrack> tracks;
    };
    // In the two-session case track 3 starts at sector 31400, but its data lies at sector 31400 -
    // 11400 = 20000 of the image. In the lower-case one Point is a2 without 0x, still read as
    // hexadecimal, and the text ends right after plba=0. In the last one Entry 0 has no Point and
    // Entry 2 lies past TocEntries=2, which leaves Entry 1 as the single track.
    const std::vector<Case> cases = {
        {"one session: offsets are PLBA at 2352",
         controlFile({0}, {{1, 0xA0, 4, 0}, {1, 0xA2, 0, 9000}, {1, 1, 4, 0}, {1, 2, 0, 6000}, {1, 3, 2, 7500}}),
         {{kImage, TrackKind::Mode1, kCdRawSectorBytes, 0, 0},
          {kImage, TrackKind::Audio, kCdRawSectorBytes, 6000 * kCdRawSectorBytes, 6000},
          {kImage, TrackKind::Audio, kCdRawSectorBytes, 7500 * kCdRawSectorBytes, 7500}}},
        {"PreGapMode 2 makes the data tracks mode 2",
         controlFile({2}, {{1, 0xA2, 0, 9000}, {1, 1, 6, 0}}),
         {{kImage, TrackKind::Mode2, kCdRawSectorBytes, 0, 0}}},
        {"two sessions: the second starts right after the first's lead-out in the image",
         controlFile({0, 2}, kTwoSessions),
         {{kImage, TrackKind::Mode1, kCdRawSectorBytes, 0, 0},
          {kImage, TrackKind::Audio, kCdRawSectorBytes, 15000 * kCdRawSectorBytes, 15000},
          {kImage, TrackKind::Mode2, kCdRawSectorBytes, 20000ull * kCdRawSectorBytes, 31400}}},
        {"names compare without case; the last value keeps all its characters",
         "[clonecd]\nversion=2\n[disc]\ntocentries=2\nsessions=1\ndatatracksscrambled=0\n[session 1]\npregapmode=0\n"
         "[entry 0]\npoint=a2\nsession=1\ncontrol=0\nplba=100\n[entry 1]\npoint=1\ncontrol=4\nsession=1\nplba=0",
         {{kImage, TrackKind::Mode1, kCdRawSectorBytes, 0, 0}}},
        {"entries beyond TocEntries and entries without Point are not read",
         "[CloneCD]\nVersion=2\n[Disc]\nTocEntries=2\nSessions=1\nDataTracksScrambled=0\n[Session 1]\nPreGapMode=0\n"
         "[Entry 0]\nSession=1\nControl=4\nPLBA=0\n[Entry 1]\nPoint=0x01\nSession=1\nControl=0\nPLBA=0\n"
         "[Entry 2]\nPoint=0x02\nSession=1\nControl=0\nPLBA=500\n",
         {{kImage, TrackKind::Audio, kCdRawSectorBytes, 0, 0}}},
    };
    const auto lookup = test::tableLookup({{kImage, 100000ull * kCdRawSectorBytes}});
    for (const Case& c : cases) {
        const auto table = parseCloneCd(c.control, "/discs/game.ccd", lookup);
        ASSERT_TRUE(table) << c.what;
        EXPECT_EQ(table->controlPath, "/discs/game.ccd");
        EXPECT_EQ(tracksOf(*table), c.tracks) << c.what;
    }
}

TEST(CloneCdTracks, LengthsRunToTheNextTrackOrTheSessionsLeadOut)
{
    // One byte is enough for the image here: it must not be empty, but track positions are not
    // held against its size.
    const auto table = parseCloneCd(controlFile({0, 2}, kTwoSessions), "/discs/game.ccd", tableLookup({{kImage, 1}}));
    ASSERT_TRUE(table);
    ASSERT_EQ(table->tracks.size(), 3u);
    EXPECT_EQ(table->tracks[0].length, 15000);
    // 20000 - 15000: the audio track ends at its own session's lead-out, not at 31400 where the
    // next track starts.
    EXPECT_EQ(table->tracks[1].length, 5000);
    EXPECT_EQ(table->tracks[2].length, 40000 - 31400);
}

TEST(CloneCdTracks, TheTableHoldsNinetyNineTracks)
{
    std::vector<TocEntry> entries = {{1, 0xA2, 0, 500000}};
    // Track n starts at sector 1000 * n. With the lead-out this makes 100 entries, which still
    // open, so the limit counts tracks and not entries.
    for (unsigned point = 1; point <= 99; ++point) entries.push_back({1, point, 0, 1000 * static_cast<long>(point)});
    const auto lookup = tableLookup({{kImage, 1}});
    const auto full = parseCloneCd(controlFile({0}, entries), "/discs/game.ccd", lookup);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->tracks.size(), kMaxTracks);
    EXPECT_EQ(full->tracks[98].dataOffset, 99000ull * kCdRawSectorBytes);
    entries.push_back({1, 0x63, 0, 99999});  // a 100th track entry, whatever its point
    EXPECT_FALSE(parseCloneCd(controlFile({0}, entries), "/discs/game.ccd", lookup));
}

TEST(CloneCdTracks, RefusesWhatItCannotRead)
{
    const std::vector<TocEntry> one = {{1, 0xA2, 0, 9000}, {1, 1, 4, 0}};
    const std::string good = controlFile({0}, one);
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        // replace throws std::out_of_range when the text is not found, so no case can run on
        // unchanged text by mistake. Only the first match is changed.
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // An indented header is not taken as a header, so the Disc keys fall into the CloneCD section
    // and no Disc section is left. Points 0x64 and 0x9F are 100 and 159, between the track numbers
    // and the 0xA0 range. A start of -150 would give a negative image offset.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"Version 3", controlFile({0}, one, "3")},
        {"an empty Version", controlFile({0}, one, "")},
        {"scrambled data tracks", controlFile({0}, one, "2", "1")},
        {"an indented Disc header is a key line of CloneCD", replaced("[Disc]", " [Disc]")},
        {"Version with blanks around its =", replaced("Version=2", "Version = 2")},
        {"a key line before any section", "Version=2\r\n" + good},
        {"a session without PreGapMode", replaced("PreGapMode=0", "PreGapSubC=0")},
        {"a Session beyond Sessions", controlFile({0}, {{1, 0xA2, 0, 9000}, {2, 1, 4, 0}})},
        {"a Session of 0", controlFile({0}, {{1, 0xA2, 0, 9000}, {0, 1, 4, 0}})},
        {"Point 0", controlFile({0}, {{1, 0xA2, 0, 9000}, {1, 0, 4, 0}})},
        {"Point 100", controlFile({0}, {{1, 0xA2, 0, 9000}, {1, 0x64, 4, 0}})},
        {"Point 159", controlFile({0}, {{1, 0xA2, 0, 9000}, {1, 0x9F, 4, 0}})},
        {"a track before the image's first sector", controlFile({0}, {{1, 0xA2, 0, 9000}, {1, 1, 4, -150}})},
        {"100 sessions", controlFile(std::vector<int>(100, 0), one)},
    };
    const auto lookup = tableLookup({{kImage, 1}});
    // The unchanged text has to open first, or the refusals below would prove nothing about each
    // change.
    ASSERT_TRUE(parseCloneCd(good, "/discs/game.ccd", lookup));
    for (const auto& [what, control] : cases) EXPECT_FALSE(parseCloneCd(control, "/discs/game.ccd", lookup)) << what;
}

TEST(CloneCdTracks, TheImageBesideItMustHoldSomething)
{
    const std::string control = controlFile({0}, {{1, 0xA2, 0, 9000}, {1, 1, 4, 0}});
    struct Case {
        std::string controlPath;
        std::map<std::string, std::uint64_t> files;
        bool opens;
    };
    // The image name is the control file's with its last extension replaced by .img, so
    // game.v1.ccd gives game.v1.img. A dot in a folder name is no extension: /discs/a.b/game just
    // gets .img added. A missing image and an empty one are both refused.
    const std::vector<Case> cases = {
        {"/discs/game.ccd", {{"/discs/game.img", kCdRawSectorBytes}}, true},
        {"/discs/game.ccd", {}, false},
        {"/discs/game.ccd", {{"/discs/game.img", 0}}, false},
        {"/discs/game.v1.ccd", {{"/discs/game.v1.img", kCdRawSectorBytes}}, true},
        {"/discs/a.b/game", {{"/discs/a.b/game.img", kCdRawSectorBytes}}, true},
        {"game.ccd", {{"game.img", kCdRawSectorBytes}}, true},
    };
    for (const Case& c : cases) {
        const auto table = parseCloneCd(control, c.controlPath, tableLookup(c.files));
        EXPECT_EQ(table.has_value(), c.opens) << c.controlPath;
        if (table && c.opens) {
            EXPECT_EQ(table->tracks.at(0).fileName, c.files.begin()->first);
        }
    }
}

TEST(CcdIniFile, ReadsSectionsKeysAndValuesAsCloneCdWrites)
{
    const auto ini = CcdIniFile::parse(
        "; a comment before any section\n"
        "  \t\n"
        "[First]\n"
        "Plain=value ; kept\n"
        "Quoted=\"a \"b\n"
        "Single='x'y\n"
        "Open=\"to the end\r\n"
        " Spaced = 1\n"
        "a=column one\n"
        "=column zero\n"
        "no equals here\n"
        "Plain=second\n"
        "  ; indented comment\n"
        "[Unclosed\n"
        "Key=1\n"
        "[first]\n"
        "Plain=from the second First\n"
        "[Last]\n"
        "End=no line feed");
    ASSERT_TRUE(ini);
    // The first match wins for repeated keys and repeated sections alike, so neither later Plain
    // is returned. A semicolon inside a value does not start a comment.
    EXPECT_EQ(ini->value("first", "plain"), "value ; kept");
    // A quoted value ends at the matching quote, keeps the blanks inside and drops what follows.
    // Without a closing quote it runs to the end of the line.
    EXPECT_EQ(ini->value("FIRST", "Quoted"), "a ");
    EXPECT_EQ(ini->value("First", "Single"), "x");
    EXPECT_EQ(ini->value("First", "Open"), "to the end");
    // Blanks beside the = stay part of the key and the value, so the name without them finds
    // nothing.
    EXPECT_EQ(ini->value("First", " spaced "), " 1");
    EXPECT_EQ(ini->value("First", "Spaced"), "");
    // An = in the first or second column does not end a key, so a one-letter key is not stored.
    EXPECT_EQ(ini->value("First", "a"), "");
    EXPECT_EQ(ini->value("Last", "End"), "no line feed");
    EXPECT_EQ(ini->value("Missing", "End"), "");
    // A header without "]" keeps its line feed in its name, so it matches no wanted name.
    EXPECT_EQ(ini->findSection("Unclosed"), nullptr);
    ASSERT_NE(ini->findSection("Unclosed\n"), nullptr);
    EXPECT_EQ(ini->value("Unclosed\n", "Key"), "1");
    const auto* first = ini->findSection("First");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->keys.size(), 6u);  // the two Plain keys; no key from the lines without a usable "="
    // The second [first] opens a section of its own instead of joining the earlier one.
    EXPECT_EQ(ini->sections().size(), 4u);
}

TEST(CcdIniFile, LinesLongerThanTheBufferAreReadInPieces)
{
    // The value is cut at 510 bytes; the rest is a line of its own, a key line without "=".
    const std::string longValue(600, 'v');
    const auto ini = CcdIniFile::parse("[S]\nKey=" + longValue + "\nNext=2\n");
    ASSERT_TRUE(ini);
    // The text Key= takes four of the 510 bytes, which leaves 506 of the 600; the other 94 are
    // dropped.
    EXPECT_EQ(ini->value("S", "Key"), longValue.substr(0, 506));
    EXPECT_EQ(ini->value("S", "Next"), "2");
    // Comments and blank lines may come before the first header, a key line may not.
    EXPECT_FALSE(CcdIniFile::parse("key line first\n[S]\n"));
}

TEST(CloneCdFiles, AControlFileOnDiskReadsItsImageBesideIt)
{
    test::TempFolder folder;
    const std::string control = controlFile({0}, {{1, 0xA2, 0, 4}, {1, 1, 4, 0}, {1, 2, 0, 2}});
    test::writeBytes(folder / "game.ccd", control);
    test::writeBytes(folder / "lonely.ccd", control);
    // The image is all zeros, so the Mode1 expected below comes from the control file and not from
    // the sector bytes.
    test::writeBytes(folder / "game.img", std::string(4 * kCdRawSectorBytes, '\0'));
    const auto table = parseCloneCdFile((folder / "game.ccd").string());
    ASSERT_TRUE(table);
    const std::string image = (folder / "game.img").string();
    EXPECT_EQ(tracksOf(*table),
              (std::vector<ExpectedTrack>{{image, TrackKind::Mode1, kCdRawSectorBytes, 0, 0},
                                          {image, TrackKind::Audio, kCdRawSectorBytes, 2 * kCdRawSectorBytes, 2}}));
    // This has the same control text as game.ccd, so the absent lonely.img is what makes it fail.
    EXPECT_FALSE(parseCloneCdFile((folder / "lonely.ccd").string()));
    EXPECT_FALSE(parseCloneCdFile((folder / "missing.ccd").string()));
}

}  // namespace
}  // namespace bq
