// The eight disc machines end to end: discs whose file systems genisoimage made, stored in the
// layouts users keep them in, identified and renamed by the real program, loose and inside zip
// archives; and the real discs of the corpus.

#include "e2e/disc_cli_test.h"
#include "support/archive_builder.h"
#include "support/chd_builder.h"
#include "support/ciso_writer.h"
#include "support/crc_oracle.h"
#include "support/cso_writer.h"
#include "support/disc_layout.h"
#include "support/dolphin_tool.h"
#include "support/gd_rom_layout.h"
#include "support/iso_builder.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace bq {
namespace {

namespace fs = std::filesystem;
namespace cp932 = test::cp932;
using test::asTree;
using test::crlfLines;
using test::databaseLine;
using test::DiscContent;
using test::DiscLayout;
using test::field;
using test::Files;
using test::readBytes;
using test::renameSummary;
using test::SetMaker;
using test::stored;
using test::Tree;
using test::treeOf;
using test::writeBytes;
using test::writeTree;

constexpr size_t kSector = 2048;
constexpr size_t kRawSector = 2352;
// What the database calls every disc here (cp932::kDensetsu), as a file name.
const std::string kTitle = "伝説の剣";

Files inFolder(const std::string& folder, const Files& files)
{
    Files moved{{folder + "/", ""}};
    for (const auto& [name, bytes] : files) moved[folder + "/" + name] = bytes;
    return moved;
}

SetMaker single(const std::string& extension, const std::string& bytes)
{
    return [extension, bytes](const std::string& base) { return Files{{base + "." + extension, bytes}}; };
}

bool storesRawSectors(DiscLayout layout)
{
    return layout == DiscLayout::RawBin || layout == DiscLayout::RawImg || layout == DiscLayout::CueBin ||
           layout == DiscLayout::CloneCd;
}

// A mode-1 sector as the layout stores it: raw layouts keep the sync and header before the
// user data, the others the user data alone.
std::string storedSector(const DiscContent& disc, size_t index, DiscLayout layout)
{
    const std::string sector = disc.data.substr(index * kSector, kSector);
    if (!storesRawSectors(layout)) return sector;
    return test::wrapSectors(sector, test::SectorLayout::RawMode1, static_cast<std::int64_t>(index));
}

// The Mega CD identifier: the checksum of the first 512 bytes of sector 0 as stored.
std::string megaCdId(const DiscContent& disc, DiscLayout layout)
{
    return test::zlibCrcText(storedSector(disc, 0, layout).substr(0, 512));
}

// The Neo Geo CD identifier: the text at byte 28 of sector 16 as stored, up to its first zero
// byte and then its first space.
std::string neoGeoCdId(const DiscContent& disc, DiscLayout layout)
{
    std::string text = storedSector(disc, 16, layout).substr(28, 36);
    text = text.substr(0, text.find('\0'));
    return text.substr(0, text.find(' '));
}

// The PC Engine CD identifier: the checksum of the data track's first 128 sectors of user
// data, a shorter track made up with zero bytes.
std::string pceCdId(const DiscContent& disc)
{
    std::string sectors = disc.data.substr(0, 128 * kSector);
    sectors.resize(128 * kSector, '\0');
    return test::zlibCrcText(sectors);
}

// A GameCube disc header: game code and maker code, the disc magic, the internal name.
std::string gameCubeHeader(std::string_view codeAndMaker, std::string_view name)
{
    std::string header(codeAndMaker);
    header.resize(0x1C, '\0');
    header += "\xC2\x33\x9F\x3D";
    header += name;
    header.resize(4096, '\0');
    return header;
}

// The plain disc as dolphin-tool stores it, made at test time; none when the tool is missing.
std::optional<std::string> dolphinImage(const std::string& disc, const test::DolphinConversion& conversion)
{
    if (!test::dolphinTool()) return std::nullopt;
    const test::TempFolder folder;
    writeBytes(folder / "disc.iso", disc);
    const auto made = test::dolphinConvert(folder / "disc.iso", folder / "disc.out", conversion);
    if (made.exitStatus != 0) throw std::runtime_error("dolphin-tool failed: " + made.err);
    return readBytes(folder / "disc.out");
}

// dolphin-tool's GCZ of a GameCube disc of that header, in 32 KiB blocks: noise, which is kept
// uncompressed, then zeros, compressed; none when the tool is not installed.
std::optional<std::string> gczOf(std::string_view codeAndMaker, std::string_view name)
{
    std::string disc = test::gameCubeDisc(codeAndMaker, name, 0x20000, 41);
    disc.replace(0x10000, 0x10000, std::string(0x10000, '\0'));
    return dolphinImage(disc, {"gcz", "none", 0, 0x8000});
}

class DiscMachines : public test::DiscCliTest {
protected:
    // A Dreamcast data track: the boot area holds the product number 64 bytes past "SEGA".
    std::string dcTrack(std::string_view productNumber, const std::string& texture, const std::string& program)
    {
        const std::string bootArea = field("SEGA SEGAKATANA", 16) + field("SEGA ENTERPRISES", 16) +
                                     field("5DE4 GD-ROM1/1", 16) + field("JUE", 8) + field("0799A10", 8) +
                                     field(productNumber, 10) + field("V1.000", 6) + field("20000627", 16);
        return fileSystemBooting(bootArea, {{"0GDTEX.PVR", texture}, {"1ST_READ.BIN", program}});
    }

    // A Neo Geo CD disc: its identifier lies in the volume descriptor's system and volume names.
    DiscContent neoGeoCdDisc(const std::string& systemName, const std::string& volumeName)
    {
        return {.data = fileSystem({{"IPL.TXT", "PROG.PRG,0,0\r\n"}, {"PROG.PRG", test::noiseBytes(7000, 41)}},
                                   {"-sysid", systemName, "-V", volumeName})};
    }

    // A PC Engine CD: an audio track, then a data track that holds no file system.
    static DiscContent pceCdDisc(size_t dataSectors, unsigned seed)
    {
        return {.audio = test::noiseBytes(30 * kRawSector, seed),
                .data = test::noiseBytes(dataSectors * kSector, seed + 1)};
    }

    // A zip of the files, as the one file of a set.
    Files zipped(const std::string& zipName, const Files& files)
    {
        std::vector<test::ArchiveItem> items;
        for (const auto& [name, bytes] : files) items.push_back(test::fileItem(name, bytes));
        const fs::path zip = workFile("archive", ".zip");
        test::writeArchive(zip, test::ArchiveFormat::Zip, items);
        return {{zipName, readBytes(zip)}};
    }

    // The identifiers a run must find: the one the database knows, and the reader's first, which
    // generate writes (the same unless given).
    struct Ids {
        std::string known;
        std::string first = {};
        const std::string& generated() const { return first.empty() ? known : first; }
    };

    // Runs generate and then rename over the image folder holding before, one set of the base
    // name, and checks that the database line, the renamed set, the log, the owned and missing
    // lists and the owned identifiers all follow from the identifiers.
    void expectIdentifiedAndRenamed(const std::string& machine, const Ids& ids, const std::string& baseName,
                                    const Files& before, const Files& after, std::vector<std::string> options = {})
    {
        const std::string& id = ids.known;
        resetFolders();
        writeTree(images(), asTree(before));
        const std::string database = writeDatabase({
            // The same identifier under another machine must not name the disc.
            databaseLine(id, "Wrong Machine", "GBA"),
            databaseLine(id, cp932::kDensetsu, machine, "", "Jp"),
            databaseLine("NOTHELD1", "Missing Disc", machine, "", "Us"),
        });
        const std::string baseInLog = imagesInCp932() + "/" + baseName;

        writeBytes(start() / "generated.txt", ";discs\r\n");
        std::vector<std::string> generate{"generate", "-m", machine, "-f", images().string(), "-d", "generated.txt"};
        generate.insert(generate.end(), options.begin(), options.end());
        const test::ProgramResult generated = run(generate);
        ASSERT_EQ(generated.exitStatus, 0) << generated.err;
        EXPECT_EQ(startFile("generated.txt"),
                  crlfLines({";discs", ids.generated() + "," + baseInLog + ",,,,,," + machine + ",,"}));
        EXPECT_EQ(treeOf(images()), asTree(before));

        const test::ProgramResult result = runRename(machine, database, options);

        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_NE(result.out.find(renameSummary({.renamed = 1})), std::string::npos) << result.out;
        EXPECT_EQ(treeOf(images()), asTree(after));
        EXPECT_EQ(startFile("log.txt"), crlfLines({cp932::kRenameStart + baseInLog,
                                                   cp932::kSuccessId + id + cp932::kFileTitle + cp932::kDensetsu}));
        EXPECT_EQ(startFile("log/HaveID" + machine + ".dat"), crlfLines({id}));
        EXPECT_EQ(startFile("所持リスト(" + machine + ").txt"),
                  crlfLines({cp932::listHeader(2, 1), cp932::kDensetsu + " (Jp)"}));
        EXPECT_EQ(startFile("未所持リスト(" + machine + ").txt"),
                  crlfLines({cp932::missingListHeader(2, 1), "Missing Disc (Us)"}));
    }
};

// --- Every machine, every layout ------------------------------------------------------------

TEST_F(DiscMachines, EachMachineRenamesEachLayoutOfItsDiscAfterTheTitle)
{
    struct Case {
        std::string machine;
        std::string what;
        SetMaker set;
        std::string id;            // the identifier the database knows
        std::string firstId = {};  // the reader's first, when another
    };
    const std::string gameCube = gameCubeHeader("GZLJ01", "BQTESTDISC");
    const DiscContent ps = psDisc("SLPS_012.34", 1);
    // A boot line naming a path rather than a product code: the file's checksum identifies it.
    const std::string mainExe = test::noiseBytes(20000, 2);
    const DiscContent psByPath{
        .data = fileSystem({{"SYSTEM.CNF", "BOOT = cdrom:\\GAME\\MAIN.EXE;1\r\n"}, {"GAME/MAIN.EXE", mainExe}}),
        .dataMode = 2};
    const DiscContent ps2 = ps2Disc("SLPM_650.01", 3);
    const std::string program = test::noiseBytes(40000, 5);
    const std::string dcData = dcTrack("T-1234M", test::noiseBytes(6000, 4), program);
    const DiscContent dc{.data = dcData};
    // As dumped from a GD-ROM: an audio session, then the data session holding the boot area.
    // The audio happens to spell out another product number, which is not the boot area's.
    std::string audio = test::noiseBytes(75 * kRawSector, 6);
    audio.replace(5000, 4, "SEGA").replace(5064, 8, "T-6666D ");
    const DiscContent dcTwoSessions{.audio = audio, .data = dcData, .separateSessions = true};
    const DiscContent saturn = saturnDisc("GS-9001", 31);
    const DiscContent megaCd = megaCdDisc(21);
    const DiscContent neoGeoCd = neoGeoCdDisc("NEOGEOCDSYSTEMIDENTIFIERABCDEFGH", "NGCDGAME");
    const DiscContent pceCd = pceCdDisc(130, 51);
    const DiscContent pceCdShort = pceCdDisc(20, 53);

    std::vector<Case> cases = {
        // The three identifiers of a GameCube header, each known alone.
        {"NGC", "gcm by game code", single("gcm", gameCube), "GZLJ"},
        {"NGC", "iso by game and maker code", single("iso", gameCube), "GZLJ01", "GZLJ"},
        {"NGC", "gcm by internal name", single("gcm", gameCube), "BQTESTDISC", "GZLJ"},
        // A compact ISO, its header in the first stored block, a left-out block after it.
        {"NGC", "compact ISO",
         single("ciso", test::compactIso(gameCube + std::string(0x10000, '\0') + gameCube, 0x8000)), "GZLJ"},
        {"PS", "cue+bin booting a path", stored(DiscLayout::CueBin, psByPath), test::zlibCrcText(mainExe)},
        {"DC", "DiscJuggler", stored(DiscLayout::DiscJuggler, dc), "T1234M"},
        {"DC", "DiscJuggler of two sessions", stored(DiscLayout::DiscJuggler, dcTwoSessions), "T1234M"},
        // Known only by the checksum of 1ST_READ.BIN.
        {"DC", "DiscJuggler by its program", stored(DiscLayout::DiscJuggler, dc), test::zlibCrcText(program), "T1234M"},
        {"PCECD", "cue+bin of a short data track", stored(DiscLayout::CueBin, pceCdShort), pceCdId(pceCdShort)},
        // Compressed PS2 discs, read through the built-in drive.
        {"PS2", "CSO", single("cso", test::csoFile(ps2.data, {test::CsoVariant::CsoV1, 2048, 0}).bytes), "SLPM65001"},
        {"PS2", "CSO v2, shifted index",
         single("cso", test::csoFile(ps2.data, {test::CsoVariant::CsoV2, 4096, 2}).bytes), "SLPM65001"},
        {"PS2", "ZSO", single("zso", test::csoFile(ps2.data, {test::CsoVariant::Zso, 2048, 0}).bytes), "SLPM65001"},
    };
    const auto gcz = gczOf("GZLJ01", "BQTESTDISC");
    if (gcz) cases.push_back({"NGC", "GCZ", single("gcz", *gcz), "GZLJ"});
    // RVZ and WIA as dolphin-tool writes them, the header in their first group; left out without the tool.
    const std::string plainGameCube = test::gameCubeDisc("GZLJ01", "BQTESTDISC", 0x60000, 7);
    if (const auto rvz = dolphinImage(plainGameCube, {"rvz", "zstd", 5, 0x20000}))
        cases.push_back({"NGC", "RVZ", single("rvz", *rvz), "GZLJ"});
    if (const auto wia = dolphinImage(plainGameCube, {"wia", "lzma", 5, 0x200000}))
        cases.push_back({"NGC", "WIA", single("wia", *wia), "BQTESTDISC", "GZLJ"});
    for (const DiscLayout layout : {DiscLayout::Iso, DiscLayout::RawBin, DiscLayout::RawImg, DiscLayout::CueBin,
                                    DiscLayout::CloneCd, DiscLayout::DiscJuggler})
        cases.push_back({"PS", test::layoutName(layout), stored(layout, ps), "SLPS01234"});
    for (const DiscLayout layout :
         {DiscLayout::Iso, DiscLayout::RawBin, DiscLayout::CueBin, DiscLayout::CloneCd, DiscLayout::DiscJuggler,
          DiscLayout::Nero, DiscLayout::Alcohol, DiscLayout::BlindWrite})
        cases.push_back({"PS2", test::layoutName(layout), stored(layout, ps2), "SLPM65001"});
    for (const DiscLayout layout : {DiscLayout::PlainBin, DiscLayout::RawBin, DiscLayout::CueBin})
        cases.push_back({"SS", test::layoutName(layout), stored(layout, saturn), "GS9001"});
    for (const DiscLayout layout : {DiscLayout::Iso, DiscLayout::RawBin, DiscLayout::RawImg, DiscLayout::CueBin,
                                    DiscLayout::CloneCd, DiscLayout::DiscJuggler})
        cases.push_back({"MEGACD", test::layoutName(layout), stored(layout, megaCd), megaCdId(megaCd, layout)});
    for (const DiscLayout layout :
         {DiscLayout::Iso, DiscLayout::RawImg, DiscLayout::CueBin, DiscLayout::CloneCd, DiscLayout::DiscJuggler})
        cases.push_back({"NEOGEOCD", test::layoutName(layout), stored(layout, neoGeoCd), neoGeoCdId(neoGeoCd, layout)});
    for (const DiscLayout layout : {DiscLayout::CueBin, DiscLayout::CloneCd, DiscLayout::DiscJuggler})
        cases.push_back({"PCECD", test::layoutName(layout), stored(layout, pceCd), pceCdId(pceCd)});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine + ", " + c.what + ", " + c.id);
        expectIdentifiedAndRenamed(c.machine, {c.id, c.firstId}, "X", c.set("X"), c.set(kTitle));
    }
    if (!gcz) GTEST_SKIP() << "dolphin-tool (dolphin-emu) is not installed: no GCZ was tried";
}

// --- As CHDs ---------------------------------------------------------------------------------

TEST_F(DiscMachines, EachMachineIdentifiesItsDiscAsAChdAsItsCueSheetAndBin)
{
    if (!test::programOnPath("chdman")) GTEST_SKIP() << "chdman (mame-tools) is not installed";
    test::TempFolder sources;
    // chdman's CHD of the disc's cue sheet and bin: one file, renamed as it is.
    auto chdOf = [&](const std::string& name, const DiscContent& disc) {
        for (const auto& [file, bytes] : test::discSetFiles(name, DiscLayout::CueBin, disc))
            writeBytes(sources / file, bytes);
        const auto made = test::makeCdChd(sources / (name + ".cue"), sources / (name + ".chd"), "cdlz,cdzl,cdfl");
        if (made.exitStatus != 0) throw std::runtime_error("chdman failed: " + made.err);
        return readBytes(sources / (name + ".chd"));
    };
    const DiscContent ps = psDisc("SLPS_012.34", 1);
    const DiscContent ps2 = ps2Disc("SLPM_650.01", 3);
    const DiscContent dc{.data = dcTrack("T-1234M", test::noiseBytes(6000, 4), test::noiseBytes(40000, 5))};
    const DiscContent saturn = saturnDisc("GS-9001", 31);
    const DiscContent megaCd = megaCdDisc(21);
    const DiscContent neoGeoCd = neoGeoCdDisc("NEOGEOCDSYSTEMIDENTIFIERABCDEFGH", "NGCDGAME");
    const DiscContent pceCd = pceCdDisc(130, 51);
    struct Case {
        std::string machine;
        std::string what;
        std::string chd;
        std::string id;
    };
    const std::vector<Case> cases = {
        {"PS", "CD", chdOf("ps", ps), "SLPS01234"},
        {"PS2", "CD", chdOf("ps2", ps2), "SLPM65001"},
        // Read through the built-in drive, as every PS2 image is when no drive program is named.
        {"PS2", "DVD", test::storedDvdChd(ps2.data), "SLPM65001"},
        {"DC", "CD", chdOf("dc", dc), "T1234M"},
        {"SS", "CD", chdOf("ss", saturn), "GS9001"},
        {"MEGACD", "CD", chdOf("megacd", megaCd), megaCdId(megaCd, DiscLayout::CueBin)},
        {"NEOGEOCD", "CD", chdOf("neogeocd", neoGeoCd), neoGeoCdId(neoGeoCd, DiscLayout::CueBin)},
        {"PCECD", "CD with an audio track", chdOf("pcecd", pceCd), pceCdId(pceCd)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine + ", " + c.what + ", " + c.id);
        expectIdentifiedAndRenamed(c.machine, {c.id}, "X", {{"X.chd", c.chd}}, {{kTitle + ".chd", c.chd}});
    }
}

TEST_F(DiscMachines, AChdWhoseParentIsMissingIsNotOpenAndTheVerboseLineSaysWhy)
{
    if (!test::programOnPath("chdman")) GTEST_SKIP() << "chdman (mame-tools) is not installed";
    test::TempFolder sources;
    for (const auto& [file, bytes] : test::discSetFiles("x", DiscLayout::CueBin, psDisc("SLPS_012.34", 1)))
        writeBytes(sources / file, bytes);
    ASSERT_EQ(test::makeCdChd(sources / "x.cue", sources / "parent.chd", "cdzl").exitStatus, 0);
    const auto child = test::runChdman(sources.path(), {"createcd", "-f", "-i", (sources / "x.cue").string(), "-o",
                                                        (images() / "X.chd").string(), "-op",
                                                        (sources / "parent.chd").string(), "-c", "cdzl"});
    ASSERT_EQ(child.exitStatus, 0) << child.err;
    const std::string database = writeDatabase({databaseLine("SLPS01234", cp932::kDensetsu, "PS")});

    const test::ProgramResult result = runRename("PS", database, {"-v"});

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(std::filesystem::exists(images() / "X.chd"));
    const std::string line = (images() / "X").string() + " (";
    const size_t at = result.err.find(line);
    ASSERT_NE(at, std::string::npos) << result.err;
    EXPECT_NE(result.err.substr(at, result.err.find('\n', at) - at).find("parent"), std::string::npos) << result.err;
}

TEST_F(DiscMachines, AMalformedCsoIsNotOpenAndTheVerboseLineSaysWhy)
{
    const std::string cso = test::csoFile(ps2Disc("SLPM_650.01", 3).data, {}).bytes;
    writeBytes(images() / "X.cso", cso.substr(0, cso.size() - 1));
    const std::string database = writeDatabase({databaseLine("SLPM65001", cp932::kDensetsu, "PS2")});

    const test::ProgramResult result = runRename("PS2", database, {"-v"});

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_TRUE(std::filesystem::exists(images() / "X.cso"));
    const std::string line = (images() / "X").string() + " (";
    const size_t at = result.err.find(line);
    ASSERT_NE(at, std::string::npos) << result.err;
    EXPECT_NE(result.err.substr(at, result.err.find('\n', at) - at).find("cut short"), std::string::npos) << result.err;
}

TEST_F(DiscMachines, ADamagedOrMalformedGameCubeContainerIsLeftAndTheVerboseLineSaysWhy)
{
    const auto gcz = gczOf("GZLJ01", "BQTESTDISC");
    const auto rvz = dolphinImage(test::gameCubeDisc("GZLJ01", "BQTESTDISC", 0x60000, 7), {"rvz", "zstd", 5, 0x20000});
    if (!gcz || !rvz) GTEST_SKIP() << "dolphin-tool (dolphin-emu) is not installed";
    // The GCZ's first block is kept uncompressed after the header and the tables of its four
    // blocks; one byte of it changed fails its check sum.
    std::string damaged = *gcz;
    damaged[32 + 12 * 4 + 0x100] ^= 1;
    std::string badHead = *rvz;
    badHead[0x10] ^= 1;
    const struct {
        std::string file;
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"Damaged.gcz", damaged, "damaged or cut short"},
        {"BadHead.rvz", badHead, "SHA-1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        resetFolders();
        writeBytes(images() / c.file, c.bytes);
        const std::string database = writeDatabase({databaseLine("GZLJ", cp932::kDensetsu, "NGC")});

        const test::ProgramResult result = runRename("NGC", database, {"-v"});

        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(readBytes(images() / c.file), c.bytes);
        const std::string line = (images() / std::filesystem::path(c.file).stem()).string() + " (";
        const size_t at = result.err.find(line);
        ASSERT_NE(at, std::string::npos) << result.err;
        EXPECT_NE(result.err.substr(at, result.err.find('\n', at) - at).find(c.reason), std::string::npos)
            << result.err;
    }
}

// --- Inside archives -------------------------------------------------------------------------

TEST_F(DiscMachines, EachMachineFindsItsDiscInsideAZipAndRenamesTheZip)
{
    struct Case {
        std::string machine;
        SetMaker set;  // the files the zip holds
        std::string id;
    };
    const DiscContent megaCd = megaCdDisc(61);
    const DiscContent neoGeoCd = neoGeoCdDisc("ZIPPEDNEOGEOCDSYSTEMIDENTIFIER01", "ZIPPEDGAME");
    const DiscContent pceCd = pceCdDisc(128, 63);
    const std::vector<Case> cases = {
        {"NGC", single("gcm", gameCubeHeader("GALE01", "ZIPPED")), "GALE"},
        {"PS", stored(DiscLayout::CueBin, psDisc("SLUS_009.99", 64)), "SLUS00999"},
        {"PS2", stored(DiscLayout::Alcohol, ps2Disc("SLES_500.03", 65)), "SLES50003"},
        {"DC", stored(DiscLayout::DiscJuggler, {.data = dcTrack("HDR-0001", "pvr", "program")}), "HDR0001"},
        {"SS", stored(DiscLayout::CueBin, saturnDisc("T-127-05", 31)), "T12705"},
        {"MEGACD", stored(DiscLayout::CloneCd, megaCd), megaCdId(megaCd, DiscLayout::CloneCd)},
        {"NEOGEOCD", stored(DiscLayout::CueBin, neoGeoCd), neoGeoCdId(neoGeoCd, DiscLayout::CueBin)},
        {"PCECD", stored(DiscLayout::CueBin, pceCd), pceCdId(pceCd)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine + ", " + c.id);
        // The zip moves whole; the files inside keep their names.
        const Files inside = c.set("X");
        expectIdentifiedAndRenamed(c.machine, {c.id}, "X", zipped("X.zip", inside), zipped(kTitle + ".zip", inside),
                                   {"--archives"});
        // The unpacked disc is gone with the run.
        EXPECT_EQ(treeOf(root() / "tmp"), Tree{});
    }
}

// --- The whole image's checksum --------------------------------------------------------------

TEST_F(DiscMachines, WithCrcTheChecksumOfTheWholeImageFileComesFirst)
{
    struct Case {
        std::string machine;
        SetMaker set;
        std::string image;  // the set's file that is the image, under the base name X
        std::string ownId;  // what the reader finds without --crc
    };
    const std::vector<Case> cases = {
        {"NGC", single("gcm", gameCubeHeader("GCRJ01", "CRC")), "X.gcm", "GCRJ"},
        // The bin is the image, not the sheet: bin comes before cue in the list.
        {"PS", stored(DiscLayout::CueBin, psDisc("SLPS_555.55", 121)), "X.bin", "SLPS55555"},
        {"PS2", stored(DiscLayout::Nero, ps2Disc("SLPM_555.55", 122)), "X.nrg", "SLPM55555"},
        // A compressed image's checksum is its file's, not the disc's it holds.
        {"PS2", single("cso", test::csoFile(ps2Disc("SLPM_555.56", 123).data, {}).bytes), "X.cso", "SLPM55556"},
        {"SS", stored(DiscLayout::RawBin, saturnDisc("GS-9555", 31)), "X.bin", "GS9555"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        resetFolders();
        const Files before = c.set("X");
        writeTree(images(), asTree(before));
        const std::string crc = test::zlibCrcText(before.at(c.image));
        const std::string database = writeDatabase(
            {databaseLine(c.ownId, "Found Without Crc", c.machine), databaseLine(crc, cp932::kDensetsu, c.machine)});

        const test::ProgramResult result = runRename(c.machine, database, {"--crc"});

        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(treeOf(images()), asTree(c.set(kTitle)));
        EXPECT_EQ(startFile("log.txt"), crlfLines({cp932::kRenameStart + imagesInCp932() + "/X",
                                                   cp932::kSuccessId + crc + cp932::kFileTitle + cp932::kDensetsu}));
    }
}

// --- Which file is the image -----------------------------------------------------------------

TEST_F(DiscMachines, TheFirstExtensionOfTheMachinesListNamesTheWholeSet)
{
    struct Case {
        std::string machine;
        std::string what;
        std::vector<SetMaker> parts;  // files of one base name, each from another disc
        std::string winner;           // the identifier of the file whose extension comes first
        std::string loser;
    };
    const DiscContent psA = psDisc("SLPS_111.11", 71);
    const DiscContent psB = psDisc("SLPS_222.22", 72);
    const DiscContent ps2A = ps2Disc("SLPM_111.11", 73);
    const DiscContent ps2B = ps2Disc("SLPM_222.22", 74);
    const DiscContent megaCdA = megaCdDisc(75);
    const DiscContent megaCdB = megaCdDisc(77);
    const DiscContent neoGeoCdA = neoGeoCdDisc("FIRSTNEOGEOCDSYSTEMIDENTIFIER001", "FIRSTDISC");
    const DiscContent neoGeoCdB = neoGeoCdDisc("SECONDNEOGEOCDSYSTEMIDENTIFIER02", "SECONDDISC");
    const std::vector<Case> cases = {
        {"NGC",
         "gcm before iso",
         {single("iso", gameCubeHeader("GBBJ01", "B")), single("gcm", gameCubeHeader("GAAJ01", "A"))},
         "GAAJ",
         "GBBJ"},
        {"PS",
         "bin before iso",
         {stored(DiscLayout::Iso, psB), stored(DiscLayout::RawBin, psA)},
         "SLPS11111",
         "SLPS22222"},
        // A descriptor comes before the Nero image and stands for the sectors beside it.
        {"PS2",
         "mds before nrg",
         {stored(DiscLayout::Nero, ps2B), stored(DiscLayout::Alcohol, ps2A)},
         "SLPM11111",
         "SLPM22222"},
        {"MEGACD",
         "iso before img",
         {stored(DiscLayout::RawImg, megaCdB), stored(DiscLayout::Iso, megaCdA)},
         megaCdId(megaCdA, DiscLayout::Iso),
         megaCdId(megaCdB, DiscLayout::RawImg)},
        {"NEOGEOCD",
         "img before iso",
         {stored(DiscLayout::Iso, neoGeoCdB), stored(DiscLayout::RawImg, neoGeoCdA)},
         neoGeoCdId(neoGeoCdA, DiscLayout::RawImg),
         neoGeoCdId(neoGeoCdB, DiscLayout::Iso)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine + ", " + c.what);
        resetFolders();
        const auto setOf = [&](const std::string& base) {
            Files files;
            for (const SetMaker& part : c.parts) files.merge(part(base));
            return files;
        };
        writeTree(images(), asTree(setOf("X")));
        const std::string database = writeDatabase(
            {databaseLine(c.loser, "Other Image", c.machine), databaseLine(c.winner, cp932::kDensetsu, c.machine)});

        const test::ProgramResult result = runRename(c.machine, database);

        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(treeOf(images()), asTree(setOf(kTitle)));
        EXPECT_EQ(startFile("log.txt"),
                  crlfLines({cp932::kRenameStart + imagesInCp932() + "/X",
                             cp932::kSuccessId + c.winner + cp932::kFileTitle + cp932::kDensetsu}));
    }
}

// --- GD-ROM dumps ----------------------------------------------------------------------------

// A .gdi list and its tracks: identified from the high-density track, renamed as one set. Track
// files named after the set take the title in place of its base name, the list is rewritten to
// name them, and a track of another name keeps its name in the list.
TEST_F(DiscMachines, AGdRomDumpIsIdentifiedAndRenamedWithItsTrackList)
{
    const std::string texture = test::noiseBytes(7000, 61);
    const std::string program = test::noiseBytes(30000, 62);
    const test::GdRomContent content{"T-1234M", {{"0GDTEX.PVR", texture}, {"1ST_READ.BIN", program}}};
    const auto before = test::gdRomSetFiles("X.gdi", {"X (Track 1).bin", "x_02.raw", "track03.bin"}, content);
    ASSERT_TRUE(before.has_value());
    ASSERT_EQ(before->at("X.gdi"),
              "3\r\n1 0 4 2352 \"X (Track 1).bin\" 0\r\n2 750 0 2352 x_02.raw 0\r\n"
              "3 45000 4 2352 track03.bin 0\r\n");
    Files after{
        {kTitle + ".gdi", "3\r\n1 0 4 2352 \"" + kTitle + " (Track 1).bin\" 0\r\n2 750 0 2352 " + kTitle +
                              "_02.raw 0\r\n3 45000 4 2352 track03.bin 0\r\n"},
        {kTitle + " (Track 1).bin", before->at("X (Track 1).bin")},
        {kTitle + "_02.raw", before->at("x_02.raw")},
        {"track03.bin", before->at("track03.bin")},
    };
    expectIdentifiedAndRenamed("DC", {"T1234M"}, "X", *before, after);
}

// --- Discs that cannot be named --------------------------------------------------------------

TEST_F(DiscMachines, ADiscWithoutItsMarksIsLeftAsItWasAndLogged)
{
    struct Case {
        std::string machine;
        std::string what;
        Files before;
        std::string logLine = cp932::kIdFailed;
        test::Tally tally = {.noId = 1};
        std::optional<std::string> generated = {};  // the first identifier, when one is found
    };
    const std::string texture = test::noiseBytes(5000, 81);
    const std::string program = test::noiseBytes(9000, 82);
    const std::string dcData = dcTrack("T-9999N", texture, program);
    const DiscContent pceSingleTrack{.data = fileSystem({{"DATA.BIN", test::noiseBytes(5000, 83)}})};
    const std::vector<Case> cases = {
        {"NGC", "header under a kilobyte", {{"X.gcm", gameCubeHeader("GZLJ01", "SHORT").substr(0, 1023)}}},
        {"PS", "neither SYSTEM.CNF nor PSX.EXE", {{"X.iso", fileSystem({{"README.TXT", "no boot file\r\n"}})}}},
        {"PS2", "SYSTEM.CNF without a boot line", {{"X.iso", fileSystem({{"SYSTEM.CNF", "VER = 1.00\r\n"}})}}},
        {"DC", "an image of no known kind", {{"X.cdi", test::noiseBytes(40000, 84)}}},
        {"SS", "image under a kilobyte", {{"X.bin", field("SEGA SEGASATURN", 1000)}}},
        {"MEGACD", "no disc image", {{"X.iso", test::noiseBytes(40000, 85)}}},
        {"NEOGEOCD", "no disc image", {{"X.img", test::noiseBytes(40000, 86)}}},
        // A plain image has one track; the identifier lies in the second.
        {"PCECD", "a single-track image", test::discSetFiles("X", DiscLayout::Iso, pceSingleTrack)},
        // Every identifier found goes into the log, in the reader's order.
        {"DC",
         "a disc the database does not know",
         test::discSetFiles("X", DiscLayout::DiscJuggler, {.data = dcData}),
         cp932::kNotInDatabase + "T9999N / " + test::zlibCrcText(texture) + " / " + test::zlibCrcText(program),
         {.notInDatabase = 1},
         "T9999N"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine + ", " + c.what);
        resetFolders();
        writeTree(images(), asTree(c.before));
        const std::string database = writeDatabase({databaseLine("UNKNOWN1", "Some Title", c.machine)});

        const test::ProgramResult generated =
            run({"generate", "-m", c.machine, "-f", images().string(), "-d", "generated.txt"});
        ASSERT_EQ(generated.exitStatus, 0) << generated.err;
        const std::string line =
            c.generated ? *c.generated + "," + imagesInCp932() + "/X,,,,,," + c.machine + ",," : "";
        EXPECT_EQ(startFile("generated.txt"), c.generated ? crlfLines({line}) : "");

        const test::ProgramResult result = runRename(c.machine, database);

        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_NE(result.out.find(renameSummary(c.tally)), std::string::npos) << result.out;
        EXPECT_EQ(treeOf(images()), asTree(c.before));
        EXPECT_EQ(startFile("log.txt"), crlfLines({cp932::kRenameStart + imagesInCp932() + "/X", c.logLine}));
    }
}

// --- Sets beside sets ------------------------------------------------------------------------

TEST_F(DiscMachines, TheFolderOfATwoDiscGameTakesTheTitleWithoutItsDiscNumber)
{
    const DiscContent first = psDisc("SLPS_013.01", 91);
    const DiscContent second = psDisc("SLPS_013.02", 92);
    Files before = inFolder("set", test::discSetFiles("a", DiscLayout::CueBin, first));
    before.merge(inFolder("set", test::discSetFiles("b", DiscLayout::CloneCd, second)));
    writeTree(images(), asTree(before));
    const std::string database = writeDatabase({databaseLine("SLPS01301", cp932::kDensetsu + " Disc1", "PS"),
                                                databaseLine("SLPS01302", cp932::kDensetsu + " Disc2", "PS")});

    const test::ProgramResult result = runRename("PS", database, {"--subfolders", "--rename-folders"});

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.out.find(renameSummary({.renamed = 2})), std::string::npos) << result.out;
    Files after = inFolder(kTitle, test::discSetFiles(kTitle + " Disc1", DiscLayout::CueBin, first));
    after.merge(inFolder(kTitle, test::discSetFiles(kTitle + " Disc2", DiscLayout::CloneCd, second)));
    EXPECT_EQ(treeOf(images()), asTree(after));
}

// A sheet naming one file per track, each named after the sheet: one set, identified through its
// data track and renamed whole, the sheet naming the files as they are after the run.
TEST_F(DiscMachines, ASheetOfSeparateTrackFilesNamesThemAsTheyAreAfterTheRun)
{
    const DiscContent disc = psDisc("SLPS_014.01", 93);
    const std::string audio = test::noiseBytes(20 * kRawSector, 94);
    const auto sheetNaming = [](const std::string& dataTrack, const std::string& audioTrack) {
        return "FILE \"" + dataTrack + "\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n" + "FILE \"" +
               audioTrack + "\" BINARY\r\n  TRACK 02 AUDIO\r\n    INDEX 01 00:00:00\r\n";
    };
    const std::string dataTrack = test::wrapSectors(disc.data, test::SectorLayout::RawMode2);
    writeTree(images(), {{"Game.cue", sheetNaming("Game (Track 1).bin", "Game (Track 2).bin")},
                         {"Game (Track 1).bin", dataTrack},
                         {"Game (Track 2).bin", audio}});
    const std::string database = writeDatabase({databaseLine("SLPS01401", kTitle, "PS")});

    const test::ProgramResult result = runRename("PS", database);

    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.out.find(renameSummary({.renamed = 1})), std::string::npos) << result.out;
    EXPECT_EQ(treeOf(images()),
              (Tree{{kTitle + ".cue", sheetNaming(kTitle + " (Track 1).bin", kTitle + " (Track 2).bin")},
                    {kTitle + " (Track 1).bin", dataTrack},
                    {kTitle + " (Track 2).bin", audio}}));
}

TEST_F(DiscMachines, ASecondDiscOfTheSameTitleKeepsItsOwnFiles)
{
    struct Case {
        std::string machine;
        SetMaker first;
        SetMaker second;
        std::string firstId;
        std::string secondId;
    };
    const std::vector<Case> cases = {
        {"NGC", single("gcm", gameCubeHeader("GAAJ01", "A")), single("gcm", gameCubeHeader("GBBJ01", "B")), "GAAJ",
         "GBBJ"},
        // The second cue sheet and .mds table must go on naming the second set's own files.
        {"PS", stored(DiscLayout::CueBin, psDisc("SLPS_333.33", 101)),
         stored(DiscLayout::CueBin, psDisc("SLPS_444.44", 102)), "SLPS33333", "SLPS44444"},
        {"PS2", stored(DiscLayout::Alcohol, ps2Disc("SLPM_333.33", 103)),
         stored(DiscLayout::Alcohol, ps2Disc("SLPM_444.44", 104)), "SLPM33333", "SLPM44444"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        resetFolders();
        Files before = c.first("a");
        before.merge(c.second("b"));
        writeTree(images(), asTree(before));
        const std::string database = writeDatabase({databaseLine(c.firstId, cp932::kDensetsu, c.machine),
                                                    databaseLine(c.secondId, cp932::kDensetsu, c.machine)});

        const test::ProgramResult result = runRename(c.machine, database);

        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_NE(result.out.find(renameSummary({.renamed = 1, .notMoved = 1})), std::string::npos) << result.out;
        Files after = c.first(kTitle);
        after.merge(c.second("b"));
        EXPECT_EQ(treeOf(images()), asTree(after));
        const std::string folder = imagesInCp932();
        EXPECT_EQ(startFile("log.txt"),
                  crlfLines({cp932::kRenameStart + folder + "/a",
                             cp932::kSuccessId + c.firstId + cp932::kFileTitle + cp932::kDensetsu,
                             cp932::kRenameStart + folder + "/b", cp932::kNameTaken + cp932::kDensetsu}));
    }
}

// The undo of a rename puts back every kind of disc set: names, bytes and times, the cue sheets,
// .mds tables and .gdi lists the rename rewrote (its own and another set's), and a two-disc
// game's folder.
TEST_F(DiscMachines, UndoPutsBackDiscSetsTheirSheetsAndTheirFolders)
{
    struct Case {
        std::string name;
        std::string machine;
        Files before;
        std::vector<std::string> database;
        std::vector<std::string> options;
    };
    const std::string trackSheet =
        "FILE \"Game (Track 1).bin\" BINARY\r\n  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n"
        "FILE \"Game (Track 2).bin\" BINARY\r\n  TRACK 02 AUDIO\r\n    INDEX 01 00:00:00\r\n";
    Files twoDiscs = inFolder("set", test::discSetFiles("a", DiscLayout::CueBin, psDisc("SLPS_013.01", 91)));
    twoDiscs.merge(inFolder("set", test::discSetFiles("b", DiscLayout::CloneCd, psDisc("SLPS_013.02", 92))));
    const test::GdRomContent gdContent{"T-1235M", {{"1ST_READ.BIN", test::noiseBytes(9000, 97)}}};
    const auto gdRom = test::gdRomSetFiles("x.gdi", {"x (Track 1).bin", "x_02.raw", "track03.bin"}, gdContent);
    ASSERT_TRUE(gdRom.has_value());
    std::vector<Case> cases = {
        {"cue and bin, times set",
         "PS",
         test::discSetFiles("x", DiscLayout::CueBin, psDisc("SLPS_015.01", 95)),
         {databaseLine("SLPS01501", cp932::kDensetsu, "PS", "19991231")},
         {"--timestamps"}},
        {"mds and mdf",
         "PS2",
         test::discSetFiles("x", DiscLayout::Alcohol, ps2Disc("SLPM_650.01", 96)),
         {databaseLine("SLPM65001", cp932::kDensetsu, "PS2")},
         {}},
        {"cso",
         "PS2",
         {{"x.cso", test::csoFile(ps2Disc("SLPM_650.02", 98).data, {test::CsoVariant::CsoV2, 2048, 0}).bytes}},
         {databaseLine("SLPM65002", cp932::kDensetsu, "PS2")},
         {}},
        {"zso",
         "PS2",
         {{"x.zso", test::csoFile(ps2Disc("SLPM_650.03", 99).data, {test::CsoVariant::Zso, 2048, 0}).bytes}},
         {databaseLine("SLPM65003", cp932::kDensetsu, "PS2")},
         {}},
        {"a sheet of other names",
         "PS",
         {{"Game.cue", trackSheet},
          {"Game (Track 1).bin", test::wrapSectors(psDisc("SLPS_014.01", 93).data, test::SectorLayout::RawMode2)},
          {"Game (Track 2).bin", test::noiseBytes(20 * kRawSector, 94)}},
         {databaseLine("SLPS01401", cp932::kDensetsu, "PS")},
         {}},
        {"a GD-ROM dump with its track list, times set",
         "DC",
         Files(gdRom->begin(), gdRom->end()),
         {databaseLine("T1235M", cp932::kDensetsu, "DC", "19991231")},
         {"--timestamps"}},
        {"a two-disc folder",
         "PS",
         twoDiscs,
         {databaseLine("SLPS01301", cp932::kDensetsu + " Disc1", "PS"),
          databaseLine("SLPS01302", cp932::kDensetsu + " Disc2", "PS")},
         {"--subfolders", "--rename-folders"}},
    };
    const auto gcz = gczOf("GUNJ01", "UNDONE");
    if (gcz) cases.push_back({"a GCZ", "NGC", {{"x.gcz", *gcz}}, {databaseLine("GUNJ", cp932::kDensetsu, "NGC")}, {}});
    const std::string plainGameCube = test::gameCubeDisc("GZLJ01", "BQTESTDISC", 0x60000, 98);
    for (const auto& [format, compression, block] :
         {std::tuple("rvz", "lzma2", 0x20000u), std::tuple("wia", "none", 0x200000u)}) {
        const auto image = dolphinImage(plainGameCube, {format, compression, 5, block});
        if (image)
            cases.push_back({format,
                             "NGC",
                             {{std::string("x.") + format, *image}},
                             {databaseLine("GZLJ", cp932::kDensetsu, "NGC")},
                             {}});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetFolders();
        writeTree(images(), asTree(c.before));
        test::stampFiles(images());
        const test::TimedTree before = test::timedTreeOf(images());
        const test::ProgramResult renamed = runRename(c.machine, writeDatabase(c.database), c.options, {"TZ=JST-9"});
        ASSERT_EQ(renamed.exitStatus, 0) << renamed.err;
        ASSERT_NE(test::timedTreeOf(images()), before);

        const test::ProgramResult undone = run({"undo"});

        EXPECT_EQ(undone.exitStatus, 0) << undone.err;
        EXPECT_EQ(test::timedTreeOf(images()), before);
    }
    if (!gcz) GTEST_SKIP() << "dolphin-tool (dolphin-emu) is not installed: no GCZ was tried";
}

// --- Real discs ------------------------------------------------------------------------------

class RealDiscs : public DiscMachines {
protected:
    void SetUp() override
    {
        DiscMachines::SetUp();
        if (IsSkipped()) return;
        if (!fs::is_directory(corpus())) GTEST_SKIP() << "no corpus at " << corpus();
    }

    static fs::path corpus() { return BARROWQUINT_CORPUS_DIR; }

    // The checksum of a file of a raw mode-2 disc, read by libcdio's iso-read from the disc's
    // user data (iso-read takes 2048-byte images only, and names in lower case).
    std::string fileCrcOnRawDisc(const std::string& rawDisc, const std::string& path)
    {
        const auto isoRead = test::programOnPath("iso-read");
        if (!isoRead) throw std::runtime_error("iso-read (libcdio-utils) is not installed");
        std::string userData;
        for (size_t at = 0; at + kRawSector <= rawDisc.size(); at += kRawSector)
            userData += rawDisc.substr(at + 24, kSector);
        writeBytes(root() / "user-data.iso", userData);
        const test::ProgramResult extracted = test::runProgram(
            *isoRead, root(),
            {"-i", (root() / "user-data.iso").string(), "-e", path, "-o", (root() / "extracted").string()});
        if (extracted.exitStatus != 0) throw std::runtime_error("iso-read failed: " + extracted.err);
        return test::zlibCrcText(readBytes(root() / "extracted"));
    }
};

TEST_F(RealDiscs, ThePlayStationTestDiscTheGameCubeHeaderAndADreamcastProgramAreIdentified)
{
    struct Case {
        std::string machine;
        std::string what;
        std::string baseName;
        Files before;
        Files after;
        std::string id;
        std::string firstId;
        std::vector<std::string> options;
    };
    // A raw mode-2 disc without SYSTEM.CNF: the checksum of its PSX.EXE identifies it.
    const std::string bin = readBytes(corpus() / "psx/GTETest/image.bin");
    const std::string cue = readBytes(corpus() / "psx/GTETest/image.cue");
    const std::string psId = fileCrcOnRawDisc(bin, "psx.exe");
    std::string renamedCue = cue;
    renamedCue.replace(renamedCue.find("image.bin"), 9, kTitle + ".bin");

    std::string gameCube = readBytes(corpus() / "gamecube/gbi.hdr");
    if (gameCube.size() < 1024) gameCube.resize(1024, '\0');  // a header file holds at least a kilobyte
    const std::string gameCode = gameCube.substr(0, 4);

    // A disc of our own around a real Dreamcast program, known by the program's checksum alone.
    const std::string program = readBytes(corpus() / "dreamcast/dreamroq/1ST_READ.BIN");
    const DiscContent dc{.data = dcTrack("T-0000X", test::noiseBytes(3000, 111), program)};
    const Files dcSet = test::discSetFiles("X", DiscLayout::DiscJuggler, dc);

    const Files psSet = {{"image.bin", bin}, {"image.cue", cue}};
    const std::vector<Case> cases = {
        {"PS", "loose", "image", psSet, {{kTitle + ".bin", bin}, {kTitle + ".cue", renamedCue}}, psId, "", {}},
        {"PS", "zipped", "image", zipped("image.zip", psSet), zipped(kTitle + ".zip", psSet), psId, "", {"--archives"}},
        {"NGC", "loose", "gbi", {{"gbi.gcm", gameCube}}, {{kTitle + ".gcm", gameCube}}, gameCode, "", {}},
        {"DC",
         "loose",
         "X",
         dcSet,
         test::discSetFiles(kTitle, DiscLayout::DiscJuggler, dc),
         test::zlibCrcText(program),
         "T0000X",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine + ", " + c.what + ", " + c.id);
        expectIdentifiedAndRenamed(c.machine, {c.id, c.firstId}, c.baseName, c.before, c.after, c.options);
    }
}

}  // namespace
}  // namespace bq
