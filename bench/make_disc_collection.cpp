// Makes a folder of N synthetic PlayStation discs and a database that names every one of them, for
// timing whole rename runs on disc images: make_disc_collection FOLDER N writes FOLDER/discs/ and
// FOLDER/titles.txt. Each image is a CD-sized raw (2352-byte, mode 2) file holding a small ISO9660
// file system with SYSTEM.CNF and PSX.EXE; only its first 25 sectors are written, the rest is a
// hole, so a thousand of them take some 64 MB of disc. Even-numbered images come with a cue
// sheet, odd-numbered ones stand alone.

#include "disc/cd_sector.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

using bq::kCdRawMode2DataOffset;  // sync, address, mode and the 8-byte subheader
using bq::kCdRawSectorBytes;
using bq::kCdUserDataBytes;
// About 700 MB stored raw, 614 MB of user data: a well-filled CD.
constexpr std::uint32_t kDiscSectors = 300000;
// The first track starts after two seconds of pregap, which the sector addresses count.
constexpr std::uint32_t kPregapFrames = 150;

// Where each piece of the file system lies; the system area before sector 16 holds zeros.
constexpr std::uint32_t kPrimaryDescriptorSector = bq::kIsoDescriptorSector;
constexpr std::uint32_t kTerminatorSector = 17;
constexpr std::uint32_t kPathTableLSector = 18;
constexpr std::uint32_t kPathTableMSector = 19;
constexpr std::uint32_t kRootSector = 20;
constexpr std::uint32_t kSystemCnfSector = 21;
constexpr std::uint32_t kExecutableSector = 22;
constexpr std::uint32_t kExecutableSize = 3 * kCdUserDataBytes;

// Mode-2 form-1 subheader submodes: data, and data closing a record and a file.
constexpr std::uint8_t kSubmodeData = 0x08;
constexpr std::uint8_t kSubmodeDataEnd = 0x89;

constexpr std::uint8_t kDirectoryFlag = 0x02;

using Sector = std::array<std::uint8_t, kCdUserDataBytes>;

// A file written at chosen offsets; whatever is never written stays a hole.
class SparseFile {
public:
    explicit SparseFile(const fs::path& path)
        : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644))
    {
        if (fd_ < 0) throw std::system_error(errno, std::generic_category(), path.string());
    }
    SparseFile(const SparseFile&) = delete;
    SparseFile& operator=(const SparseFile&) = delete;
    ~SparseFile() { ::close(fd_); }

    void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes)
    {
        if (::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset)) != static_cast<ssize_t>(bytes.size()))
            throw std::system_error(errno, std::generic_category(), "pwrite");
    }

    void resize(std::uint64_t size)
    {
        if (::ftruncate(fd_, static_cast<off_t>(size)) != 0)
            throw std::system_error(errno, std::generic_category(), "ftruncate");
    }

private:
    int fd_;
};

void putLittleEndian(std::span<std::uint8_t> bytes, size_t at, std::uint32_t value, size_t width)
{
    for (size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void putBigEndian(std::span<std::uint8_t> bytes, size_t at, std::uint32_t value, size_t width)
{
    for (size_t i = 0; i < width; ++i) bytes[at + width - 1 - i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// ISO9660 numbers stored twice, little-endian first, so either kind of machine reads them directly.
void putBothEndian32(std::span<std::uint8_t> bytes, size_t at, std::uint32_t value)
{
    putLittleEndian(bytes, at, value, 4);
    putBigEndian(bytes, at + 4, value, 4);
}

void putBothEndian16(std::span<std::uint8_t> bytes, size_t at, std::uint16_t value)
{
    putLittleEndian(bytes, at, value, 2);
    putBigEndian(bytes, at + 2, value, 2);
}

// Text fields are padded with spaces to their full width.
void putText(std::span<std::uint8_t> bytes, size_t at, std::string_view text, size_t width)
{
    for (size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<std::uint8_t>(i < text.size() ? text[i] : ' ');
}

std::uint8_t bcd(std::uint32_t value)
{
    return static_cast<std::uint8_t>((value / 10) << 4 | value % 10);
}

std::vector<std::uint8_t> directoryRecord(std::string_view name, std::uint32_t extent, std::uint32_t length,
                                          std::uint8_t flags)
{
    const size_t size = 33 + name.size() + (name.size() % 2 == 0 ? 1 : 0);
    std::vector<std::uint8_t> record(size, 0);
    record[0] = static_cast<std::uint8_t>(size);
    putBothEndian32(record, 2, extent);
    putBothEndian32(record, 10, length);
    // Recorded 2000-01-01 00:00:00 GMT: years since 1900, month, day, hour, minute, second, zone.
    record[18] = 100;
    record[19] = 1;
    record[20] = 1;
    record[25] = flags;
    putBothEndian16(record, 28, 1);  // volume sequence number
    record[32] = static_cast<std::uint8_t>(name.size());
    std::copy(name.begin(), name.end(), record.begin() + 33);
    return record;
}

// "." and ".." of the root are named by the bytes 0 and 1.
std::vector<std::uint8_t> rootRecord(char name)
{
    return directoryRecord(std::string_view(&name, 1), kRootSector, kCdUserDataBytes, kDirectoryFlag);
}

Sector primaryVolumeDescriptor(long index)
{
    Sector sector{};
    sector[0] = 1;
    putText(sector, 1, "CD001", 5);
    sector[6] = 1;
    putText(sector, 8, "PLAYSTATION", 32);
    putText(sector, 40, "BENCH_" + std::to_string(index), 32);
    putBothEndian32(sector, 80, kDiscSectors);
    putBothEndian16(sector, 120, 1);  // volume set size
    putBothEndian16(sector, 124, 1);  // volume sequence number
    putBothEndian16(sector, 128, kCdUserDataBytes);
    putBothEndian32(sector, 132, 10);  // the root's path table record alone
    putLittleEndian(sector, 140, kPathTableLSector, 4);
    putBigEndian(sector, 148, kPathTableMSector, 4);
    const auto root = rootRecord('\0');
    std::copy(root.begin(), root.end(), sector.begin() + 156);
    putText(sector, 190, "", 128 * 4 + 37 * 3);  // set, publisher, preparer, application and file names
    // Created and modified on 2000-01-01; no expiry or effective date, which all zero digits say.
    putText(sector, 813, "2000010100000000", 16);
    putText(sector, 830, "2000010100000000", 16);
    putText(sector, 847, "0000000000000000", 16);
    putText(sector, 864, "0000000000000000", 16);
    sector[881] = 1;  // file structure version
    // The mark of a CD-XA disc, as on every PlayStation disc; readers take it to mean mode-2 sectors.
    putText(sector, 1024, "CD-XA001", 8);
    return sector;
}

Sector terminatorDescriptor()
{
    Sector sector{};
    sector[0] = 255;
    putText(sector, 1, "CD001", 5);
    sector[6] = 1;
    return sector;
}

// One record: the root, its own parent, named by a single zero byte and padded to even length.
Sector pathTable(bool bigEndian)
{
    Sector sector{};
    sector[0] = 1;
    (bigEndian ? putBigEndian : putLittleEndian)(sector, 2, kRootSector, 4);
    (bigEndian ? putBigEndian : putLittleEndian)(sector, 6, 1, 2);
    return sector;
}

Sector rootDirectory(std::uint32_t systemCnfSize)
{
    Sector sector{};
    size_t at = 0;
    for (const auto& record :
         {rootRecord('\0'), rootRecord('\1'), directoryRecord("PSX.EXE;1", kExecutableSector, kExecutableSize, 0),
          directoryRecord("SYSTEM.CNF;1", kSystemCnfSector, systemCnfSize, 0)}) {
        std::copy(record.begin(), record.end(), sector.begin() + static_cast<std::ptrdiff_t>(at));
        at += record.size();
    }
    return sector;
}

// SLPS_XXX.YY, one code per image.
std::string bootName(long index)
{
    char name[16];
    std::snprintf(name, sizeof name, "SLPS_%03ld.%02ld", index / 100 % 1000, index % 100);
    return name;
}

std::string productCode(long index)
{
    std::string code = bootName(index);
    code.erase(code.find('.'), 1);
    code.erase(code.find('_'), 1);
    return code;
}

std::string systemCnf(long index)
{
    return "BOOT = cdrom:\\" + bootName(index) + ";1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFFF0\r\n";
}

// Sync, the address as minutes, seconds and frames in BCD, mode 2, then the subheader twice; the
// error-correction bytes after the user data stay zero.
std::array<std::uint8_t, kCdRawSectorBytes> rawSector(std::uint32_t lba, const Sector& data, std::uint8_t submode)
{
    std::array<std::uint8_t, kCdRawSectorBytes> raw{};
    std::fill(raw.begin() + 1, raw.begin() + 11, std::uint8_t{0xFF});
    const std::uint32_t frames = lba + kPregapFrames;
    raw[12] = bcd(frames / 75 / 60);
    raw[13] = bcd(frames / 75 % 60);
    raw[14] = bcd(frames % 75);
    raw[15] = 2;
    raw[18] = submode;
    raw[22] = submode;
    std::copy(data.begin(), data.end(), raw.begin() + kCdRawMode2DataOffset);
    return raw;
}

void writeSector(SparseFile& image, std::uint32_t lba, const Sector& data, std::uint8_t submode = kSubmodeData)
{
    image.writeAt(static_cast<std::uint64_t>(lba) * kCdRawSectorBytes, rawSector(lba, data, submode));
}

// Each sector's bytes at its position within the file; submodes mark the file's last sector.
void writeFile(SparseFile& image, std::uint32_t firstSector, std::span<const std::uint8_t> bytes)
{
    const size_t sectors = (bytes.size() + kCdUserDataBytes - 1) / kCdUserDataBytes;
    for (size_t i = 0; i < sectors; ++i) {
        Sector sector{};
        const auto piece = bytes.subspan(i * kCdUserDataBytes,
                                         std::min<size_t>(kCdUserDataBytes, bytes.size() - i * kCdUserDataBytes));
        std::copy(piece.begin(), piece.end(), sector.begin());
        writeSector(image, firstSector + static_cast<std::uint32_t>(i), sector,
                    i + 1 == sectors ? kSubmodeDataEnd : kSubmodeData);
    }
}

// A header and bytes of its own per image, so no two boot files are alike.
std::vector<std::uint8_t> executable(long index)
{
    std::vector<std::uint8_t> bytes(kExecutableSize);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 31 + static_cast<size_t>(index)) & 0xFF);
    const std::string_view mark = "PS-X EXE";
    std::copy(mark.begin(), mark.end(), bytes.begin());
    return bytes;
}

void writeImage(const fs::path& path, long index)
{
    SparseFile image(path);
    const std::string cnf = systemCnf(index);
    // Framed like every sector of a real dump, so the first sector's mode byte says mode 2.
    for (std::uint32_t lba = 0; lba < kPrimaryDescriptorSector; ++lba) writeSector(image, lba, Sector{});
    writeSector(image, kPrimaryDescriptorSector, primaryVolumeDescriptor(index));
    writeSector(image, kTerminatorSector, terminatorDescriptor(), kSubmodeDataEnd);
    writeSector(image, kPathTableLSector, pathTable(false), kSubmodeDataEnd);
    writeSector(image, kPathTableMSector, pathTable(true), kSubmodeDataEnd);
    writeSector(image, kRootSector, rootDirectory(static_cast<std::uint32_t>(cnf.size())), kSubmodeDataEnd);
    writeFile(image, kSystemCnfSector, std::span(reinterpret_cast<const std::uint8_t*>(cnf.data()), cnf.size()));
    writeFile(image, kExecutableSector, executable(index));
    image.resize(static_cast<std::uint64_t>(kDiscSectors) * kCdRawSectorBytes);
}

void writeCueSheet(const fs::path& path, const std::string& binName)
{
    std::ofstream(path, std::ios::binary) << "FILE \"" << binName << "\" BINARY\r\n"
                                          << "  TRACK 01 MODE2/2352\r\n"
                                          << "    INDEX 01 00:00:00\r\n";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_disc_collection FOLDER N\n");
        return 1;
    }
    const fs::path folder = argv[1];
    const long count = std::strtol(argv[2], nullptr, 10);
    if (count < 0 || count > 100000) {
        std::fprintf(stderr, "make_disc_collection: N must be 0 to 100000 (one product code each)\n");
        return 1;
    }
    try {
        fs::create_directories(folder / "discs");
        std::ofstream database(folder / "titles.txt", std::ios::binary);
        database << "; generated titles\r\n";
        for (long i = 0; i < count; ++i) {
            const std::string name = "image" + std::to_string(i);
            writeImage(folder / "discs" / (name + ".bin"), i);
            if (i % 2 == 0) writeCueSheet(folder / "discs" / (name + ".cue"), name + ".bin");
            database << productCode(i) << ",Title " << i << ",B,,,,20000101,PS,,\r\n";
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "make_disc_collection: %s\n", error.what());
        return 1;
    }
    return 0;
}
