#include "disc/disc_image.h"
#include "disc/iso_file_system.h"
#include "ident/disc_readers.h"
#include "ident/disc_set.h"
#include "ident/id_reader.h"
#include "ident/machine_table.h"
#include "platform/folder_index.h"
#include "support/archive_builder.h"
#include "support/crc_oracle.h"
#include "support/disc_builder.h"
#include "support/file_bytes.h"
#include "support/gd_rom_layout.h"
#include "support/iso_builder.h"
#include "support/rom_builder.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace bq {
namespace {

namespace fs = std::filesystem;
using test::DiscSet;
using test::IsoFiles;
using test::noiseBytes;
using test::readBytes;
using test::SectorLayout;
using test::TempFolder;
using test::writeBytes;
using test::zlibCrcText;
using Ids = std::vector<std::string>;

constexpr size_t kSector = 2048;
constexpr size_t kRawSector = 2352;
constexpr std::int32_t kPregapSectors = 150;

const MachineInfo& row(MachineKind kind)
{
    return *machineInfo(kind);
}

std::string kindName(MachineKind kind)
{
    return std::string(machineCode(kind));
}

// The bytes up to the first zero byte, then up to the first space.
std::string textUpTo(std::string_view bytes)
{
    return std::string(bytes.substr(0, bytes.find('\0')));
}
std::string beforeSpace(std::string_view text)
{
    return std::string(text.substr(0, text.find(' ')));
}

// Bytes written over a copy.
std::string patched(std::string bytes, size_t at, std::string_view with)
{
    if (bytes.size() < at + with.size()) bytes.resize(at + with.size(), '\0');
    bytes.replace(at, with.size(), with);
    return bytes;
}

// An ISO made by genisoimage; a failure of genisoimage fails the test.
std::string isoImage(const IsoFiles& files, const std::vector<std::string>& extraArguments = {})
{
    auto iso = test::isoOf(files, extraArguments);
    EXPECT_TRUE(iso.has_value()) << "genisoimage failed";
    return iso.value_or(std::string());
}

// A DiscJuggler image of one session whose tracks are stored one after another.
std::string jugglerImage(const std::vector<test::JugglerTrack>& tracks, const std::string& stored)
{
    return test::discJugglerImage(5, stored, {test::consecutiveTracks(0, tracks)});
}

// A data track as DiscJuggler describes it: a stored pregap of 150 sectors, then the track.
test::JugglerTrack jugglerDataTrack(std::uint32_t mode, std::uint32_t sizeCode, size_t sectors)
{
    const auto length = static_cast<std::int32_t>(sectors);
    return {mode, sizeCode, kPregapSectors, length, 0, kPregapSectors + length, std::nullopt, "Data"};
}

class GeneratedDisc : public testing::Test {
protected:
    void SetUp() override
    {
        if (!test::programOnPath("genisoimage")) GTEST_SKIP() << "genisoimage is not installed";
    }
};

TEST(ReaderTable, EachDiscMachineGetsItsOwnReader)
{
    struct Case {
        MachineKind kind;
        std::type_index type;
    };
    const std::vector<Case> cases = {
        {MachineKind::Ngc, typeid(NgcReader)},
        {MachineKind::Ps, typeid(PsReader)},
        {MachineKind::Ps2, typeid(Ps2Reader)},
        {MachineKind::Dc, typeid(DcReader)},
        {MachineKind::Ss, typeid(SsReader)},
        {MachineKind::MegaCd, typeid(MegaCdReader)},
        {MachineKind::NeoGeoCd, typeid(NeoGeoCdReader)},
        {MachineKind::PceCd, typeid(PceCdReader)},
    };
    DiscSet set;
    for (const Case& c : cases) {
        SCOPED_TRACE(kindName(c.kind));
        const auto reader = createReader(c.kind, set.context());
        ASSERT_NE(reader, nullptr);
        const IdReader& made = *reader;
        EXPECT_EQ(std::type_index(typeid(made)), c.type);
    }
}

// A CHD that does not open gives no identifier, and its reason goes with the result; the PS2
// reader's comes from its built-in drive.
TEST(DiscReaders, AnImageThatDoesNotOpenSaysWhy)
{
    for (const MachineKind kind : {MachineKind::Ps, MachineKind::Ps2, MachineKind::Dc, MachineKind::Ss,
                                   MachineKind::MegaCd, MachineKind::NeoGeoCd, MachineKind::PceCd}) {
        SCOPED_TRACE(kindName(kind));
        DiscSet set;
        const fs::path chd = set.write(".chd", "MComprHD" + noiseBytes(200, 25));
        const std::string reason = DiscImage(chd.string()).failure();
        ASSERT_FALSE(reason.empty());
        const Identification found = set.identify(*createReader(kind, set.context()));
        EXPECT_TRUE(found.imageFound());
        EXPECT_FALSE(found.identified);
        EXPECT_EQ(found.failure, reason);
    }
}

// ---- One file system in every stored layout ----

// Where a layout keeps its first track's sectors.
struct StoredTrack {
    std::string extension;  // of the file holding them
    std::uint64_t offset;   // of the track's first sector in that file
    std::uint64_t stride;   // stored sector size
    std::uint64_t skip;     // bytes of a stored sector before what a read as stored hands over
};

struct StoredLayout {
    const char* name;
    std::function<StoredTrack(const DiscSet&, const std::string& iso)> write;
    std::vector<MachineKind> readers;
};

std::vector<StoredLayout> storedLayouts()
{
    using enum MachineKind;
    const std::string pregap2352 = noiseBytes(kPregapSectors * kRawSector, 21);
    // Noise in the pregaps, which no reader reads, shows that no byte there decides the reading.
    const std::string jugglerPregap2352 = noiseBytes(kPregapSectors * kRawSector, 22);
    const std::string jugglerPregap2048 = noiseBytes(kPregapSectors * kSector, 23);
    return {
        {"plain 2048-byte .iso",
         [](const DiscSet& set, const std::string& iso) {
             set.write(".iso", iso);
             return StoredTrack{".iso", 0, kSector, 0};
         },
         {Ps, Ps2, MegaCd, NeoGeoCd}},
        {"raw mode-1 .img",
         [](const DiscSet& set, const std::string& iso) {
             set.write(".img", test::wrapSectors(iso, SectorLayout::RawMode1));
             return StoredTrack{".img", 0, kRawSector, 0};
         },
         {Ps, Ps2, MegaCd, NeoGeoCd}},
        {"raw mode-2 .img",
         [](const DiscSet& set, const std::string& iso) {
             set.write(".img", test::wrapSectors(iso, SectorLayout::RawMode2));
             return StoredTrack{".img", 0, kRawSector, 24};
         },
         {Ps, Ps2, MegaCd, NeoGeoCd}},
        {"cue sheet and raw mode-1 .bin",
         [](const DiscSet& set, const std::string& iso) {
             set.write(".bin", test::wrapSectors(iso, SectorLayout::RawMode1));
             set.write(".cue", test::cueSheet(set.name(".bin"), "  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n"));
             return StoredTrack{".bin", 0, kRawSector, 0};
         },
         {Ps, Ps2, MegaCd, NeoGeoCd}},
        // The PlayStation readers take a .bin before a .cue, and a pregap hides its file system;
        // the others read through the sheet.
        {"cue sheet and a raw mode-2 .bin with a stored pregap",
         [pregap2352](const DiscSet& set, const std::string& iso) {
             set.write(".bin", pregap2352 + test::wrapSectors(iso, SectorLayout::RawMode2));
             set.write(".cue", test::cueSheet(set.name(".bin"),
                                              "  TRACK 01 MODE2/2352\r\n    INDEX 00 00:00:00\r\n"
                                              "    INDEX 01 00:02:00\r\n"));
             return StoredTrack{".bin", kPregapSectors * kRawSector, kRawSector, 24};
         },
         {MegaCd, NeoGeoCd}},
        {"CloneCD .ccd, .img and .sub",
         [](const DiscSet& set, const std::string& iso) {
             const std::int64_t sectors = static_cast<std::int64_t>(iso.size() / kSector);
             set.write(".img", test::wrapSectors(iso, SectorLayout::RawMode1));
             set.write(".sub", std::string(static_cast<size_t>(sectors) * 96, '\0'));
             set.write(".ccd", test::cloneCdControl({{0x04, 0}}, sectors));
             return StoredTrack{".img", 0, kRawSector, 0};
         },
         {Ps, Ps2, MegaCd, NeoGeoCd}},
        {"DiscJuggler mode 1/2048",
         [jugglerPregap2048](const DiscSet& set, const std::string& iso) {
             set.write(".cdi", jugglerImage({jugglerDataTrack(1, 0, iso.size() / kSector)}, jugglerPregap2048 + iso));
             return StoredTrack{".cdi", kPregapSectors * kSector, kSector, 0};
         },
         {Ps, Ps2, MegaCd, NeoGeoCd}},
        {"DiscJuggler mode 2/2352",
         [jugglerPregap2352](const DiscSet& set, const std::string& iso) {
             set.write(".cdi", jugglerImage({jugglerDataTrack(2, 2, iso.size() / kSector)},
                                            jugglerPregap2352 + test::wrapSectors(iso, SectorLayout::RawMode2)));
             return StoredTrack{".cdi", kPregapSectors * kRawSector, kRawSector, 24};
         },
         {Ps, Ps2, MegaCd, NeoGeoCd}},
        {"Nero .nrg",
         [](const DiscSet& set, const std::string& iso) {
             set.write(".nrg", test::neroImage(iso, {test::neroTao({{0, iso.size(), 0, 0}}), test::neroEnd()}));
             return StoredTrack{".nrg", 0, kSector, 0};
         },
         {Ps2}},
    };
}

const char* const kBootCode = "SLPS25001";

// What each reader must make of the layout, worked out from the stored bytes.
Ids expectedFromStored(MachineKind kind, const std::string& stored, const StoredTrack& track)
{
    switch (kind) {
        case MachineKind::MegaCd:
            return {zlibCrcText(std::string_view(stored).substr(track.offset + track.skip, 512))};
        case MachineKind::NeoGeoCd: {
            const std::string text = beforeSpace(
                textUpTo(std::string_view(stored).substr(track.offset + 16 * track.stride + track.skip + 28, 36)));
            EXPECT_FALSE(text.empty()) << "the fixture should give sector 16 a text";
            return {text};
        }
        default:
            return {kBootCode};
    }
}

TEST_F(GeneratedDisc, EveryStoredLayoutGivesTheSameSectorsToEachReader)
{
    // The system and volume identifiers fill bytes 8 to 71 of sector 16 with text, so that the
    // Neo Geo CD text comes out different for each place a layout puts the sector's bytes.
    std::string iso = isoImage(
        {{"SYSTEM.CNF", "BOOT2 = cdrom0:\\SLPS_250.01;1\r\nVER = 1.00\r\n"}, {"SLPS_250.01", noiseBytes(5000, 1)}},
        {"-sysid", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "-V", "NEOGEOCDVOLUMEIDENTIFIER_ABCDEFG"});
    ASSERT_FALSE(iso.empty());
    // Sector 0 lies in the system area, which the file system leaves alone; the Mega CD reader sums it.
    iso.replace(0, kSector, noiseBytes(kSector, 2));
    for (const StoredLayout& layout : storedLayouts()) {
        for (const MachineKind kind : layout.readers) {
            SCOPED_TRACE(std::string(layout.name) + " read by " + kindName(kind));
            DiscSet set;
            const StoredTrack track = layout.write(set, iso);
            const Ids expected = expectedFromStored(kind, readBytes(set.path(track.extension)), track);
            const auto reader = createReader(kind, set.context());
            ASSERT_NE(reader, nullptr);
            const Identification found = set.identify(*reader);
            EXPECT_TRUE(found.imageFound());
            EXPECT_TRUE(found.identified);
            EXPECT_EQ(found.ids, expected);
        }
    }
}

// Layout 5 writes where its description starts as a position; layouts 2 and 3, tried first,
// read those 4 bytes as a distance from the end, and so look for a session count 4 bytes past
// the description's length from the file's start. There a negative 16-bit value is taken as an
// empty disc, which must not hide the layout whose tracks fit.
TEST_F(GeneratedDisc, ADiscJugglerImageIsNotAnEmptyDiscOfAnEarlierLayout)
{
    const std::string iso = isoImage({{"SYSTEM.CNF", "BOOT2 = cdrom0:\\SLPS_250.01;1\r\n"}});
    ASSERT_FALSE(iso.empty());
    const auto track = jugglerDataTrack(1, 0, iso.size() / kSector);
    const size_t misreadCount = test::discJugglerDescription(5, {{track}}).size() + 4;
    std::string stored = std::string(kPregapSectors * kSector, '\0') + iso;
    stored[misreadCount + 1] = '\x80';  // in the pregap, which no reader reads
    for (const MachineKind kind : {MachineKind::Ps, MachineKind::Ps2, MachineKind::MegaCd}) {
        SCOPED_TRACE(kindName(kind));
        DiscSet set;
        set.write(".cdi", jugglerImage({track}, stored));
        const Identification found = set.identify(*createReader(kind, set.context()));
        EXPECT_TRUE(found.identified);
    }
}

// ---- The PlayStation boot name ----

TEST_F(GeneratedDisc, PlayStationBootNamesFromSystemCnf)
{
    const std::string mainExe = noiseBytes(6000, 11);
    const std::string nestedExe = noiseBytes(4100, 12);
    const std::string psxExe = noiseBytes(3000, 13);
    const std::string shortNamed = noiseBytes(700, 14);
    struct Case {
        const char* name;
        IsoFiles files;
        Ids ids;
    };
    const std::vector<Case> cases = {
        {"a BOOT line's product code",
         {{"SYSTEM.CNF", "BOOT = cdrom:\\SLPS_012.34;1\r\nTCB = 4\r\nEVENT = 10\r\n"}, {"PSX.EXE", psxExe}},
         {"SLPS01234"}},
        {"a BOOT2 line's product code",
         {{"SYSTEM.CNF", "BOOT2 = cdrom0:\\SLUS_201.23;1\r\nVER = 1.00\r\nVMODE = NTSC\r\n"}},
         {"SLUS20123"}},
        {"a lower-case boot name", {{"SYSTEM.CNF", "BOOT = cdrom:\\slps_012.34;1\n"}}, {"SLPS01234"}},
        {"a boot line after other lines",
         {{"SYSTEM.CNF", "TCB = 4\nEVENT = 10\nBOOT = cdrom:\\SLPM_860.01;1\nSTACK = 801FFFF0\n"}},
         {"SLPM86001"}},
        {"a boot line last, without a line feed",
         {{"SYSTEM.CNF", "VER = 1.00\r\nBOOT2 = cdrom0:\\SCES_500.00;1"}},
         {"SCES50000"}},
        {"a boot file summed",
         {{"SYSTEM.CNF", "BOOT = cdrom:\\MAIN.EXE;1\r\n"}, {"MAIN.EXE", mainExe}, {"PSX.EXE", psxExe}},
         {zlibCrcText(mainExe)}},
        {"a boot file in a folder summed",
         {{"SYSTEM.CNF", "BOOT = cdrom:\\BIN\\MAIN.EXE;1\r\n"}, {"BIN/MAIN.EXE", nestedExe}, {"MAIN.EXE", mainExe}},
         {zlibCrcText(nestedExe)}},
        {"a missing boot file gives nothing, not PSX.EXE",
         {{"SYSTEM.CNF", "BOOT = cdrom:\\GONE.EXE;1\r\n"}, {"PSX.EXE", psxExe}},
         {}},
        {"a boot name too short for a product code is a file to sum",
         {{"SYSTEM.CNF", "BOOT = cdrom:\\A_123.45;1\r\n"}, {"A_123.45", shortNamed}},
         {zlibCrcText(shortNamed)}},
        {"a short boot name with no such file", {{"SYSTEM.CNF", "BOOT = cdrom:\\A_123.45;1\r\n"}}, {}},
        {"no SYSTEM.CNF: PSX.EXE summed", {{"PSX.EXE", psxExe}, {"OTHER.EXE", mainExe}}, {zlibCrcText(psxExe)}},
        {"neither SYSTEM.CNF nor PSX.EXE", {{"OTHER.EXE", mainExe}}, {}},
        {"a SYSTEM.CNF without a BOOT line", {{"SYSTEM.CNF", "VER = 1.00\r\n"}, {"PSX.EXE", psxExe}}, {}},
    };
    for (const Case& c : cases) {
        const std::string iso = isoImage(c.files);
        ASSERT_FALSE(iso.empty()) << c.name;
        for (const MachineKind kind : {MachineKind::Ps, MachineKind::Ps2}) {
            SCOPED_TRACE(std::string(c.name) + " read by " + kindName(kind));
            DiscSet set;
            set.write(".iso", iso);
            const Identification found = set.identify(*createReader(kind, set.context()));
            EXPECT_EQ(found.identified, !c.ids.empty());
            EXPECT_EQ(found.ids, c.ids);
        }
    }
}

// ---- Dreamcast ----

// The start of a Dreamcast boot area: the mark, the hardware identifier, and at 64 the
// product number (ten characters, blank-padded), then the version.
std::string dreamcastBootArea(std::string_view productNumber)
{
    std::string area(256, ' ');
    area.replace(0, 32, "SEGA SEGAKATANA SEGA ENTERPRISES");
    area.replace(32, 32, "5A1E GD-ROM1/1  JUE     0799A10 ");
    area.replace(64, productNumber.size(), productNumber);
    area.replace(74, 6, "V1.004");
    return area;
}

TEST_F(GeneratedDisc, DreamcastProductNumberThenTheFileChecksums)
{
    const std::string texture = noiseBytes(9000, 31);
    const std::string program = noiseBytes(20000, 32);
    struct Case {
        const char* name;
        std::string productNumber;  // as stored; none: no boot area
        IsoFiles files;
        bool useCrc;
        Ids ids;  // after the whole image's checksum, when asked for
    };
    const std::vector<Case> cases = {
        {"number and both files",
         "MK-51000  ",
         {{"0GDTEX.PVR", texture}, {"1ST_READ.BIN", program}},
         false,
         {"MK51000", zlibCrcText(texture), zlibCrcText(program)}},
        {"with the whole image's checksum first",
         "MK-51000  ",
         {{"0GDTEX.PVR", texture}, {"1ST_READ.BIN", program}},
         true,
         {"MK51000", zlibCrcText(texture), zlibCrcText(program)}},
        {"a number of eight characters keeps its last one; one file",
         "T-1234M8",
         {{"1ST_READ.BIN", program}},
         false,
         {"T1234M8", zlibCrcText(program)}},
        {"a number cut at its first space", "T-12 34M  ", {{"OTHER.BIN", program}}, false, {"T12"}},
        {"files without a boot area",
         "",
         {{"0GDTEX.PVR", texture}, {"1ST_READ.BIN", program}},
         false,
         {zlibCrcText(texture), zlibCrcText(program)}},
        {"neither", "", {{"OTHER.BIN", program}}, false, {}},
        {"neither, with the whole image's checksum", "", {{"OTHER.BIN", program}}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string iso = isoImage(c.files);
        ASSERT_FALSE(iso.empty());
        if (!c.productNumber.empty()) iso = patched(std::move(iso), 0, dreamcastBootArea(c.productNumber));
        DiscSet set("Game", c.useCrc);
        const std::string image = jugglerImage({jugglerDataTrack(1, 0, iso.size() / kSector)},
                                               std::string(kPregapSectors * kSector, '\0') + iso);
        set.write(".cdi", image);
        const Identification found = set.identify(DcReader(set.context(), row(MachineKind::Dc)));
        Ids expected = c.ids;
        if (c.useCrc) expected.insert(expected.begin(), zlibCrcText(image));
        EXPECT_EQ(found.identified, !expected.empty());
        EXPECT_EQ(found.ids, expected);
    }
}

TEST(DreamcastReader, TheProductNumberIsReadFromTheLastTracksFirstSector)
{
    // Two sessions as a CD-R Dreamcast image has them: audio first, then the data track after a
    // gap the image does not store. A mark in the audio is no boot area, nor is one deeper in the
    // data track: the boot area is the track's first sector.
    const std::string decoyAudio = patched(std::string(300 * kRawSector, '\0'), 5000, dreamcastBootArea("MK-99999  "));
    struct Case {
        const char* name;
        size_t markAt;  // from the data track's start
        Ids ids;
    };
    const std::vector<Case> cases = {
        {"mark at the track's start", 0, {"MK51000"}},
        {"mark in the track's second sector", kSector, {}},
        {"mark 1 MiB into the track", 1u << 20, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string data =
            patched(std::string((1u << 20) + 4 * kSector, '\0'), c.markAt, dreamcastBootArea("MK-51000  "));
        const auto dataSectors = static_cast<std::int32_t>(data.size() / kSector);
        const test::JugglerTrack audio{0, 2, 0, 300, 0, 300, std::nullopt, "Audio"};
        const test::JugglerTrack track{
            1, 0, kPregapSectors, dataSectors, 300 + 11400, kPregapSectors + dataSectors, std::nullopt, "Data"};
        DiscSet set;
        set.write(".cdi", test::discJugglerImage(5, decoyAudio + std::string(kPregapSectors * kSector, '\0') + data,
                                                 {{audio}, {track}}));
        const Identification found = set.identify(DcReader(set.context(), row(MachineKind::Dc)));
        EXPECT_EQ(found.identified, !c.ids.empty());
        EXPECT_EQ(found.ids, c.ids);
    }
}

TEST_F(GeneratedDisc, DreamcastGdRomIsReadFromItsHighDensityDataTrack)
{
    const std::string texture = noiseBytes(9000, 51);
    const std::string program = noiseBytes(40000, 52);
    const test::GdRomTrackNames trackNames{"Game (Track 1).bin", "Game (Track 2).raw", "Game (Track 3).bin"};
    const auto files =
        test::gdRomSetFiles("Game.gdi", trackNames, {"T-1234M", {{"0GDTEX.PVR", texture}, {"1ST_READ.BIN", program}}});
    ASSERT_TRUE(files.has_value());
    // An audio track after the data track spells out a boot area of its own: the last track is
    // no GD-ROM's boot track.
    const std::string decoy = patched(std::string(100 * kRawSector, '\0'), 4000, dreamcastBootArea("MK-99999  "));
    std::string fourTracks = "4" + files->at("Game.gdi").substr(1) + "4 50000 0 2352 \"Game (Track 4).raw\" 0\r\n";
    struct Case {
        const char* what;
        std::string list;
    };
    const std::vector<Case> cases = {
        {"three tracks", files->at("Game.gdi")},
        {"audio after the high-density data track", fourTracks},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DiscSet set;
        for (const auto& [name, bytes] : *files) writeBytes(set.folder() / name, bytes);
        writeBytes(set.folder() / "Game (Track 4).raw", decoy);
        set.write(".gdi", c.list);
        const Identification found = set.identify(DcReader(set.context(), row(MachineKind::Dc)));
        EXPECT_TRUE(found.identified);
        EXPECT_EQ(found.ids, (Ids{"T1234M", zlibCrcText(texture), zlibCrcText(program)}));
    }
}

// ---- Header readers: Saturn and GameCube ----

// The first sector of a Saturn disc: the mark and maker, the product number field at 32 (16
// bytes: number and version), the rest noise.
std::string saturnFirstSector(std::string_view numberField)
{
    std::string sector = noiseBytes(kSector, 41);
    sector.replace(0, 32, "SEGA SEGASATURN SEGA ENTERPRISES");
    sector.replace(32, numberField.size(), numberField);
    return sector;
}

// A database line splits its identifiers at punctuation, so the number comes without it.
TEST(SaturnReader, TheProductNumberFromPlainOrRawSectors)
{
    struct Case {
        const char* field;
        const char* id;
    };
    const std::vector<Case> cases = {
        {"GS-9001   V1.000", "GS9001"},
        {"T-12705H  V1.001", "T12705H"},
        {"MK-81088-50 V1.0", "MK8108850"},
        {"MK-81088ABCDEFGH", "MK81088ABCDEFGH"},  // no space: all sixteen bytes
    };
    for (const Case& c : cases) {
        const std::string plain = saturnFirstSector(c.field) + noiseBytes(3 * kSector, 42);
        for (const SectorLayout layout : {SectorLayout::Plain2048, SectorLayout::RawMode1}) {
            SCOPED_TRACE(std::string(c.field) +
                         (layout == SectorLayout::Plain2048 ? " in 2048-byte sectors" : " in raw sectors"));
            DiscSet set;
            set.write(".bin", test::wrapSectors(plain, layout));
            const Identification found = set.identify(SsReader(set.context(), row(MachineKind::Ss)));
            EXPECT_TRUE(found.identified);
            EXPECT_EQ(found.ids, Ids{c.id});
        }
    }
}

TEST(DiscHeaderReaders, FilesShorterThan1024BytesHaveNoIds)
{
    struct Case {
        MachineKind kind;
        const char* extension;
        std::string bytes;
        bool hasIds;
    };
    const std::string saturn = saturnFirstSector("GS-9001   V1.000");
    const std::string cube = patched(std::string(2048, '\0'), 0, "GALE01");
    const std::vector<Case> cases = {
        {MachineKind::Ss, ".bin", saturn.substr(0, 1023), false},
        {MachineKind::Ss, ".bin", saturn.substr(0, 1024), true},
        {MachineKind::Ngc, ".gcm", cube.substr(0, 1023), false},
        {MachineKind::Ngc, ".gcm", cube.substr(0, 1024), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kindName(c.kind) + " of " + std::to_string(c.bytes.size()) + " bytes");
        DiscSet set;
        set.write(c.extension, c.bytes);
        const Identification found = set.identify(*createReader(c.kind, set.context()));
        EXPECT_TRUE(found.imageFound());
        EXPECT_EQ(found.identified, c.hasIds);
        EXPECT_EQ(found.ids.empty(), !c.hasIds);
    }
}

// A GameCube header: the 16 bytes at 0 and the name at 0x20, with non-zero bytes right after
// each field, so that a field read too far shows.
std::string gameCubeHeader(std::string_view head16, std::string_view name)
{
    std::string head(head16);
    head.resize(16, '\0');
    std::string nameField(name);
    nameField.resize(256, '\0');
    std::string bytes(2048, 'Z');
    bytes.replace(0, head.size(), head);
    bytes.replace(0x20, nameField.size(), nameField);
    return bytes;
}

TEST(GameCubeReader, CodeCodeWithMakerAndName)
{
    struct Case {
        const char* extension;
        std::string head16;
        std::string name;
        Ids ids;
    };
    const std::vector<Case> cases = {
        {".gcm", std::string("GALE01\0\0", 8), "SAMPLE GAME", {"GALE", "GALE01", "SAMPLE GAME"}},
        {".iso", std::string("GALE01\0\0", 8), "SAMPLE GAME", {"GALE", "GALE01", "SAMPLE GAME"}},
        {".gcm", "ABCDEFGHIJKLMNOP", "N", {"ABCD", "ABCDEFGHIJKLMNOP", "N"}},  // no zero in the 16 bytes
        {".gcm", std::string("AB\0", 3), "", {"AB", "AB", ""}},
        {".gcm", "GALJ01", std::string(256, 'N'), {"GALJ", "GALJ01", std::string(256, 'N')}},
        // A CP932 name comes out as UTF-8.
        {".gcm",
         "GCBJ8P",
         "\x83\x51\x81\x5b\x83\x80\x83\x4c\x83\x85\x81\x5b\x83\x75",
         {"GCBJ", "GCBJ8P", "ゲームキューブ"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ids[1] + c.extension);
        DiscSet set;
        set.write(c.extension, gameCubeHeader(c.head16, c.name));
        const Identification found = set.identify(NgcReader(set.context(), row(MachineKind::Ngc)));
        EXPECT_TRUE(found.identified);
        EXPECT_EQ(found.ids, c.ids);
    }
}

// ---- PC Engine CD: the second track ----

// The checksum the reader must give: 128 sectors of 2048 bytes from first on, stride apart,
// zeros past the end of the file.
std::string stridedCrc(std::string_view file, std::uint64_t first, std::uint64_t stride)
{
    std::string summed;
    for (std::uint64_t i = 0; i < 128; ++i) {
        const std::uint64_t at = first + i * stride;
        std::string sector(at < file.size() ? file.substr(at, kSector) : std::string_view());
        sector.resize(kSector, '\0');
        summed += sector;
    }
    return zlibCrcText(summed);
}

// The user data of the 128 summed sectors, zeros where the data ends.
std::string userDataCrc(std::string user)
{
    user.resize(128 * kSector, '\0');
    return zlibCrcText(user);
}

TEST(PceCdReader, TheSecondTracksFirst128SectorsWithTheFormatsSkip)
{
    // An audio track of 75 sectors, then a data track whose 150-sector pregap is stored: every
    // byte before the data is noise, so that a read from the wrong place shows.
    const std::string audio = noiseBytes(75 * kRawSector, 51);
    struct Case {
        const char* name;
        fs::path base;
        size_t sectors;  // of the data track
        // Writes the set from the track's user data and returns the expected identifier.
        std::function<std::string(const DiscSet&, const std::string& user)> write;
    };
    const auto cueSet = [&audio](const DiscSet& set, const std::string& user) {
        set.write(".bin", audio + noiseBytes(kPregapSectors * kRawSector, 52) + test::rawSectors(user, 1, 225));
        set.write(".cue", test::cueSheet(set.name(".bin"),
                                         "  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
                                         "  TRACK 02 MODE1/2352\r\n    INDEX 00 00:01:00\r\n"
                                         "    INDEX 01 00:03:00\r\n"));
        return userDataCrc(user);
    };
    // A DiscJuggler data track stored with the size code; its skip is what its mode says.
    const auto jugglerSet = [&audio](std::uint32_t mode, std::uint32_t code, SectorLayout layout) {
        return [&audio, mode, code, layout](const DiscSet& set, const std::string& user) {
            const std::uint64_t stride = test::storedSectorSize(layout);
            const std::string track = test::wrapSectors(user, layout);
            const test::JugglerTrack audioTrack{0, 2, 0, 75, 0, 75, std::nullopt, "Audio"};
            const std::string stored = audio + noiseBytes(kPregapSectors * stride, 53) + track;
            set.write(".cdi", jugglerImage({audioTrack, jugglerDataTrack(mode, code, user.size() / kSector)}, stored));
            const std::uint64_t skip = mode == 2 ? (stride == 2336 ? 8 : 24) : 0;
            return stridedCrc(readBytes(set.path(".cdi")), audio.size() + kPregapSectors * stride + skip, stride);
        };
    };
    const std::vector<Case> cases = {
        {"cue sheet: raw sectors, 16 bytes skipped", "Game", 130, cueSet},
        {"cue sheet whose data ends within the 128 sectors", "Game", 20, cueSet},
        {"cue sheet in a folder named cdimages", "cdimages/Game", 130, cueSet},
        {"CloneCD: raw sectors, 16 bytes skipped", "Game", 130,
         [&audio](const DiscSet& set, const std::string& user) {
             const std::string image =
                 audio + noiseBytes(kPregapSectors * kRawSector, 54) + test::rawSectors(user, 1, 225);
             set.write(".img", image);
             set.write(".sub", std::string(image.size() / kRawSector * 96, '\0'));
             set.write(".ccd", test::cloneCdControl({{0x00, 0}, {0x04, 225}},
                                                    225 + static_cast<std::int64_t>(user.size() / kSector)));
             return userDataCrc(user);
         }},
        {"DiscJuggler mode 1/2048: nothing skipped", "Game", 130, jugglerSet(1, 0, SectorLayout::Plain2048)},
        {"DiscJuggler mode 2/2336: the subheader skipped", "Game", 130,
         jugglerSet(2, 1, SectorLayout::Mode2Sector2336)},
        {"DiscJuggler mode 2/2352: sync, header and subheader skipped", "Game", 130,
         jugglerSet(2, 2, SectorLayout::RawMode2)},
        // As stored, a raw mode-1 track is read from each sector's first byte.
        {"DiscJuggler mode 1/2352: read from the sync on", "Game", 130, jugglerSet(1, 2, SectorLayout::RawMode1)},
        {"DiscJuggler in a folder named x.cue", "x.cue/Game", 130, jugglerSet(2, 2, SectorLayout::RawMode2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string user = noiseBytes(c.sectors * kSector, 55);
        DiscSet set(c.base);
        const std::string expected = c.write(set, user);
        const Identification found = set.identify(PceCdReader(set.context(), row(MachineKind::PceCd)));
        EXPECT_TRUE(found.identified);
        EXPECT_EQ(found.ids, Ids{expected});
    }
}

// ---- Against libcdio ----

// What libcdio's iso-info lists of an image's files: path ("/" first and between folders, lower
// case, no version) to first sector and size.
std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> libcdioFiles(const fs::path& program,
                                                                            const fs::path& iso)
{
    const test::ProgramResult listed =
        test::runProgram(program, iso.parent_path(), {"--no-header", "--quiet", "-l", "-i", iso.string()});
    EXPECT_EQ(listed.exitStatus, 0) << listed.err;
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> files;
    std::istringstream lines(listed.out);
    std::string folder;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("/") && line.ends_with(":")) {
            folder = line.substr(0, line.size() - 1);
            continue;
        }
        // "  - [LSN     26]         2 Dec 15 2026 07:43:43  name": a file, not a folder ("d").
        std::istringstream fields(line);
        std::string kind, lsnTag, lsn, month, day, year, time, name;
        std::uint64_t size = 0;
        if (!(fields >> kind >> lsnTag >> lsn >> size >> month >> day >> year >> time >> name) || kind != "-") continue;
        files[folder + name] = {std::stoull(lsn), size};
    }
    return files;
}

TEST_F(GeneratedDisc, FilesFoundAreTheOnesLibcdioFinds)
{
    const auto isoInfo = test::programOnPath("iso-info");
    const auto isoRead = test::programOnPath("iso-read");
    if (!isoInfo || !isoRead) GTEST_SKIP() << "iso-info and iso-read (libcdio-utils) are not installed";
    const IsoFiles files = {
        {"SYSTEM.CNF", "BOOT = cdrom:\\DATA\\SUB\\MAIN.EXE;1\r\n"},
        {"DATA/SUB/MAIN.EXE", noiseBytes(70000, 61)},
        {"DATA/MAIN.EXE", noiseBytes(3000, 62)},
        {"DATA/SUB/EMPTY.DAT", ""},
        {"ROOT.TXT", "root"},
    };
    const std::string iso = isoImage(files);
    ASSERT_FALSE(iso.empty());
    const TempFolder work;
    const fs::path isoPath = work / "made.iso";
    writeBytes(isoPath, iso);

    const auto listed = libcdioFiles(*isoInfo, isoPath);
    IsoFileSystem disc(isoPath.string());
    ASSERT_TRUE(disc.isOpen());
    std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> ours;
    for (const IsoFileEntry& file : disc.files()) {
        std::string path = "/" + file.path;
        for (char& c : path) c = c == '\\' ? '/' : c;
        ours[path] = {file.extent, file.dataLength};
    }
    EXPECT_EQ(ours, listed);
    EXPECT_EQ(listed.size(), files.size());

    // Each file's bytes as iso-read extracts them, and the boot file's checksum from them.
    std::string bootFile;
    for (const auto& [path, place] : listed) {
        SCOPED_TRACE(path);
        const fs::path out = work / "extracted";
        const auto result = test::runProgram(*isoRead, work.path(),
                                             {"--no-header", "-i", isoPath.string(), "-e", path, "-o", out.string()});
        ASSERT_EQ(result.exitStatus, 0) << result.err;
        const std::string extracted = readBytes(out);
        std::string ourPath = path.substr(1);
        for (char& c : ourPath) c = c == '/' ? '\\' : c;
        const std::int32_t index = disc.loadFile(ourPath);
        ASSERT_GE(index, 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(disc.loadedData(index).data()), disc.loadedLength(index)),
                  extracted);
        if (path == "/data/sub/main.exe") bootFile = extracted;
    }
    ASSERT_FALSE(bootFile.empty());
    // The readers find that file too, from the plain image and from its raw sectors.
    for (const SectorLayout layout : {SectorLayout::Plain2048, SectorLayout::RawMode2}) {
        SCOPED_TRACE(layout == SectorLayout::Plain2048 ? "plain" : "raw mode 2");
        DiscSet set;
        set.write(".bin", test::wrapSectors(iso, layout));
        for (const MachineKind kind : {MachineKind::Ps, MachineKind::Ps2}) {
            const Identification found = set.identify(*createReader(kind, set.context()));
            EXPECT_EQ(found.ids, Ids{zlibCrcText(bootFile)}) << kindName(kind);
        }
    }
}

// ---- Real images made by other people, read where they lie ----

class DiscReaderCorpus : public testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::is_directory(corpus_)) GTEST_SKIP() << "no corpus at " << corpus_;
    }

    const fs::path corpus_ = BARROWQUINT_CORPUS_DIR;
};

// The user data of every raw sector, as its mode byte places it: the plain image libcdio's
// iso-read takes.
std::string userDataOfRawSectors(const std::string& raw)
{
    std::string plain;
    for (size_t at = 0; at + kRawSector <= raw.size(); at += kRawSector) {
        const size_t data = raw[at + 15] == 2 ? 24 : 16;
        plain += raw.substr(at + data, kSector);
    }
    return plain;
}

TEST_F(DiscReaderCorpus, PlayStationTestDiscAsLibcdioReadsIt)
{
    const auto isoRead = test::programOnPath("iso-read");
    if (!isoRead) GTEST_SKIP() << "iso-read (libcdio-utils) is not installed";
    const fs::path bin = corpus_ / "psx/GTETest/image.bin";
    ASSERT_TRUE(fs::is_regular_file(bin));
    ASSERT_TRUE(fs::is_regular_file(corpus_ / "psx/GTETest/image.cue"));

    const TempFolder work;
    const fs::path plain = work / "plain.iso";
    writeBytes(plain, userDataOfRawSectors(readBytes(bin)));
    const auto extract = [&](const std::string& name) -> std::optional<std::string> {
        const fs::path out = work / name;
        const auto result = test::runProgram(*isoRead, work.path(),
                                             {"--no-header", "-i", plain.string(), "-e", name, "-o", out.string()});
        if (result.exitStatus != 0) return std::nullopt;
        return readBytes(out);
    };
    // This disc boots without a SYSTEM.CNF, so its PSX.EXE identifies it. (iso-read takes the
    // names as iso-info shows them: lower case, without the version.)
    ASSERT_FALSE(extract("system.cnf").has_value()) << "the disc gained a SYSTEM.CNF: expect its boot line";
    const auto psxExe = extract("psx.exe");
    ASSERT_TRUE(psxExe.has_value());
    ASSERT_FALSE(psxExe->empty());

    for (const MachineKind kind : {MachineKind::Ps, MachineKind::Ps2}) {
        SCOPED_TRACE(kindName(kind));
        FolderIndex index;
        ImageContext context;
        context.folders = &index;
        const Identification found =
            identifySet(*createReader(kind, context), (bin.parent_path() / "image").string(), *context.folders);
        EXPECT_EQ(found.image, bin.string());
        EXPECT_TRUE(found.identified);
        EXPECT_EQ(found.ids, Ids{zlibCrcText(*psxExe)});
    }
}

TEST_F(DiscReaderCorpus, GameCubeHeaderFieldsAsStored)
{
    const fs::path header = corpus_ / "gamecube/gbi.hdr";
    ASSERT_TRUE(fs::is_regular_file(header));
    const std::string raw = readBytes(header);
    const std::string code = textUpTo(std::string_view(raw).substr(0, 16));
    const std::string name = textUpTo(std::string_view(raw).substr(0x20, 256));
    ASSERT_GE(code.size(), 4u);
    for (const char c : name) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "an ASCII name reads the same in CP932";

    // The reader takes .gcm and .iso only: through a copy.
    DiscSet set;
    set.write(".gcm", raw);
    const Identification found = set.identify(NgcReader(set.context(), row(MachineKind::Ngc)));
    EXPECT_TRUE(found.identified);
    EXPECT_EQ(found.ids, (Ids{code.substr(0, 4), code, name}));
}

}  // namespace
}  // namespace bq
