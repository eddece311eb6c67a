// Every format says why an image did not open: a table of malformed files, each opened through the
// facade as the identifier readers open it, and the words its reason must hold.

#include "disc/cd_sector.h"
#include "disc/disc_image.h"
#include "support/cso_writer.h"
#include "support/disc_builder.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace bq {
namespace {

namespace fs = std::filesystem;

// Builds malformed and absent disc images in temporary folders, opens each through the DiscImage
// constructor and looks for given words in failure(). One table pairs the malformed files with the
// files to lay beside them, and a loop runs its rows independently. A second test opens names with
// nothing behind them, and a third pins the other side: an image that opens has an empty failure,
// even when a first format refused it. The string builders at the top supply cue sheets, ISO
// images and control file sections.
std::string numberedTracks(int count)
{
    std::string sheet = "FILE \"game.bin\" BINARY\n";
    // Track i starts at i seconds, so track 75 gets 1:15:00 and each index lies after the one
    // before.
    for (int i = 1; i <= count; ++i)
        sheet += "  TRACK " + std::to_string(i) + " AUDIO\n    INDEX 01 " + std::to_string(i / 60) + ":" +
                 std::to_string(i % 60) + ":00\n";
    return sheet;
}

// A plain image of 2048-byte sectors with its volume descriptor in place.
std::string isoOf(size_t sectors)
{
    std::string iso(sectors * kCdUserDataBytes, '\0');
    // The identifier follows the descriptor's one type byte, so it starts at 16 × 2048 + 1 =
    // 32769. Callers must ask for at least 17 sectors, because replace throws when its position
    // lies past the end of the string.
    iso.replace(kIsoDescriptorSector * kCdUserDataBytes + 1, 5, "CD001");
    return iso;
}

// Two well-formed sections. The version and key cases below replace one and keep the other, so the
// reason can only come from the part replaced.
const std::string kCloneCdHead = "[CloneCD]\r\nVersion=2\r\n";
const std::string kCloneCdDisc = "[Disc]\r\nTocEntries=1\r\nSessions=1\r\nDataTracksScrambled=0\r\n";

TEST(DiscImageFailure, EveryFormatSaysWhyItDidNotOpen)
{
    struct Case {
        const char* what;
        // Its extension decides which parser gets the bytes; .iso and .bin have no parser of their
        // own and are tried as plain images.
        std::string name;  // the image opened
        std::string bytes;
        // Empty where a missing file is the fault, where the text is refused before the files it
        // names matter, and where the image stands alone.
        std::map<std::string, std::string> others;  // files beside it
        std::vector<std::string> words;             // the reason holds each
    };
    const std::string track1 = "  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n";
    const std::map<std::string, std::string> bin = {{"game.bin", std::string(10 * kCdRawSectorBytes, '\0')}};
    // Mode 7 is the one fault here: the total of 100 equals pregap 0 plus length 100, and the
    // image built from it holds 100 sectors of 2048 bytes, the size that code 0 stands for.
    const test::JugglerTrack unknownMode{7, 0, 0, 100, 0, 100, std::nullopt, "Data"};
    const std::vector<Case> cases = {
        // Cue sheets: the line and what is wrong with it.
        {"a data file that is not there",
         "game.cue",
         "FILE \"game.bin\" BINARY\n" + track1,
         {},
         {"line 1", "\"game.bin\"", "not found"}},
        {"an unknown track mode",
         "game.cue",
         "FILE game.bin BINARY\n  TRACK 01 MODE3_FORM1\n",
         bin,
         {"line 2", "unknown track mode", "MODE3_FORM1"}},
        {"a WAVE file", "game.cue", "REM\nFILE game.bin WAVE\n" + track1, bin, {"line 2", "WAVE"}},
        {"FILE without its type", "game.cue", "FILE game.bin\n" + track1, bin, {"line 1", "no file type"}},
        {"a quote inside the name",
         "game.cue",
         "FILE game\"x\".bin BINARY\n" + track1,
         bin,
         {"line 1", "double quote"}},
        {"an empty name", "game.cue", "FILE \"\" BINARY\n" + track1, bin, {"line 1", "empty name"}},
        {"tracks out of order",
         "game.cue",
         "FILE game.bin BINARY\n  TRACK 02 AUDIO\n",
         bin,
         {"line 2", "track 02", "track 1 was due"}},
        {"a malformed time",
         "game.cue",
         "FILE game.bin BINARY\n  TRACK 01 AUDIO\n  INDEX 01 00:00\n",
         bin,
         {"line 3", "INDEX time", "mm:ss:ff"}},
        {"an index before the file",
         "game.cue",
         "FILE game.bin BINARY\n  TRACK 01 AUDIO\n  INDEX 01 -1:00:00\n",
         bin,
         {"line 3", "before the start of its data file"}},
        {"a 100th track", "game.cue", numberedTracks(100), bin, {"more than 99 tracks"}},
        {"a sheet too large to be one", "game.cue", std::string((1 << 20) + 1, ' '), {}, {"cue sheet", "larger than"}},
        // .gdi lists.
        {"a track file that is not there",
         "game.gdi",
         "1\n1 0 4 2352 track01.bin 0\n",
         {},
         {"track file", "\"track01.bin\"", "not found"}},
        {"a count other than the lines",
         "game.gdi",
         "2\n1 0 4 2352 track01.bin 0\n",
         {},
         {"track count of 2", "1 track lines"}},
        {"an unknown sector size", "game.gdi", "1\n1 0 4 2336 track01.bin 0\n", {}, {"line 2", "sector size 2336"}},
        {"an unknown track type", "game.gdi", "1\n1 0 3 2352 track01.bin 0\n", {}, {"line 2", "unknown track type 3"}},
        {"a quote left open", "game.gdi", "1\n1 0 4 2352 \"track01.bin 0\n", {}, {"line 2", "quote"}},
        {"a folder in a name", "game.gdi", "1\n1 0 4 2352 sub/track01.bin 0\n", {}, {"line 2", "sub/track01.bin"}},
        {"a list that is no list", "game.gdi", "FILE game.bin BINARY\n", {}, {"line 1", "no track count"}},
        // CloneCD control files.
        {"no image beside the control file",
         "game.ccd",
         kCloneCdHead + kCloneCdDisc,
         {},
         {"\"game.img\"", "not found"}},
        {"a control file that does not parse",
         "game.ccd",
         "Version=2\r\n[CloneCD]\r\n",
         {{"game.img", "x"}},
         {"does not parse"}},
        {"another CloneCD version",
         "game.ccd",
         "[CloneCD]\r\nVersion=3\r\n" + kCloneCdDisc,
         {{"game.img", "x"}},
         {"version 3"}},
        {"a missing key",
         "game.ccd",
         kCloneCdHead + "[Disc]\r\nSessions=1\r\n",
         {{"game.img", "x"}},
         {"[Disc] TocEntries", "missing"}},
        {"scrambled data tracks",
         "game.ccd",
         kCloneCdHead + "[Disc]\r\nTocEntries=1\r\nSessions=1\r\nDataTracksScrambled=1\r\n",
         {{"game.img", "x"}},
         {"scrambled"}},
        // Images describing themselves at their end.
        {"a DiscJuggler image too small", "game.cdi", "ab", {}, {"too small"}},
        {"a DiscJuggler track of an unknown mode",
         "game.cdi",
         test::discJugglerImage(5, std::string(100 * kCdUserDataBytes, '\0'), {{unknownMode}}),
         {},
         {"unknown track mode 7"}},
        {"a Nero image too small", "game.nrg", "ab", {}, {"too small"}},
        {"a Nero footer pointing at no chunk",
         "game.nrg",
         std::string(5000, 'z') + "NERO" + test::be32(100),
         {},
         {"no Nero cue or track chunk"}},
        // Plain images and CHDs.
        {"a plain image too small for any sector size",
         "game.iso",
         std::string(3 * kCdUserDataBytes, '\0'),
         {},
         {"too small", "6144 bytes"}},
        {"a plain image without a volume descriptor",
         "game.bin",
         std::string(20 * kCdRawSectorBytes, '\0'),
         {},
         {"no ISO9660 volume descriptor"}},
        {"no CHD", "game.chd", std::string(200, 'c'), {}, {"CHD"}},
        // CSO and ZSO: never read as the plain image they may really be.
        {"a plain image named .cso", "game.cso", isoOf(20), {}, {"no CSO or ZSO magic"}},
        {"a ZSO cut short",
         "game.zso",
         test::csoFile(isoOf(20), {test::CsoVariant::Zso, 2048, 0}).bytes.substr(0, 200),
         {},
         {"cut short"}},
    };
    for (const Case& c : cases) {
        // A new folder for each case, since names repeat: a game.bin or game.img left by one row
        // would hide the missing-file reason another row expects.
        test::TempFolder folder;
        test::writeBytes(folder / c.name, c.bytes);
        for (const auto& [name, bytes] : c.others) test::writeBytes(folder / name, bytes);
        const DiscImage image((folder / c.name).string());
        EXPECT_FALSE(image.isOpen()) << c.what;
        for (const std::string& word : c.words)
            EXPECT_NE(image.failure().find(word), std::string::npos) << c.what << ": \"" << image.failure() << "\"";
    }
}

TEST(DiscImageFailure, AFileThatIsNotThereCannotBeOpened)
{
    test::TempFolder folder;
    // Nothing is written to the folder. The names cover formats with a parser of their own and,
    // with .iso, the plain path; all have to report the failed open with the same word.
    for (const char* name :
         {"missing.cue", "missing.iso", "missing.cdi", "missing.nrg", "missing.chd", "missing.cso"}) {
        const DiscImage image((folder / name).string());
        EXPECT_FALSE(image.isOpen()) << name;
        EXPECT_NE(image.failure().find("cannot"), std::string::npos) << name << ": " << image.failure();
    }
}

TEST(DiscImageFailure, AnImageThatOpenedHasNoFailure)
{
    test::TempFolder folder;
    std::string iso(20 * kCdUserDataBytes, '\0');
    iso.replace(kIsoDescriptorSector * kCdUserDataBytes + 1, 5, "CD001");
    // Zeros without an ISO9660 identifier are enough here, because the sheet itself describes the
    // layout and the track.
    test::writeBytes(folder / "game.bin", std::string(10 * kCdRawSectorBytes, '\0'));
    test::writeBytes(folder / "game.iso", iso);
    test::writeBytes(folder / "game.cue", "FILE game.bin BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    test::writeBytes(folder / "game.cso", test::csoFile(iso, {}).bytes);
    for (const char* name : {"game.iso", "game.cue", "game.cso"}) {
        const DiscImage image((folder / name).string());
        EXPECT_TRUE(image.isOpen()) << name;
        EXPECT_EQ(image.failure(), "") << name;
    }
    // A Nero image that is an ISO image under another name opens as one, its refusal forgotten.
    test::writeBytes(folder / "iso.nrg", iso);
    // The .nrg extension sends the file to the Nero format first, and a refusal there falls back
    // to the plain image. The plain image named .cso in the table above gets no such second try.
    const DiscImage renamed((folder / "iso.nrg").string());
    EXPECT_TRUE(renamed.isOpen());
    // The format reported is the one the image was opened as, not the one its extension claims.
    EXPECT_EQ(renamed.format(), DiscFormat::Plain);
    EXPECT_EQ(renamed.failure(), "");
}

}  // namespace
}  // namespace bq
