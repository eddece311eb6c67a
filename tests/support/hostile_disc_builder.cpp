/*
 * Lays out ISO9660 volumes by hand and writes them as sparse files. layOut hands a HandVolume to
 * VolumeLayout, which measures the path table and directories, gives directories and files their
 * sectors and only then renders descriptors, tables and records as runs of user data.
 * writeSparseImage wraps those runs in a stored layout and cuts the file to length. Claimed sizes
 * and borrowed extents change only what records say, not where data goes. The disc makers at the
 * end alter a volume before it is laid out, or its image afterwards.
 */
#include "support/hostile_disc_builder.h"

#include "platform/unique_fd.h"
#include "support/disc_builder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace bq::test {
namespace {

constexpr std::uint64_t kSector = 2048;
constexpr std::uint32_t kPrimarySector = 16;
constexpr std::uint32_t kTerminatorSector = 17;
constexpr std::uint32_t kPathTableSector = 18;
constexpr std::uint32_t kClaimAll = 0xFFFFFFFFu;

std::uint64_t sectorsFor(std::uint64_t bytes)
{
    return (bytes + kSector - 1) / kSector;
}

// The bytes a stored sector holds before its user data.
std::uint64_t userDataPrefix(SectorLayout layout)
{
    // These follow what wrapSectors puts before the data: 12 sync and 4 header bytes make 16, an
    // 8-byte subheader after them makes 24, and the subheader alone makes 8. A change there must
    // be made here too, or cut images end at the wrong byte.
    switch (layout) {
        case SectorLayout::Plain2048:
            return 0;
        case SectorLayout::RawMode1:
            return 16;
        case SectorLayout::RawMode2:
            return 24;
        case SectorLayout::Mode2Sector2336:
            return 8;
    }
    return 0;
}

std::string both16(std::uint16_t value)
{
    return le16(value) + be16(value);
}
std::string both32(std::uint32_t value)
{
    return le32(value) + be32(value);
}

void put(std::string& bytes, size_t at, std::string_view field)
{
    bytes.replace(at, field.size(), field);
}

std::string padded(std::string_view text, size_t width)
{
    std::string out(text);
    out.resize(width, ' ');
    return out;
}

struct Record {
    std::string name;  // as recorded: "\0" for ".", "\1" for "..", NAME.EXT;1, DIR
    std::uint32_t extent = 0;
    std::uint32_t length = 0;
    bool directory = false;
};

std::string directoryRecord(const Record& r)
{
    // 33 fixed bytes come before the name, and a zero byte makes the total even: MAIN.EXE;1 has 10
    // characters, so 43 bytes become 44. The length byte is set after the padding and counts it,
    // while the name length at byte 32 does not. One length byte limits a name to 221 characters.
    std::string record(33, '\0');
    record += r.name;
    if (record.size() % 2) record += '\0';
    record[0] = static_cast<char>(record.size());
    put(record, 2, both32(r.extent));
    put(record, 10, both32(r.length));
    record[18] = 100;  // 2000-01-01 00:00:00 GMT
    record[19] = 1;
    record[20] = 1;
    record[25] = r.directory ? 0x02 : 0;
    put(record, 28, both16(1));
    record[32] = static_cast<char>(r.name.size());
    return record;
}

// Records in whole sectors, none across a sector's end; at least one sector.
std::string packedRecords(const std::vector<Record>& records)
{
    std::string out;
    for (const Record& r : records) {
        const std::string record = directoryRecord(r);
        const size_t used = out.size() % kSector;
        // A record that would cross the sector's end moves to the next one, since readers take a
        // zero length byte as the end of a sector's records. With 2020 bytes used, a 44-byte
        // record makes 2064, so 28 zeros are added first.
        if (used + record.size() > kSector) out.resize(out.size() + kSector - used, '\0');
        out += record;
    }
    out.resize(std::max<size_t>(1, sectorsFor(out.size())) * kSector, '\0');
    return out;
}

// Eight bytes, the name and a zero after an odd name: 10 bytes for the root, 12 for GAME. Byte
// order changes no length, so both tables are equally long.
std::string pathTableRecord(std::string_view name, std::uint32_t extent, std::uint16_t parent, bool bigEndian)
{
    std::string record(1, static_cast<char>(name.size()));
    record += '\0';
    record += bigEndian ? be32(extent) : le32(extent);
    record += bigEndian ? be16(parent) : le16(parent);
    record += name;
    if (name.size() % 2) record += '\0';
    return record;
}

std::string descriptor(std::uint8_t type)
{
    std::string sector(kSector, '\0');
    sector[0] = static_cast<char>(type);
    put(sector, 1, "CD001");
    sector[6] = 1;
    return sector;
}

// Gives every directory and file its sectors, then renders each sector from them.
class VolumeLayout {
public:
    // Lengths depend only on names, so they are taken before any sector is placed.
    explicit VolumeLayout(const HandVolume& volume)
        : volume_(volume),
          directoryLength_(dirs().size(), static_cast<std::uint32_t>(kSector)),
          directorySector_(dirs().size(), 0)
    {
        if (dirs().empty()) throw std::invalid_argument("a volume needs a root");
        for (const HandDirectory& directory : dirs()) fileSector_.emplace_back(directory.files.size(), 0);
        pathTableBytes_ = pathTable(false).size();
        // The two tables each take whole sectors. For smallPsVolume a table is 10 + 12 + 12 = 34
        // bytes, so they fill sectors 18 and 19 and the first free one is 20.
        next_ = kPathTableSector + 2 * static_cast<std::uint32_t>(sectorsFor(pathTableBytes_));
        // Measured with placeholder extents and lengths, which works because those fields have a
        // fixed width. All lengths must be final before laidOut, as a directory's length also
        // appears in its parent's and children's records.
        for (size_t d = 0; d < dirs().size(); ++d)
            directoryLength_[d] = static_cast<std::uint32_t>(directoryBytes(d).size());
        for (size_t d = 0; d < dirs().size(); ++d) directorySector_[d] = place(dirs()[d].sector, directoryLength_[d]);
        for (size_t d = 0; d < dirs().size(); ++d)
            for (size_t f = 0; f < dirs()[d].files.size(); ++f)
                fileSector_[d][f] = place(dirs()[d].files[f].sector, dirs()[d].files[f].bytes.size());
    }

    LaidVolume laidOut() const
    {
        LaidVolume laid;
        SparseImage& image = laid.image;
        image.runs.emplace_back(kPrimarySector, primaryDescriptor());
        image.runs.emplace_back(kTerminatorSector, descriptor(255));
        image.runs.emplace_back(kPathTableSector, pathTable(false));
        image.runs.emplace_back(kPathTableSector + sectorsFor(pathTableBytes_), pathTable(true));
        for (size_t d = 0; d < dirs().size(); ++d) {
            image.runs.emplace_back(directorySector_[d], directoryBytes(d));
            laid.sectors[dirs()[d].name] = directorySector_[d];
            for (size_t f = 0; f < dirs()[d].files.size(); ++f) {
                const HandFile& file = dirs()[d].files[f];
                if (!file.bytes.empty()) image.runs.emplace_back(fileSector_[d][f], file.bytes);
                // Only the directory's own name goes into the key, not its full path: README.TXT
                // in SUB below GAME is found under SUB\README.TXT.
                laid.sectors[d == 0 ? file.name : dirs()[d].name + "\\" + file.name] = fileSector_[d][f];
            }
        }
        image.size = volumeSectors() * kSector;
        return laid;
    }

private:
    const std::vector<HandDirectory>& dirs() const { return volume_.directories; }

    // Anything given a sector keeps it; the rest take the next free ones.
    std::uint32_t place(std::uint32_t wanted, std::uint64_t bytes)
    {
        if (wanted != 0) return wanted;
        const std::uint32_t sector = next_;
        next_ += static_cast<std::uint32_t>(std::max<std::uint64_t>(1, sectorsFor(bytes)));
        return sector;
    }

    // The index of a directory by its path table number; the root for a number out of range.
    size_t indexOf(std::uint16_t number) const { return number >= 1 && number <= dirs().size() ? number - 1u : 0; }

    // The extent the path table and the parent's record give.
    std::uint32_t recordedExtent(size_t d) const
    {
        // Only the extent is borrowed; the length in the record stays the directory's own, and the
        // data stay at its own sector.
        const auto& other = dirs()[d].extentOf;
        return sectorOf(other ? indexOf(*other) : d);
    }
    std::uint32_t sectorOf(size_t d) const { return directorySector_[d]; }
    std::uint32_t lengthOf(size_t d) const { return directoryLength_[d]; }

    std::string directoryBytes(size_t d) const
    {
        const HandDirectory& directory = dirs()[d];
        const size_t parent = d == 0 ? 0 : indexOf(directory.parent);
        std::vector<Record> records;
        for (size_t f = 0; f < directory.files.size(); ++f) {
            const HandFile& file = directory.files[f];
            const auto length = file.claimedLength.value_or(static_cast<std::uint32_t>(file.bytes.size()));
            records.push_back({file.name + ";1", fileSector_[d][f], length, false});
        }
        // Starts at 1 so that the root never lists itself. Another directory whose parent number
        // is its own is listed in itself, and an out-of-range parent number puts it in the root.
        for (size_t c = 1; c < dirs().size(); ++c)
            if (indexOf(dirs()[c].parent) == d)
                records.push_back({dirs()[c].name, recordedExtent(c), lengthOf(c), true});
        std::sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.name < b.name; });
        // The two special entries go in after sorting, so they come first. The first gives the
        // directory's true sector, while the second follows the parent's borrowed extent, if it
        // has one.
        records.insert(records.begin(), {{std::string(1, '\0'), sectorOf(d), lengthOf(d), true},
                                         {std::string(1, '\1'), recordedExtent(parent), lengthOf(parent), true}});
        return packedRecords(records);
    }

    std::string pathTable(bool bigEndian) const
    {
        std::string table;
        for (size_t d = 0; d < dirs().size(); ++d) {
            // The root is named by a single zero byte and is its own parent. Other parent numbers
            // are written as given, even out of range.
            const std::string name = d == 0 ? std::string(1, '\0') : dirs()[d].name;
            table += pathTableRecord(name, recordedExtent(d), d == 0 ? 1 : dirs()[d].parent, bigEndian);
        }
        return table;
    }

    // next_ moves only for automatic places, so a volume with content at given sectors beyond it
    // needs imageSectors, or the image is cut before that content.
    std::uint64_t volumeSectors() const { return volume_.imageSectors != 0 ? volume_.imageSectors : next_; }

    std::string primaryDescriptor() const
    {
        std::string pvd = descriptor(1);
        put(pvd, 8, padded("PLAYSTATION", 32));
        put(pvd, 40, padded("BARROWQUINT", 32));
        put(pvd, 80, both32(volume_.claimedVolumeSectors.value_or(static_cast<std::uint32_t>(volumeSectors()))));
        put(pvd, 120, both16(1));
        put(pvd, 124, both16(1));
        put(pvd, 128, both16(static_cast<std::uint16_t>(kSector)));
        put(pvd, 132, both32(volume_.claimedPathTableSize.value_or(static_cast<std::uint32_t>(pathTableBytes_))));
        put(pvd, 140, le32(kPathTableSector));
        put(pvd, 148, be32(kPathTableSector + static_cast<std::uint32_t>(sectorsFor(pathTableBytes_))));
        // The claimed length goes only into this copy of the root's record; the root's own first
        // entry keeps the true length. The 34 bytes fill 156 to 189, so the identifiers start at
        // 190.
        const Record root{std::string(1, '\0'), sectorOf(0), volume_.claimedRootLength.value_or(lengthOf(0)), true};
        put(pvd, 156, directoryRecord(root));
        put(pvd, 190, std::string(623, ' '));  // set, publisher, preparer, application and file identifiers
        // Four dates of 17 bytes each: 16 zero digits and a zero byte for the time zone mean that
        // no date is given.
        for (size_t at : {813, 830, 847, 864}) put(pvd, at, std::string(16, '0'));
        pvd[881] = 1;
        return pvd;
    }

    // Declared first, as the vectors' initialisers read it through dirs(). Being a reference, it
    // needs the HandVolume to outlive this object.
    const HandVolume& volume_;
    size_t pathTableBytes_ = 0;
    std::uint32_t next_ = 0;
    std::vector<std::uint32_t> directoryLength_;
    std::vector<std::uint32_t> directorySector_;
    std::vector<std::vector<std::uint32_t>> fileSector_;
};

void writeAt(int fd, std::uint64_t offset, std::string_view bytes)
{
    if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) < 0 || !writeAll(fd, bytes.data(), bytes.size()))
        throw std::runtime_error("cannot write an image run");
}

HandFile fileOf(std::string name, std::string bytes, std::uint32_t sector = 0)
{
    HandFile file;
    file.name = std::move(name);
    file.bytes = std::move(bytes);
    file.sector = sector;
    return file;
}

HandDirectory directoryOf(std::string name, std::uint16_t parent, std::uint32_t sector = 0)
{
    HandDirectory directory;
    directory.name = std::move(name);
    directory.parent = parent;
    directory.sector = sector;
    return directory;
}

// Enough to push SYSTEM.CNF's record into the root's second sector. The two special entries take
// 68 bytes and each filler 46, so 43 fillers reach 2046 and the other 5 move on; GAME follows at
// byte 230 and SYSTEM.CNF at 268.
constexpr size_t kFillers = 48;
constexpr std::uint32_t k100MB = 100'000'000;

}  // namespace

std::uint64_t storedLength(std::uint64_t userBytes, SectorLayout layout)
{
    const std::uint64_t rest = userBytes % kSector;
    // 3000 bytes in RawMode1 are one stored sector of 2352, then 16 + 952, so 3320. A cut on a
    // sector boundary adds no prefix of a next sector.
    return userBytes / kSector * storedSectorSize(layout) + (rest != 0 ? userDataPrefix(layout) + rest : 0);
}

void writeSparseImage(const std::filesystem::path& file, const SparseImage& image, SectorLayout layout)
{
    UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd) throw std::runtime_error("cannot create " + file.string());
    // The run's sector also goes to wrapSectors, so that raw headers carry the right address.
    // Sectors between runs stay zero throughout, without sync or header.
    for (const auto& [sector, bytes] : image.runs)
        writeAt(fd.get(), sector * storedSectorSize(layout),
                wrapSectors(bytes, layout, static_cast<std::int64_t>(sector)));
    // Sized last: runs past a cut go, and the zeros up to the end stay a hole.
    if (::ftruncate(fd.get(), static_cast<off_t>(storedLength(image.size, layout))) != 0)
        throw std::runtime_error("cannot size " + file.string());
}

std::uint64_t allocatedBytes(const std::filesystem::path& file)
{
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) throw std::runtime_error("cannot stat " + file.string());
    return static_cast<std::uint64_t>(status.st_blocks) * 512;
}

LaidVolume layOut(const HandVolume& volume)
{
    return VolumeLayout(volume).laidOut();
}

std::string systemCnf(BootMachine machine, std::string_view bootName)
{
    if (machine == BootMachine::Ps)
        return "BOOT = cdrom:\\" + std::string(bootName) + "\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFFF0\r\n";
    return "BOOT2 = cdrom0:\\" + std::string(bootName) + "\r\nVER = 1.00\r\nVMODE = NTSC\r\n";
}

HandVolume smallPsVolume(const std::string& systemCnfText, const std::string& mainBytes)
{
    HandVolume volume;
    volume.directories = {directoryOf("", 1), directoryOf("GAME", 1), directoryOf("SUB", 2)};
    std::vector<HandFile>& root = volume.directories[0].files;
    for (size_t n = 0; n < kFillers; ++n) {
        const std::string number = std::to_string(100 + n).substr(1);
        root.push_back(fileOf("FILL" + number + ".DAT", "filler " + number));
    }
    // Must stay last: damagedPsDisc finds it with back().
    root.push_back(fileOf("SYSTEM.CNF", systemCnfText));
    volume.directories[1].files.push_back(fileOf("MAIN.EXE", mainBytes));
    volume.directories[2].files.push_back(fileOf("README.TXT", "read me\r\n"));
    return volume;
}

SparseImage damagedPsDisc(Damage damage, const std::string& systemCnfText, const std::string& mainBytes)
{
    HandVolume volume = smallPsVolume(systemCnfText, mainBytes);
    HandDirectory& root = volume.directories[0];
    HandDirectory& game = volume.directories[1];
    HandDirectory& sub = volume.directories[2];
    // Damage to records is set before layout, so the rendered volume contains it; the cuts wait
    // for the second switch because they need the sectors that layout assigns.
    switch (damage) {
        case Damage::SystemCnfClaims100MB:
            root.files.back().claimedLength = k100MB;
            break;
        case Damage::BootFileClaims100MB:
            game.files[0].claimedLength = k100MB;
            break;
        case Damage::GameIsTheRoot:
            game.extentOf = 1;
            break;
        case Damage::SubIsItsParent:
            sub.extentOf = 2;
            break;
        case Damage::ParentsLoop:
            game.parent = 3;
            break;
        case Damage::GameIsItsOwnParent:
            game.parent = 2;
            break;
        case Damage::HugeVolume:
            volume.claimedVolumeSectors = kClaimAll;
            break;
        case Damage::HugePathTable:
            volume.claimedPathTableSize = kClaimAll;
            break;
        case Damage::HugeRoot:
            volume.claimedRootLength = kClaimAll;
            break;
        case Damage::ZeroLength:
            return {};
        case Damage::Zeros: {
            SparseImage zeros;
            zeros.size = 1 << 20;
            return zeros;
        }
        default:
            break;
    }
    LaidVolume laid = layOut(volume);
    const std::uint64_t systemCnfAt = laid.sectors.at("SYSTEM.CNF") * kSector;
    switch (damage) {
        case Damage::CutInRootDirectory:
            // With the root at sector 20 this is 21 * 2048 + 100 = 43108 bytes. Byte 100 of the
            // second sector falls in a filler's record, ahead of GAME at 230 and SYSTEM.CNF at
            // 268.
            laid.image.size = (laid.sectors.at("") + 1) * kSector + 100;
            break;
        case Damage::CutBeforeSystemCnf:
            laid.image.size = systemCnfAt;
            break;
        case Damage::CutInsideSystemCnf:
            laid.image.size = systemCnfAt + 20;
            break;
        case Damage::CutBeforeBootFile:
            laid.image.size = laid.sectors.at("GAME\\MAIN.EXE") * kSector;
            break;
        default:
            break;
    }
    return laid.image;
}

LaidVolume farPs2Disc(const std::string& systemCnfText, const std::string& mainElf)
{
    // 2^21 sectors of 2048 bytes are exactly 2^32 bytes, so an offset cut to 32 bits loses this
    // part: SYSTEM.CNF at sector 2^21 + 6000 wraps to sector 6000, where the decoy's lies.
    constexpr std::uint32_t kFourGib = 1u << 21;  // in sectors
    constexpr std::uint64_t kImageSectors = (4608ull << 20) / kSector;
    const auto volumeAt = [](std::uint32_t base, const std::string& cnf, const std::string& elf) {
        HandVolume volume;
        volume.directories = {directoryOf("", 1), directoryOf("GAME", 1, base)};
        volume.directories[0].files.push_back(fileOf("SYSTEM.CNF", cnf, base + 1000));
        volume.directories[1].files.push_back(fileOf("MAIN.ELF", elf, base + 2000));
        volume.imageSectors = kImageSectors;
        return volume;
    };
    std::string otherElf = mainElf;
    for (char& c : otherElf) c = static_cast<char>(~c);
    constexpr std::uint32_t kBase = 5000;
    LaidVolume far = layOut(volumeAt(kFourGib + kBase, systemCnfText, mainElf));
    const LaidVolume decoy = layOut(volumeAt(kBase, systemCnf(BootMachine::Ps2, "SLUS_999.99;1"), otherElf));
    // Only the decoy's sectors where the far ones wrap to; its descriptors and root are the far
    // volume's own.
    for (const auto& run : decoy.image.runs)
        if (run.first >= kBase) far.image.runs.push_back(run);
    return far;
}

}  // namespace bq::test
