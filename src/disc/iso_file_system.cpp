#include "disc/iso_file_system.h"

#include "disc/cd_sector.h"
#include "platform/crc32.h"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_set>

namespace bq {
namespace {

// Primary volume descriptor fields (little-endian halves of the both-endian numbers).
constexpr size_t kPathTableSizeAt = 132;
constexpr size_t kPathTableSectorAt = 140;
constexpr size_t kRootLengthAt = 166;

// Path table record: name length, extent, parent number, name.
constexpr size_t kPathRecordHeader = 8;
constexpr size_t kPathExtentAt = 2;
constexpr size_t kPathParentAt = 6;

// Directory record: length, extent, data length, flags, name length, name.
constexpr size_t kRecordExtentAt = 2;
constexpr size_t kRecordLengthAt = 10;
constexpr size_t kRecordFlagsAt = 25;
constexpr size_t kRecordNameLengthAt = 32;
constexpr size_t kRecordNameAt = 33;
constexpr std::uint8_t kDirectoryFlag = 0x02;
constexpr std::uint8_t kMultiExtentFlag = 0x80;

// Directory numbers are 16 bits, so no path table usefully holds more records than that, each
// at most 8 + 255 bytes (plus padding).
constexpr std::uint64_t kMaxDirectories = 65535;
constexpr std::uint64_t kMaxPathTableBytes = kMaxDirectories * (kPathRecordHeader + 256);
// A chain of nested directories makes path text grow with the square of the path table; no real
// disc's names come near this, a crafted one stops here.
constexpr std::uint64_t kMaxIndexText = 64ull << 20;
constexpr std::uint64_t kIndexTextPerImageByte = 64;
// What an entry costs besides its text, so that empty names are charged too.
constexpr size_t kEntryCost = 64;
// readSectors counts sectors in 32 bits.
constexpr std::uint64_t kSectorsPerRead = 1u << 20;

std::uint32_t littleEndian32(std::span<const std::uint8_t> bytes, size_t at)
{
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::uint16_t littleEndian16(std::span<const std::uint8_t> bytes, size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// Byte-wise: only A-Z change, so CP932 lead bytes pass untouched.
std::string lowerCased(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// The name bytes up to the first zero byte.
std::string_view nameUpToZero(std::span<const std::uint8_t> bytes)
{
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(end - bytes.begin())};
}

}  // namespace

IsoFileSystem::IsoFileSystem(const std::string& imagePath) : IsoFileSystem(std::make_unique<DiscImage>(imagePath)) {}

IsoFileSystem::IsoFileSystem(std::unique_ptr<DiscImage> image) : image_(std::move(image))
{
    opened_ = buildIndex();
    if (!opened_) {
        directories_.clear();
        files_.clear();
    }
}

bool IsoFileSystem::buildIndex()
{
    if (!image_ || !image_->isOpen()) return false;
    track_ = image_->fileSystemPlace().track;
    origin_ = static_cast<std::uint64_t>(std::max<std::int64_t>(0, image_->fileSystemPlace().firstSector));
    imageSectors_ = image_->sectorCount(track_);
    if (imageSectors_ <= kIsoDescriptorSector) return false;
    textBudget_ = std::min(kMaxIndexText, imageSectors_ * kCdUserDataBytes * kIndexTextPerImageByte);
    // Path table numbers start at 1, so a placeholder makes them index the list directly.
    directories_.push_back({"dummy", 0, 0, 0, 0});
    std::vector<std::uint8_t> descriptor;
    if (!readRun(kIsoDescriptorSector, 1, descriptor)) return false;
    const std::uint64_t pathTableSize = littleEndian32(descriptor, kPathTableSizeAt);
    const std::uint64_t pathTableSector = trackSector(littleEndian32(descriptor, kPathTableSectorAt));
    return readPathTable(pathTableSector, pathTableSize, littleEndian32(descriptor, kRootLengthAt)) &&
           walkDirectories();
}

bool IsoFileSystem::readPathTable(std::uint64_t sector, std::uint64_t size, std::uint64_t rootLength)
{
    // The path table must lie within the image from its sector on.
    if (size > kMaxPathTableBytes || sector >= imageSectors_ || size > (imageSectors_ - sector) * kCdUserDataBytes)
        return false;
    std::vector<std::uint8_t> table;
    if (!readRun(sector, size / kCdUserDataBytes + 1, table)) return false;
    for (std::uint64_t offset = 0; offset < size;) {
        const std::span<const std::uint8_t> rest = std::span<const std::uint8_t>(table).subspan(offset);
        if (rest.size() < kPathRecordHeader || rest.size() < kPathRecordHeader + rest[0]) return false;
        const size_t recordLength = kPathRecordHeader + rest[0] + rest[0] % 2;
        if (!addPathTableRecord(rest, recordLength, rootLength)) return false;
        offset += recordLength;
    }
    return true;
}

// The record's bytes run on past it; only its header and name are read.
bool IsoFileSystem::addPathTableRecord(std::span<const std::uint8_t> record, size_t recordLength,
                                       std::uint64_t rootLength)
{
    // Every directory takes at least one sector of the image.
    if (directories_.size() > std::min(kMaxDirectories, imageSectors_)) return false;
    IsoDirectoryEntry entry;
    const std::string name = lowerCased(nameUpToZero(record.subspan(kPathRecordHeader, record[0])));
    entry.pathRecordLength = static_cast<std::int32_t>(recordLength);
    entry.extent = littleEndian32(record, kPathExtentAt);
    entry.parent = littleEndian16(record, kPathParentAt);
    if (entry.parent >= 2) {
        // A parent must come before its children.
        if (entry.parent >= directories_.size()) return false;
        entry.path = directories_[entry.parent].path + name + '\\';
    } else if (directories_.size() > 1) {
        entry.path = name + '\\';
    } else {
        entry.path = name;
        entry.size = rootLength;
    }
    if (!chargeText(entry.path.size())) return false;
    directories_.push_back(std::move(entry));
    return true;
}

bool IsoFileSystem::walkDirectories()
{
    DirectoryByPath byPath;
    for (size_t d = 1; d < directories_.size(); ++d) byPath.emplace(directories_[d].path, d);
    // Each image sector belongs to one directory at most; the extra sector read per directory
    // comes on top.
    std::uint64_t sectorBudget = imageSectors_ + directories_.size();
    std::unordered_set<std::uint64_t> walkedExtents;
    std::vector<std::uint8_t> bytes;
    for (size_t d = 1; d < directories_.size(); ++d) {
        const IsoDirectoryEntry& directory = directories_[d];
        const std::uint64_t extent = trackSector(directory.extent);
        // Unlisted (size 0), outside the image, or already walked: no records to add.
        if (directory.size == 0 || extent >= imageSectors_) continue;
        if (!walkedExtents.insert(extent).second) continue;
        const std::uint64_t size = std::min(directory.size, (imageSectors_ - extent) * kCdUserDataBytes);
        const std::uint64_t sectors = size / kCdUserDataBytes + 1;
        if (sectors > sectorBudget) return false;
        sectorBudget -= sectors;
        if (!readRun(extent, sectors, bytes)) return false;
        if (!walkDirectory(d, bytes, size, byPath)) return false;
    }
    return true;
}

bool IsoFileSystem::walkDirectory(size_t directory, std::span<const std::uint8_t> bytes, std::uint64_t size,
                                  const DirectoryByPath& byPath)
{
    for (std::uint64_t offset = 0; offset < size;) {
        const std::uint8_t recordLength = bytes[offset];
        if (recordLength == 0) {
            // The rest of a block is padding; records go on in the next one.
            offset = (offset / kCdUserDataBytes + 1) * kCdUserDataBytes;
            continue;
        }
        const std::span<const std::uint8_t> rest = bytes.subspan(offset);
        if (rest.size() < kRecordNameAt || rest.size() < kRecordNameAt + rest[kRecordNameLengthAt]) return true;
        bool endsDirectory = false;
        if (!addDirectoryRecord(directory, rest, byPath, endsDirectory)) return false;
        if (endsDirectory) return true;
        offset += recordLength;
    }
    return true;
}

bool IsoFileSystem::addDirectoryRecord(size_t directory, std::span<const std::uint8_t> record,
                                       const DirectoryByPath& byPath, bool& endsDirectory)
{
    std::string_view name = nameUpToZero(record.subspan(kRecordNameAt, record[kRecordNameLengthAt]));
    name = name.substr(0, name.find(';'));
    if (!name.empty() && name[0] == '\1') name = {};
    const std::uint8_t flags = record[kRecordFlagsAt];
    const std::uint64_t dataLength = littleEndian32(record, kRecordLengthAt);
    if (flags & kDirectoryFlag) {
        if (name.empty()) return true;
        const auto found = byPath.find(lowerCased(directories_[directory].path + std::string(name) + '\\'));
        if (found != byPath.end()) directories_[found->second].size = dataLength;
        return true;
    }
    IsoFileEntry file;
    file.path = lowerCased(directories_[directory].path + std::string(name));
    if (!chargeText(file.path.size())) return false;
    file.extent = littleEndian32(record, kRecordExtentAt);
    file.dataLength = dataLength;
    file.flags = flags;
    file.multiExtent = (flags & kMultiExtentFlag) != 0;
    files_.push_back(std::move(file));
    // The first part of a multi-extent file ends its directory's walk.
    endsDirectory = files_.back().multiExtent;
    return true;
}

bool IsoFileSystem::chargeText(size_t bytes)
{
    const std::uint64_t cost = static_cast<std::uint64_t>(bytes) + kEntryCost;
    if (cost > textBudget_) return false;
    textBudget_ -= cost;
    return true;
}

// Sectors before the track's first are outside the image, as those past its end are.
std::uint64_t IsoFileSystem::trackSector(std::uint64_t recorded) const
{
    return recorded >= origin_ ? recorded - origin_ : std::numeric_limits<std::uint64_t>::max();
}

bool IsoFileSystem::readRun(std::uint64_t extent, std::uint64_t sectors, std::vector<std::uint8_t>& out)
{
    // Zeroed first: bytes past the end of the image stay zero rather than stale.
    out.assign(sectors * kCdUserDataBytes, 0);
    for (std::uint64_t done = 0; done < sectors;) {
        const std::uint64_t count = std::min(kSectorsPerRead, sectors - done);
        const std::span<std::uint8_t> part(out.data() + done * kCdUserDataBytes, count * kCdUserDataBytes);
        if (!image_->readSectors(track_, part, static_cast<std::int64_t>(extent + done),
                                 static_cast<std::int32_t>(count), SectorView::UserData))
            return false;
        done += count;
    }
    return true;
}

std::int32_t IsoFileSystem::loadFile(std::string_view path)
{
    if (!opened_) return -1;
    const std::string wanted = lowerCased(path);
    const auto file =
        std::find_if(files_.begin(), files_.end(), [&](const IsoFileEntry& f) { return f.path == wanted; });
    if (file == files_.end()) return -1;
    // A load holds no more than the image holds from the extent on.
    const std::uint64_t extent = trackSector(file->extent);
    const std::uint64_t available = extent < imageSectors_ ? imageSectors_ - extent : 0;
    if (file->dataLength > available * kCdUserDataBytes) return -1;
    if (loaded_.size() >= static_cast<size_t>(std::numeric_limits<std::int32_t>::max())) return -1;
    LoadedFile loaded;
    loaded.length = file->dataLength;
    if (!readRun(extent, file->dataLength / kCdUserDataBytes + 1, loaded.data)) return -1;
    loaded_.push_back(std::move(loaded));
    return static_cast<std::int32_t>(loaded_.size() - 1);
}

std::span<const std::uint8_t> IsoFileSystem::loadedData(std::int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= loaded_.size()) return {};
    return loaded_[static_cast<size_t>(index)].data;
}

std::uint64_t IsoFileSystem::loadedLength(std::int32_t index) const
{
    if (index < 0 || static_cast<size_t>(index) >= loaded_.size()) return 0;
    return loaded_[static_cast<size_t>(index)].length;
}

std::string IsoFileSystem::fileCrc(std::string_view path)
{
    const std::int32_t index = loadFile(path);
    if (index < 0) return std::string(kMissingCrc);
    return crcText(loadedData(index).first(static_cast<size_t>(loadedLength(index))));
}

}  // namespace bq
