// The disc image facade: the format chosen by the file's own extension, the track queries, the
// sector read, and one file system made by genisoimage read back through every format.

#include "disc/disc_image.h"

#include "disc/cd_sector.h"
#include "disc/disc_formats.h"
#include "disc/iso_file_system.h"
#include "support/crc_oracle.h"
#include "support/disc_builder.h"
#include "support/file_bytes.h"
#include "support/iso_builder.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace bq {
namespace {

namespace fs = std::filesystem;
using test::readBytes;
using test::SectorLayout;
using test::TempFolder;
using test::writeBytes;

// Runs one set of files through the disc image facade in several containers and sector layouts and
// expects the same bytes back. The fixture writes the files, has genisoimage build an ISO image
// from them, and its tests wrap that image as plain, cue, CloneCD, DiscJuggler and Nero files,
// which expectFilesOf then reads through IsoFileSystem. The tests without the fixture need no
// genisoimage: they check the extension table, and use small patterned or filled images to pin
// track queries, read limits and refusals.
class DiscFormats : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const auto& [name, bytes] : files_) {
            const fs::path file = folder_ / "tree" / name;
            fs::create_directories(file.parent_path());
            writeBytes(file, bytes);
        }
        const auto made = test::makeIso(folder_ / "tree", folder_ / "tree.iso");
        // Skipping in SetUp also keeps the test body from running, so no test works on an empty
        // iso_.
        if (made.exitStatus != 0) GTEST_SKIP() << "genisoimage could not make the image: " << made.err;
        iso_ = readBytes(folder_ / "tree.iso");
        sectors_ = iso_.size() / kCdUserDataBytes;
    }

    fs::path write(const std::string& name, const std::string& bytes)
    {
        writeBytes(folder_ / name, bytes);
        return folder_ / name;
    }

    // Every file of the tree, read back through the image's file system.
    void expectFilesOf(const fs::path& image)
    {
        IsoFileSystem files(image.string());
        // A failed ASSERT leaves only this helper, so the calling test goes on with its next
        // image.
        ASSERT_TRUE(files.isOpen()) << image;
        for (const auto& [name, bytes] : files_) {
            std::string path = name;
            // The file system is asked with backslashes, so DATA/BIG.BIN becomes DATA\BIG.BIN.
            for (char& c : path) c = c == '/' ? '\\' : c;
            const std::int32_t index = files.loadFile(path);
            ASSERT_GE(index, 0) << name;
            // Has to come before memcmp, which reads bytes.size() bytes from the loaded data.
            ASSERT_EQ(files.loadedLength(index), bytes.size()) << name;
            EXPECT_EQ(std::memcmp(files.loadedData(index).data(), bytes.data(), bytes.size()), 0) << name;
            EXPECT_EQ(files.fileCrc(path), test::zlibCrcText(bytes)) << name;
        }
    }

    TempFolder folder_;
    // BIG.BIN has 70003 bytes, which fill 34 sectors of 2048 and 371 bytes of a 35th. Its closing
    // "end" lies in that last sector, so a lost or misplaced tail shows.
    const std::map<std::string, std::string> files_ = {
        {"SYSTEM.CNF", "BOOT2 = cdrom0:\\SLPS_123.45;1\r\nVER = 1.00\r\n"},
        {"DATA/BIG.BIN", std::string(70000, 'x') + "end"},
        {"SLPS_123.45", std::string(5000, '\x7f')},
    };
    std::string iso_;
    std::uint64_t sectors_ = 0;
};

TEST_F(DiscFormats, PlainImagesInEachStoredLayoutGiveTheSameFiles)
{
    // None of these extensions has a row in the format table, so the layout has to be found from
    // the bytes, not from the name.
    const std::vector<std::pair<const char*, SectorLayout>> layouts = {
        {"plain.iso", SectorLayout::Plain2048},
        {"raw-mode1.bin", SectorLayout::RawMode1},
        {"raw-mode2.img", SectorLayout::RawMode2},
        {"mode2-2336.bin", SectorLayout::Mode2Sector2336},
    };
    for (const auto& [name, layout] : layouts) {
        SCOPED_TRACE(name);
        expectFilesOf(write(name, test::wrapSectors(iso_, layout)));
    }
}

TEST_F(DiscFormats, CueSheetsCloneCdDiscJugglerAndNeroGiveTheSameFiles)
{
    write("cue2352.bin", test::wrapSectors(iso_, SectorLayout::RawMode2));
    write("cue2336.bin", test::wrapSectors(iso_, SectorLayout::Mode2Sector2336));
    // A sheet made on Windows names its file in upper case with a folder of its own.
    const fs::path cue2352 = write("Game.CUE",
                                   "FILE \"C:\\Games\\CUE2352.BIN\" BINARY\r\n  TRACK 01 MODE2/2352\r\n"
                                   "    INDEX 01 00:00:00\r\n");
    const fs::path cue2336 =
        write("game2336.cue", "file cue2336.bin binary\n track 01 mode2/2336\n index 01 00:00:00\n");

    // The control file names no image; clone.img is found by sharing its stem.
    write("clone.img", test::wrapSectors(iso_, SectorLayout::RawMode1));
    // Point 0xa2 is the lead-out. The track starts at PLBA 0 and the lead-out at sectors_, so the
    // track's length is the difference of the two.
    const std::string plba = std::to_string(sectors_);
    const fs::path ccd =
        write("clone.ccd",
              "[CloneCD]\r\nVersion=2\r\n[Disc]\r\nTocEntries=2\r\nSessions=1\r\nDataTracksScrambled=0\r\n"
              "[Session 1]\r\nPreGapMode=1\r\n[Entry 0]\r\nSession=1\r\nPoint=0xa2\r\nControl=0x04\r\nPLBA=" +
                  plba + "\r\n[Entry 1]\r\nSession=1\r\nPoint=0x01\r\nControl=0x04\r\nPLBA=0\r\n");

    const auto isoSectors = static_cast<std::int32_t>(sectors_);
    // The 150 pregap sectors are stored in front of the track, so the ISO data starts 150 × 2048 =
    // 307200 bytes into the file. The total counts both, the length only the data.
    const test::JugglerTrack data{1, 0, 150, isoSectors, 0, 150 + isoSectors, std::nullopt, "Data"};
    const fs::path cdi =
        write("juggler.cdi", test::discJugglerImage(5, std::string(150 * kCdUserDataBytes, '\0') + iso_, {{data}}));

    const fs::path nrg =
        write("nero.nrg", test::neroImage(iso_, {test::neroTao({{0, iso_.size(), 0, 0}}), test::neroEnd()}));

    for (const fs::path& image : {cue2352, cue2336, ccd, cdi, nrg}) {
        SCOPED_TRACE(image.filename().string());
        DiscImage disc(image.string());
        ASSERT_TRUE(disc.isOpen());
        EXPECT_EQ(disc.trackCount(), 1);
        // Holds for the DiscJuggler image too, where the stored pregap must not be counted.
        EXPECT_EQ(disc.sectorCount(0), sectors_);
        expectFilesOf(image);
    }
}

TEST_F(DiscFormats, TheFormatIsTheFilesOwnExtensionNeverAFoldersName)
{
    // A plain image in a folder named like a cue sheet is a plain image, not a sheet.
    fs::create_directories(folder_ / "Best.cue");
    const fs::path plain = folder_ / "Best.cue" / "disc.bin";
    writeBytes(plain, test::wrapSectors(iso_, SectorLayout::RawMode2));
    DiscImage disc(plain.string());
    ASSERT_TRUE(disc.isOpen());
    EXPECT_EQ(disc.reader().trackFileName(0), plain.string());
    expectFilesOf(plain);
}

TEST(DiscFormatTable, OneRowPerExtensionChdIncluded)
{
    std::set<std::string_view> extensions;
    for (const DiscFormatRow& row : discFormatTable()) {
        EXPECT_TRUE(extensions.insert(row.extension).second) << row.extension;
        // Compares addresses: the lookup has to return the table's own row, not a copy.
        EXPECT_EQ(discFormatOf("/d/GAME" + std::string(row.extension)), &row) << "any case";
    }
    // The full list, so a format added to the table has to be added here too.
    EXPECT_EQ(extensions, (std::set<std::string_view>{".ccd", ".cdi", ".chd", ".cso", ".cue", ".gdi", ".nrg", ".zso"}));
    for (const auto& [path, format] :
         {std::pair{"/d/game.Chd", DiscFormat::Chd}, std::pair{"/d/game.CSO", DiscFormat::Cso},
          std::pair{"/d/game.zso", DiscFormat::Zso}}) {
        const DiscFormatRow* row = discFormatOf(path);
        ASSERT_NE(row, nullptr) << path;
        EXPECT_EQ(row->format, format) << path;
        EXPECT_FALSE(row->plainWhenRefused) << path << ": its bytes are compressed";
    }
    EXPECT_EQ(discFormatOf("/d/game.iso"), nullptr);
    EXPECT_EQ(discFormatOf("/d/game.cue/disc.bin"), nullptr) << "a folder's extension claims nothing";
}

// ---- Track queries and sector reads, on images made here ----

std::string plainImage(size_t sectors, std::uint32_t sectorSize, std::uint64_t identifierAt)
{
    std::string bytes(sectors * sectorSize, '\0');
    // The term i * 7 alone repeats every 256 bytes and so is the same in every 2048-byte sector.
    // Adding i / 251 shifts it by 8 or 9 from one such sector to the next, so a read from a
    // neighbouring sector does not match.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    bytes.replace(identifierAt, 5, "CD001");
    return bytes;
}

TEST(DiscImageQueries, APlainImageIsOneTrackReadAtItsLayout)
{
    TempFolder folder;
    // Raw mode-2 sectors: sector 16 of track 0 is the 2048 bytes from 16 × 2352 + 24 on.
    const std::string bytes =
        plainImage(20, kCdRawSectorBytes, kIsoDescriptorSector * kCdRawSectorBytes + kCdRawMode2DataOffset + 1);
    writeBytes(folder / "game.img", bytes);
    DiscImage disc((folder / "game.img").string());
    ASSERT_TRUE(disc.isOpen());
    EXPECT_EQ(disc.trackCount(), 1);
    EXPECT_EQ(disc.reader().trackMode(0), TrackMode::Mode2);
    EXPECT_EQ(disc.reader().trackFileName(0), (folder / "game.img").string());
    EXPECT_EQ(disc.reader().trackFileName(1), "");  // only track 0 names the file
    // 12 bytes of sync, 4 of header and 8 of subheader come before the user data.
    EXPECT_EQ(disc.userDataOffset(0), 24u);
    std::vector<std::uint8_t> sector(kCdUserDataBytes);
    ASSERT_TRUE(disc.readSectors(0, sector, 16, 1));
    EXPECT_EQ(std::memcmp(sector.data(),
                          bytes.data() + kIsoDescriptorSector * kCdRawSectorBytes + kCdRawMode2DataOffset,
                          kCdUserDataBytes),
              0);
    // Every track index reads the one track.
    std::vector<std::uint8_t> again(kCdUserDataBytes);
    ASSERT_TRUE(disc.readSectors(3, again, 16, 1));
    EXPECT_EQ(sector, again);
}

TEST(DiscImageQueries, ReadsPastTheEndLeaveTheBufferAndBadPositionsFail)
{
    TempFolder folder;
    writeBytes(folder / "game.iso", plainImage(17, kCdUserDataBytes, kIsoDescriptorSector * kCdUserDataBytes + 1));
    DiscImage disc((folder / "game.iso").string());
    ASSERT_TRUE(disc.isOpen());
    std::vector<std::uint8_t> buffer(2 * kCdUserDataBytes, 0xEE);
    // True although only one sector was filled, so the result does not tell a caller how much was
    // read.
    EXPECT_TRUE(disc.readSectors(0, buffer, 16, 2));  // the second lies past the end
    EXPECT_EQ(buffer[kCdUserDataBytes], 0xEE);
    EXPECT_TRUE(disc.readSectors(0, buffer, 0, 0));
    EXPECT_FALSE(disc.readSectors(0, buffer, -1, 1));
    // 2^60 × 2048 is 2^71, which wraps to 0 in 64 bits; without a range check the call would read
    // sector 0 and succeed.
    EXPECT_FALSE(disc.readSectors(0, buffer, std::int64_t{1} << 60, 1));
    EXPECT_FALSE(disc.readSectors(0, buffer, 0, 3));  // a buffer too small for the count
}

TEST(DiscImageQueries, ATrackOutsideTheTableHasNoFileAndReadsNothing)
{
    TempFolder folder;
    writeBytes(folder / "game.bin", std::string(10 * kCdRawSectorBytes, 'b'));
    writeBytes(folder / "game.cue", "FILE \"game.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n");
    DiscImage disc((folder / "game.cue").string());
    ASSERT_TRUE(disc.isOpen());
    const DiscImageReader& reader = disc.reader();
    EXPECT_EQ(reader.trackFileName(0), (folder / "game.bin").string());
    for (const std::int32_t track : {-1, 1, 99}) {
        EXPECT_EQ(reader.trackFileName(track), "") << track;
        EXPECT_EQ(reader.trackSectorSize(track), 0u) << track;
        EXPECT_EQ(reader.trackDataOffset(track), 0u) << track;
        // Mode1 is also the real track's mode, so it does not mark an index as out of range; the
        // empty name and the zero sector size do.
        EXPECT_EQ(reader.trackMode(track), TrackMode::Mode1) << track;
        // Large enough for one sector, so the refusal comes from the track index.
        std::vector<std::uint8_t> buffer(kCdUserDataBytes);
        EXPECT_FALSE(disc.readSectors(track, buffer, 0, 1)) << track;
    }
}

TEST(DiscImageQueries, WhatNoFormatTakesAndNoIdentifierMarksDoesNotOpen)
{
    TempFolder folder;
    // With 2048-byte sectors the identifier fills bytes 32769 to 32773, so a file needs 32774
    // bytes to hold it and short.iso stops one short. 40000 bytes reach past its place in the
    // larger layouts as well, where it ends at byte 37661 at the latest.
    const std::vector<std::pair<std::string, std::string>> files = {
        {"short.iso", std::string(32773, 'x')},  // shorter than any identifier's place
        {"noid.bin", std::string(40000, 'x')},
        {"broken.cdi", std::string(40000, 'x')},  // refused by its parser, no identifier
        {"broken.nrg", std::string(100, 'x')},
        {"missing.iso", ""},
    };
    for (const auto& [name, bytes] : files) {
        // Empty bytes mark a file that is never written, which makes missing.iso a path to
        // nothing.
        if (!bytes.empty()) writeBytes(folder / name, bytes);
        EXPECT_FALSE(DiscImage((folder / name).string()).isOpen()) << name;
    }
}

}  // namespace
}  // namespace bq
