/*
 * Tests the ISO9660 reader on three kinds of image: a small tree written by genisoimage, images
 * laid out byte by byte, and a folder of real images compared with libcdio's tools. The tree
 * fixture keeps both the source bytes of its files and the bytes of the image, so a test can
 * compare what loads with what went in, or patch the image at a computed offset and open the
 * result. A load takes two steps: a path gives an index, negative when nothing is found, and the
 * index gives a buffer and a length.
 */
#include "disc/cd_sector.h"
#include "disc/iso_file_system.h"
#include "platform/crc32.h"
#include "support/crc_oracle.h"
#include "support/file_bytes.h"
#include "support/iso_builder.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace bq {
namespace {

namespace fs = std::filesystem;
using test::readBytes;
using test::SectorLayout;
using test::TempFolder;
using test::writeBytes;
using test::zlibCrcText;

std::string noise(size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(generator() & 0xFF);
    return bytes;
}

std::string loaded(IsoFileSystem& files, std::int32_t index)
{
    const auto data = files.loadedData(index);
    // A buffer shorter than the stated length gives this text instead of a read past its end, and
    // the comparison in the caller then fails.
    if (data.size() < files.loadedLength(index)) return "(short buffer)";
    return {reinterpret_cast<const char*>(data.data()), static_cast<size_t>(files.loadedLength(index))};
}

// Loads the file and returns its bytes, or nothing when it is not found.
std::optional<std::string> load(IsoFileSystem& files, std::string_view path)
{
    const std::int32_t index = files.loadFile(path);
    if (index < 0) return std::nullopt;
    return loaded(files, index);
}

std::uint32_t littleEndian32(std::string_view bytes, size_t at)
{
    std::uint32_t value = 0;
    // Each char passes through uint8_t first: where char is signed, 0xF0 would otherwise widen to
    // 0xFFFFFFF0 and set all the higher bits. Bytes 12 01 00 00 give 0x112.
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + i])) << (8 * i);
    return value;
}

// Writes value in both byte orders, as ISO9660 keeps its 32-bit numbers.
void putBothEndian32(std::string& bytes, size_t at, std::uint32_t value)
{
    // Byte i goes to at + i and, mirrored, to at + 7 - i, so eight bytes are overwritten. For
    // 0x800 they become 00 08 00 00 00 00 08 00.
    for (size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>(value >> (8 * i));
        bytes[at + 7 - i] = static_cast<char>(value >> (8 * i));
    }
}

// Where the directory record of the name (as recorded, version included) starts.
size_t recordOf(std::string_view image, std::string_view recordedName)
{
    // A directory record holds 33 bytes before its name. The first match in the image counts, so
    // the name must not also be the tail of another recorded name: E.BIN;1 would match inside
    // FILE.BIN;1, and 33 bytes back from there no record starts.
    const size_t name = image.find(recordedName);
    if (name == std::string_view::npos || name < 33) return std::string_view::npos;
    return name - 33;
}

// A small tree written by genisoimage, with the bytes of each file kept for comparison.
class IsoTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        put("SYSTEM.CNF", "BOOT2 = cdrom0:\\SLPS_123.45;1\r\nVER = 1.00\r\n");
        put("README", "no extension, recorded with a dot\n");
        put("EMPTY.DAT", "");
        // Exactly two sectors, which shows whether a load adds a further sector when nothing is
        // left over.
        put("EXACT.BIN", noise(4096, 1));
        put("DIR/SUB/FILE.BIN", noise(5000, 2));
        put("DIR/TOP.TXT", "top of dir\n");
        // Enough records to fill several 2048-byte blocks of one directory.
        for (int i = 0; i < 150; ++i) {
            // A record here takes at least 48 bytes: 33, the 14 of a name such as FILE0000.TXT;1
            // and a pad byte. At most 42 fit in a block, so 150 files need four blocks or more.
            char name[32];
            std::snprintf(name, sizeof name, "MANY/FILE%04d.TXT", i);
            put(name, "file " + std::to_string(i) + "\n");
        }
        put("ME/A.BIN", "first");
        put("ME/B.BIN", "second");
        put("ME/C.BIN", "third");
        const auto made = test::makeIso(folder_ / "tree", isoPath());
        ASSERT_EQ(made.exitStatus, 0) << made.err;
        iso_ = readBytes(isoPath());
    }

    void put(const std::string& name, const std::string& bytes)
    {
        const fs::path file = folder_ / "tree" / name;
        fs::create_directories(file.parent_path());
        writeBytes(file, bytes);
        contents_[name] = bytes;
    }

    fs::path isoPath() const { return folder_ / "image.iso"; }

    // The image, changed by the caller, opened from memory.
    static IsoFileSystem fromBytes(std::string bytes) { return IsoFileSystem(DiscImage::fromMemory(std::move(bytes))); }

    TempFolder folder_;
    std::map<std::string, std::string> contents_;
    std::string iso_;
};

TEST_F(IsoTree, LookupFollowsTheRecordedNamesInAnyCase)
{
    struct Case {
        std::string_view path;
        std::optional<std::string_view> file;  // the tree's file it must give, none when not found
    };
    const Case cases[] = {
        {"SYSTEM.CNF", "SYSTEM.CNF"},
        {"system.cnf", "SYSTEM.CNF"},
        {"System.Cnf", "SYSTEM.CNF"},
        {"\\SYSTEM.CNF", std::nullopt},  // no leading backslash in the index
        {"SYSTEM.CNF;1", std::nullopt},  // nor the version
        {"readme.", "README"},           // recorded as README.;1
        {"README", std::nullopt},
        {"dir\\sub\\file.bin", "DIR/SUB/FILE.BIN"},
        {"DIR\\TOP.TXT", "DIR/TOP.TXT"},
        {"dir/top.txt", std::nullopt},  // a forward slash is not a separator
        {"dir\\", std::nullopt},        // a directory is not a file
        {"sub\\file.bin", std::nullopt},
        {"many\\file0000.txt", "MANY/FILE0000.TXT"},
        {"many\\file0149.txt", "MANY/FILE0149.TXT"},  // in the directory's last block
        {"empty.dat", "EMPTY.DAT"},
        {"missing.bin", std::nullopt},
        {"", std::nullopt},
    };
    IsoFileSystem files(isoPath().string());
    ASSERT_TRUE(files.isOpen());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path));
        const auto bytes = load(files, c.path);
        // Presence is checked before the bytes: an empty file is found and gives an empty string,
        // a missing one gives nothing, and the dereference below relies on the two sides agreeing.
        ASSERT_EQ(bytes.has_value(), c.file.has_value());
        if (c.file) {
            EXPECT_EQ(*bytes, contents_.at(std::string(*c.file)));
        }
    }
}

TEST_F(IsoTree, ADirectoryOfSeveralBlocksIsWalkedToItsEnd)
{
    IsoFileSystem files(isoPath().string());
    ASSERT_TRUE(files.isOpen());
    const auto many = std::find_if(files.directories().begin(), files.directories().end(),
                                   [](const IsoDirectoryEntry& d) { return d.path == "many\\"; });
    ASSERT_NE(many, files.directories().end());
    EXPECT_GT(many->size, 2u * kCdUserDataBytes) << "the fixture must span more than two blocks";
    for (int i = 0; i < 150; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "many\\file%04d.txt", i);
        EXPECT_EQ(load(files, name), "file " + std::to_string(i) + "\n") << name;
    }
}

TEST_F(IsoTree, ChecksumsComeFromTheFileBytesOnly)
{
    IsoFileSystem files(isoPath().string());
    EXPECT_EQ(files.fileCrc("system.cnf"), zlibCrcText(contents_.at("SYSTEM.CNF")));
    // This file has 5000 bytes, so its third sector ends in 1144 bytes that are not its own; a sum
    // over whole sectors would not match.
    EXPECT_EQ(files.fileCrc("dir\\sub\\file.bin"), zlibCrcText(contents_.at("DIR/SUB/FILE.BIN")));
    EXPECT_EQ(files.fileCrc("empty.dat"), "00000000");
    EXPECT_EQ(files.fileCrc("missing.bin"), kMissingCrc);
}

TEST_F(IsoTree, LoadsHoldWholeSectorsPlusOneAndGetNewIndexes)
{
    IsoFileSystem files(isoPath().string());
    const std::int32_t first = files.loadFile("exact.bin");
    // A second load of one file, even under another spelling, gets its own index, and the first
    // stays readable.
    const std::int32_t second = files.loadFile("EXACT.BIN");
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(loaded(files, first), loaded(files, second));
    EXPECT_EQ(files.loadedLength(first), 4096u);
    EXPECT_EQ(files.loadedData(first).size(), 3u * kCdUserDataBytes);  // 4096 / 2048 + 1 sectors
    const std::int32_t empty = files.loadFile("empty.dat");
    ASSERT_GE(empty, 0);
    EXPECT_EQ(files.loadedLength(empty), 0u);
    EXPECT_EQ(files.loadedData(empty).size(), 2048u);
    // loadedCount() is the first index past the end; it and a negative index give an empty span
    // instead of an error.
    EXPECT_TRUE(files.loadedData(files.loadedCount()).empty());
    EXPECT_TRUE(files.loadedData(-1).empty());
}

TEST_F(IsoTree, AMultiExtentRecordEndsItsDirectory)
{
    const size_t record = recordOf(iso_, "B.BIN;1");
    ASSERT_NE(record, std::string::npos);
    // Byte 25 of a directory record holds its flags, and bit 0x80 says that more extents of the
    // file follow. The marked file itself still loads; the walk of ME stops after it, so C.BIN is
    // not found.
    iso_[record + 25] = static_cast<char>(iso_[record + 25] | 0x80);
    IsoFileSystem files = fromBytes(iso_);
    ASSERT_TRUE(files.isOpen());
    EXPECT_EQ(load(files, "me\\a.bin"), "first");
    EXPECT_EQ(load(files, "me\\b.bin"), "second");
    EXPECT_EQ(load(files, "me\\c.bin"), std::nullopt);
    EXPECT_EQ(load(files, "system.cnf"), contents_.at("SYSTEM.CNF")) << "other directories are walked";
}

// The same sectors stored as CD images store them give the same files back.
TEST_F(IsoTree, StoredSectorLayoutsGiveTheSameFiles)
{
    for (const SectorLayout layout :
         {SectorLayout::Plain2048, SectorLayout::RawMode1, SectorLayout::RawMode2, SectorLayout::Mode2Sector2336}) {
        SCOPED_TRACE(static_cast<int>(layout));
        const fs::path image = folder_ / "wrapped.bin";
        writeBytes(image, test::wrapSectors(iso_, layout));
        // The reader gets a path and no word of the layout, so it has to tell it from the image
        // itself. The four layouts share one file name, rewritten each time round.
        IsoFileSystem files(image.string());
        ASSERT_TRUE(files.isOpen());
        for (const char* name : {"SYSTEM.CNF", "DIR/SUB/FILE.BIN", "EXACT.BIN", "MANY/FILE0149.TXT"}) {
            std::string path = name;
            std::replace(path.begin(), path.end(), '/', '\\');
            EXPECT_EQ(load(files, path), contents_.at(name)) << name;
        }
    }
}

TEST_F(IsoTree, RawModeOneSectorsAreStoredForIdentifiersAndUserDataForFiles)
{
    // Identifiers have always read a raw mode-1 sector from its sync on; the file system reads
    // the user data after the 16-byte sync and header, so its files come back whole.
    const std::string raw = test::wrapSectors(iso_, SectorLayout::RawMode1);
    auto image = DiscImage::fromMemory(raw);
    ASSERT_TRUE(image->isOpen());
    std::vector<std::uint8_t> sector(kCdUserDataBytes);
    // With the default view the 2048 bytes start at the sync: 16 bytes of sync and header, then
    // the first 2032 of user data. In the raw image sector 16 starts at byte 37632, in the plain
    // one at 32768.
    ASSERT_TRUE(image->readSectors(0, sector, 16, 1));
    EXPECT_EQ(std::memcmp(sector.data(), raw.data() + kIsoDescriptorSector * kCdRawSectorBytes, kCdUserDataBytes), 0);
    ASSERT_TRUE(image->readSectors(0, sector, 16, 1, SectorView::UserData));
    EXPECT_EQ(std::memcmp(sector.data(), iso_.data() + kIsoDescriptorSector * kCdUserDataBytes, kCdUserDataBytes), 0);
    IsoFileSystem files(std::move(image));
    ASSERT_TRUE(files.isOpen());
    EXPECT_EQ(files.fileCrc("system.cnf"), zlibCrcText(contents_.at("SYSTEM.CNF")));
}

// Malformed numbers end in a closed file system or a missing file, after little work.
TEST_F(IsoTree, ImplausibleNumbersAreRefused)
{
    const size_t pvd = kIsoDescriptorSector * kCdUserDataBytes;
    const size_t system = recordOf(iso_, "SYSTEM.CNF;1");
    ASSERT_NE(system, std::string::npos);
    const std::uint32_t pathTable = littleEndian32(iso_, pvd + 140);
    struct Case {
        const char* what;
        std::function<void(std::string&)> patch;
        // A path table that cannot be read, or that puts a parent after its child, closes the file
        // system. A bad extent or length of a directory or file leaves it open and costs at most
        // the files reached through it.
        bool opens;
        std::optional<std::string_view> systemCnf;  // what system.cnf loads as, none when missing
    };
    const std::string cnf = contents_.at("SYSTEM.CNF");
    const Case cases[] = {
        {"path table larger than the image", [&](std::string& b) { putBothEndian32(b, pvd + 132, 0xFFFFFFF0u); }, false,
         std::nullopt},
        {"path table past the end", [&](std::string& b) { putBothEndian32(b, pvd + 140, 0x7FFFFFFFu); }, false,
         std::nullopt},
        {"root claims 4 GiB", [&](std::string& b) { putBothEndian32(b, pvd + 156 + 10, 0xFFFFFFFFu); }, true, cnf},
        {"root past the end",
         [&](std::string& b) {
             // The path table's root record names the extent that is walked.
             for (size_t i = 0; i < 4; ++i) b[pathTable * kCdUserDataBytes + 2 + i] = static_cast<char>(0xFF);
         },
         true, std::nullopt},
        {"file claims 4 GiB", [&](std::string& b) { putBothEndian32(b, system + 10, 0xFFFFFFFFu); }, true,
         std::nullopt},
        {"file past the end", [&](std::string& b) { putBothEndian32(b, system + 2, 0x7FFFFFF0u); }, true, std::nullopt},
        {"parent after its child",
         [&](std::string& b) {
             // The second record (after the root's 10 bytes) names itself as its parent.
             b[pathTable * kCdUserDataBytes + 10 + 6] = 2;
             b[pathTable * kCdUserDataBytes + 10 + 7] = 0;
         },
         false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = iso_;
        c.patch(bytes);
        IsoFileSystem files = fromBytes(bytes);
        EXPECT_EQ(files.isOpen(), c.opens);
        EXPECT_EQ(load(files, "system.cnf"), c.systemCnf);
    }
}

TEST_F(IsoTree, ADirectoryExtentIsWalkedOnce)
{
    // Every directory made to share the root's extent lists the root's files once only.
    const size_t pvd = kIsoDescriptorSector * kCdUserDataBytes;
    const std::uint32_t rootExtent = littleEndian32(iso_, pvd + 156 + 2);
    const std::uint32_t pathTable = littleEndian32(iso_, pvd + 140);
    const std::uint32_t size = littleEndian32(iso_, pvd + 132);
    // Path table records have no fixed size: 8 bytes, the name, and a pad byte after a name of odd
    // length. The root, with a one-byte name, takes 10 and SUB takes 12, so the name length has to
    // be read to reach the next record.
    for (size_t at = pathTable * kCdUserDataBytes; at < pathTable * kCdUserDataBytes + size;) {
        const size_t length = static_cast<std::uint8_t>(iso_[at]);
        for (size_t i = 0; i < 4; ++i) iso_[at + 2 + i] = static_cast<char>(rootExtent >> (8 * i));
        at += 8 + length + length % 2;
    }
    IsoFileSystem files = fromBytes(iso_);
    ASSERT_TRUE(files.isOpen());
    size_t systemCnfs = 0;
    // Matching the end of the path also counts copies listed under another directory, such as
    // me\system.cnf.
    for (const IsoFileEntry& f : files.files()) systemCnfs += f.path.ends_with("system.cnf");
    EXPECT_EQ(systemCnfs, 1u);
    EXPECT_EQ(load(files, "dir\\top.txt"), std::nullopt);
}

TEST_F(IsoTree, AnExtentBeyondFourGibReads)
{
    // A sparse 4.5 GiB image: the file's extent patched to lie past 4 GiB, its bytes written there.
    constexpr std::uint64_t kImageSize = 4608ull << 20;
    // 4 GiB + 1 MiB over 2048 is sector 2097664. A byte offset held in 32 bits would wrap round to
    // 1 MiB and read the wrong place.
    constexpr std::uint32_t kFarExtent = static_cast<std::uint32_t>(((4ull << 30) + (1ull << 20)) / kCdUserDataBytes);
    const size_t record = recordOf(iso_, "EXACT.BIN;1");
    ASSERT_NE(record, std::string::npos);
    putBothEndian32(iso_, record + 2, kFarExtent);
    const fs::path image = folder_ / "far.iso";
    writeBytes(image, iso_);
    fs::resize_file(image, kImageSize);
    {
        // Opening for both in and out keeps the existing contents, where out alone would empty the
        // file. The end of the block closes the stream, so the bytes are written before the reader
        // opens the image.
        std::fstream out(image, std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(static_cast<std::streamoff>(std::uint64_t{kFarExtent} * kCdUserDataBytes));
        out.write(contents_.at("EXACT.BIN").data(), static_cast<std::streamsize>(contents_.at("EXACT.BIN").size()));
        ASSERT_TRUE(out.good());
    }
    IsoFileSystem files(image.string());
    ASSERT_TRUE(files.isOpen());
    EXPECT_EQ(load(files, "exact.bin"), contents_.at("EXACT.BIN"));
    EXPECT_EQ(files.fileCrc("exact.bin"), zlibCrcText(contents_.at("EXACT.BIN")));
}

// A descriptor, a path table and a root directory laid out by hand in a sparse file, for
// shapes no writer makes.
class HandMadeImage : public ::testing::Test {
protected:
    // Sectors 18 and 19 have room for a path table of up to 4096 bytes; a longer one runs over the
    // root directory and beyond.
    static constexpr std::uint32_t kPathTableSector = 18;
    static constexpr std::uint32_t kRootSector = 20;

    void write(std::uint64_t imageSize, const std::string& pathTable)
    {
        std::string head(21 * kCdUserDataBytes, '\0');
        const size_t pvd = kIsoDescriptorSector * kCdUserDataBytes;
        head[pvd] = 1;
        head.replace(pvd + 1, 5, "CD001");
        head[pvd + 6] = 1;
        putBothEndian32(head, pvd + 132, static_cast<std::uint32_t>(pathTable.size()));
        putBothEndian32(head, pvd + 140, kPathTableSector);
        head[pvd + 156] = 34;
        putBothEndian32(head, pvd + 156 + 2, kRootSector);
        putBothEndian32(head, pvd + 156 + 10, kCdUserDataBytes);
        writeBytes(path(), head);
        std::fstream out(path(), std::ios::in | std::ios::out | std::ios::binary);
        out.seekp(kPathTableSector * kCdUserDataBytes);
        out.write(pathTable.data(), static_cast<std::streamsize>(pathTable.size()));
        out.close();
        fs::resize_file(path(), imageSize);
    }

    // Path table numbers start at 1 and the root is its own parent, which is why the root records
    // below pass 1. The extent is stored little-endian only, and the name's length must fit in one
    // byte.
    static std::string pathRecord(std::string_view name, std::uint32_t extent, std::uint16_t parent)
    {
        std::string record(8, '\0');
        record[0] = static_cast<char>(name.size());
        for (size_t i = 0; i < 4; ++i) record[2 + i] = static_cast<char>(extent >> (8 * i));
        record[6] = static_cast<char>(parent & 0xFF);
        record[7] = static_cast<char>(parent >> 8);
        record += name;
        if (name.size() % 2) record += '\0';
        return record;
    }

    fs::path path() const { return folder_ / "hand.iso"; }

    TempFolder folder_;
};

TEST_F(HandMadeImage, NestedDirectoriesCannotMakeTheIndexQuadratic)
{
    // 65535 directories each inside the one before: their paths together would take gigabytes.
    std::string table = pathRecord(std::string(1, '\0'), kRootSector, 1);
    // Directory n names n - 1 as its parent, and 65535 is the largest number the 16-bit field
    // holds. At two bytes a level, the paths would add up to 65534 * 65535 bytes, about 4.3 GB.
    for (std::uint32_t n = 2; n <= 65535; ++n)
        table += pathRecord("a", kRootSector + n, static_cast<std::uint16_t>(n - 1));
    // 1 GiB is 524288 sectors, far more than the 65535 directories and past the extents they name,
    // so a limit by image size is not what refuses this table.
    write(1ull << 30, table);
    IsoFileSystem files(path().string());
    EXPECT_FALSE(files.isOpen());
    EXPECT_EQ(files.loadFile("a"), -1);
}

TEST_F(HandMadeImage, MoreDirectoriesThanTheImageHasSectorsAreRefused)
{
    std::string table = pathRecord(std::string(1, '\0'), kRootSector, 1);
    for (std::uint32_t n = 2; n <= 200; ++n) table += pathRecord("d" + std::to_string(n), kRootSector, 1);
    // The same 200 records are refused at 100 sectors and accepted at 400, so the image's size
    // alone decides.
    write(100 * kCdUserDataBytes, table);
    EXPECT_FALSE(IsoFileSystem(path().string()).isOpen());
    write(400 * kCdUserDataBytes, table);
    EXPECT_TRUE(IsoFileSystem(path().string()).isOpen());
}

// Real images made by other people, checked against libcdio's iso-info and iso-read.
struct ListedFile {
    std::string path;  // as iso-info shows it: "/dir/name", lower case, no version, no lone dot
    std::uint64_t extent = 0;
    std::uint64_t size = 0;
};

std::string corpusFolder()
{
    return std::string(BARROWQUINT_CORPUS_DIR) + "/iso/libcdio";
}

std::vector<ListedFile> isoInfoFiles(const fs::path& image)
{
    // Joliet and Rock Ridge names are switched off so that iso-info prints the plain ISO9660 names
    // that our index is compared with.
    const auto listed = test::runProgram("/usr/bin/iso-info", image.parent_path(),
                                         {"--no-header", "--no-joliet", "--no-rock-ridge", "-l", "-i", image.string()});
    std::vector<ListedFile> files;
    const std::regex folderLine(R"(^(/.*):$)");
    const std::regex entryLine(R"(^\s+([-d])\s+\[LSN\s+(\d+)\]\s+(\d+)\s+\w{3} \d{2} \d{4} \d{2}:\d{2}:\d{2}\s+(.*)$)");
    std::istringstream lines(listed.out);
    std::string folder;
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        // A folder line ends in a colon and holds for the entries after it until the next one.
        // Entry lines give type, sector, size and name; those marked d are directories and are
        // left out.
        if (std::regex_match(line, match, folderLine)) folder = match[1];
        else if (std::regex_match(line, match, entryLine) && match[1] == "-")
            files.push_back({folder + std::string(match[4]), std::stoull(match[2]), std::stoull(match[3])});
    }
    return files;
}

// Our index path in iso-info's form.
std::string asListed(std::string path)
{
    // The path dir\readme. comes out as /dir/readme here.
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.ends_with('.')) path.pop_back();
    return "/" + path;
}

TEST(IsoCorpus, FilesAndContentsAgreeWithLibcdio)
{
    if (!fs::is_directory(corpusFolder())) GTEST_SKIP() << "no corpus at " << corpusFolder();
    if (!fs::exists("/usr/bin/iso-info") || !fs::exists("/usr/bin/iso-read"))
        GTEST_SKIP() << "iso-info and iso-read (libcdio-utils) are not installed";
    TempFolder scratch;
    size_t compared = 0;
    for (const auto& entry : fs::directory_iterator(corpusFolder())) {
        if (entry.path().extension() != ".iso") continue;
        SCOPED_TRACE(entry.path().filename().string());
        const std::vector<ListedFile> expected = isoInfoFiles(entry.path());
        IsoFileSystem files(entry.path().string());
        // Our walk ends a directory at a multi-extent record; iso-info lists every part. So each
        // of our files is iso-info's next file of that directory, and a directory's list is short
        // only after a multi-extent record.
        std::map<std::string, std::vector<ListedFile>> byFolder;
        // The key is the path up to its last slash, so /dir/name goes under /dir and a file in the
        // root under an empty key.
        for (const ListedFile& f : expected) byFolder[f.path.substr(0, f.path.rfind('/'))].push_back(f);
        std::map<std::string, size_t> seen;
        std::map<std::string, bool> endedEarly;
        for (const IsoFileEntry& ours : files.files()) {
            const std::string path = asListed(ours.path);
            const std::string folder = path.substr(0, path.rfind('/'));
            // The place of this file within its folder, counted from 0. The assertion below must
            // stop the test when it runs past iso-info's list, since the lookups after it index by
            // n.
            const size_t n = seen[folder]++;
            ASSERT_LT(n, byFolder[folder].size()) << path << " is not listed by iso-info";
            EXPECT_EQ(path, byFolder[folder][n].path);
            EXPECT_EQ(ours.extent, byFolder[folder][n].extent) << path;
            EXPECT_EQ(ours.dataLength, byFolder[folder][n].size) << path;
            // Overwritten by each file, so after the loop it tells of the last file in the folder.
            endedEarly[folder] = ours.multiExtent;
        }
        for (const auto& [folder, list] : byFolder) {
            // A folder of which we listed nothing is absent from both maps and reads as false and
            // 0, so it fails the count below instead of being passed over.
            if (endedEarly[folder]) continue;
            EXPECT_EQ(seen[folder], list.size()) << folder << " misses files";
        }
        for (const IsoFileEntry& ours : files.files()) {
            const fs::path out = scratch / "extracted";
            // Removed so that an extraction left from the file before cannot be compared by
            // mistake.
            fs::remove(out);
            const auto read = test::runProgram(
                "/usr/bin/iso-read", scratch.path(),
                {"--no-header", "-i", entry.path().string(), "-e", asListed(ours.path), "-o", out.string()});
            ASSERT_EQ(read.exitStatus, 0) << ours.path << ": " << read.err;
            EXPECT_EQ(load(files, ours.path), readBytes(out)) << ours.path;
            ++compared;
        }
    }
    // The loop also passes when the folder has no .iso files, so the count shows how much was
    // really compared.
    std::cout << "[ corpus   ] " << compared << " files compared with iso-read\n";
}

}  // namespace
}  // namespace bq
