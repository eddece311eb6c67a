#include "disc/disc_image.h"

#include "disc/cd_sector.h"
#include "disc/disc_formats.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

namespace bq {
namespace {

constexpr std::int32_t kSectorsPerRead = 64;
// Where the volume descriptor's standard identifier may stand, and what each place says. Byte 15
// (the first raw sector's mode byte) overrides the mode of a raw 2352-byte image when it is 1 or 2.
struct IdentifierPlace {
    std::uint64_t position;
    PlainImageLayout layout;
    bool rawModeByte;
};
constexpr std::uint64_t placeOf(std::uint32_t sectorSize, std::uint32_t dataOffset)
{
    // The descriptor's type byte comes first, then the identifier.
    return kIsoDescriptorSector * sectorSize + dataOffset + 1;
}
constexpr std::array<IdentifierPlace, 5> kIdentifierPlaces{{
    {placeOf(kCdUserDataBytes, 0), {kCdUserDataBytes, 1}, false},
    {placeOf(kCdMode2SectorBytes, 0), {kCdMode2SectorBytes, 1}, false},
    {placeOf(kCdMode2SectorBytes, kCdSubheaderBytes), {kCdMode2SectorBytes, 2}, false},
    {placeOf(kCdRawSectorBytes, kCdSyncHeaderBytes), {kCdRawSectorBytes, 1}, true},
    {placeOf(kCdRawSectorBytes, kCdRawMode2DataOffset), {kCdRawSectorBytes, 2}, true},
}};
constexpr std::string_view kStandardIdentifier = "CD001";

bool identifierAt(const ByteSource& image, std::uint64_t position)
{
    std::array<std::uint8_t, kStandardIdentifier.size()> bytes{};
    return image.readExactly(position, bytes) &&
           std::memcmp(bytes.data(), kStandardIdentifier.data(), bytes.size()) == 0;
}

}  // namespace

std::optional<PlainImageLayout> detectPlainLayout(const ByteSource& image)
{
    for (const IdentifierPlace& place : kIdentifierPlaces) {
        if (!identifierAt(image, place.position)) continue;
        PlainImageLayout layout = place.layout;
        std::array<std::uint8_t, 1> mode{};
        if (place.rawModeByte && image.readExactly(kCdModeByte, mode) && (mode[0] == 1 || mode[0] == 2))
            layout.mode = mode[0];
        return layout;
    }
    return std::nullopt;
}

const TrackEntry* TrackTableReader::entry(std::int32_t track) const
{
    if (track < 0 || static_cast<size_t>(track) >= table_.tracks.size()) return nullptr;
    return &table_.tracks[static_cast<size_t>(track)];
}

std::int32_t TrackTableReader::trackCount() const
{
    return static_cast<std::int32_t>(table_.tracks.size());
}

std::uint64_t TrackTableReader::trackDataOffset(std::int32_t track) const
{
    const TrackEntry* e = entry(track);
    return e ? e->dataOffset : 0;
}

std::uint32_t TrackTableReader::trackSectorSize(std::int32_t track) const
{
    const TrackEntry* e = entry(track);
    return e ? e->sectorSize : 0;
}

TrackMode TrackTableReader::trackMode(std::int32_t track) const
{
    // A track outside the table answers as mode 1 does, as callers have always seen it.
    const TrackEntry* e = entry(track);
    return e ? trackModeOf(e->kind) : TrackMode::Mode1;
}

std::string TrackTableReader::trackFileName(std::int32_t track) const
{
    const TrackEntry* e = entry(track);
    return e ? e->fileName : std::string();
}

TrackMode PlainImageReader::trackMode(std::int32_t) const
{
    return layout_.mode == 1 ? TrackMode::Mode1 : TrackMode::Mode2;
}

std::string PlainImageReader::trackFileName(std::int32_t track) const
{
    return track <= 0 ? path_ : std::string();
}

DiscImage::DiscImage(const std::string& path)
{
    const DiscFormatRow* row = discFormatOf(path);
    if (row) {
        auto opened = row->open(path);
        if (opened) {
            adopt(std::move(*opened), row->format);
            return;
        }
        failure_ = opened.failure();
        if (!row->plainWhenRefused) return;
    }
    auto plain = openPlainImage(path);
    if (plain) {
        failure_.clear();
        adopt(std::move(*plain), DiscFormat::Plain);
    } else if (failure_.empty()) {
        // A format's own reason says more than that the file is no plain image either.
        failure_ = plain.failure();
    }
}

std::unique_ptr<DiscImage> DiscImage::fromMemory(std::string bytes)
{
    std::unique_ptr<DiscImage> image(new DiscImage());
    // The name is the key of the one source; no file of that name is ever opened.
    auto plain = openPlainImage(std::make_unique<MemoryByteSource>(std::move(bytes)), "memory:");
    if (plain) {
        image->adopt(std::move(*plain), DiscFormat::Plain);
    } else {
        image->failure_ = plain.failure();
    }
    return image;
}

DiscImage::~DiscImage() = default;

void DiscImage::adopt(OpenedDisc disc, DiscFormat format)
{
    reader_ = std::move(disc.reader);
    for (auto& [name, source] : disc.sources) sources_.emplace(std::move(name), std::move(source));
    fileSystemPlace_ = disc.fileSystemPlace;
    format_ = format;
}

const ByteSource* DiscImage::trackSource(std::int32_t track)
{
    return isOpen() ? sourceFor(reader_->dataFile(track)) : nullptr;
}

const ByteSource* DiscImage::sourceFor(const std::string& fileName)
{
    if (fileName.empty()) return nullptr;
    const auto found = sources_.find(fileName);
    if (found != sources_.end()) return found->second.get();
    auto source = FileByteSource::open(fileName);
    if (!source) return nullptr;
    return sources_.emplace(fileName, std::move(source)).first->second.get();
}

std::uint32_t DiscImage::userDataOffset(std::int32_t track, SectorView view) const
{
    if (!isOpen()) return 0;
    const TrackMode mode = reader_->trackMode(track);
    const std::uint32_t sectorSize = reader_->trackSectorSize(track);
    if (mode == TrackMode::Mode2) return sectorSize == kCdMode2SectorBytes ? kCdSubheaderBytes : kCdRawMode2DataOffset;
    if (view == SectorView::UserData && mode == TrackMode::Mode1 && sectorSize == kCdRawSectorBytes)
        return kCdSyncHeaderBytes;
    return 0;
}

std::uint64_t DiscImage::sectorCount(std::int32_t track)
{
    if (!isOpen()) return 0;
    const ByteSource* source = sourceFor(reader_->dataFile(track));
    const std::uint64_t base = reader_->trackDataOffset(track);
    const std::uint64_t stride = reader_->trackSectorSize(track);
    if (!source || stride == 0 || base >= source->size()) return 0;
    return (source->size() - base) / stride;
}

bool DiscImage::readSectors(std::int32_t track, std::span<std::uint8_t> buffer, std::int64_t lba, std::int32_t count,
                            SectorView view)
{
    if (count <= 0) return true;
    if (!isOpen() || lba < 0 || buffer.size() / kCdUserDataBytes < static_cast<size_t>(count)) return false;
    const ByteSource* source = sourceFor(reader_->dataFile(track));
    if (!source) return false;
    const std::uint64_t base = reader_->trackDataOffset(track);
    const std::uint64_t stride = reader_->trackSectorSize(track);
    const std::uint64_t skip = userDataOffset(track, view);
    // Positions stay far below what a 64-bit offset holds; anything larger lies beyond any file.
    constexpr std::uint64_t kLimit = std::numeric_limits<std::int64_t>::max() / 4;
    if (base > kLimit / 2 || skip > kLimit / 2) return false;
    const std::uint64_t last = static_cast<std::uint64_t>(lba) + static_cast<std::uint64_t>(count) - 1;
    if (stride != 0 && last > (kLimit / 2) / stride) return false;
    // Runs of stored sectors are read in one go and their user data picked out.
    std::vector<std::uint8_t> run;
    for (std::int32_t first = 0; first < count; first += kSectorsPerRead) {
        const std::int32_t sectors = std::min(kSectorsPerRead, count - first);
        const std::uint64_t start =
            (static_cast<std::uint64_t>(lba) + static_cast<std::uint64_t>(first)) * stride + skip + base;
        run.resize(static_cast<size_t>(sectors - 1) * stride + kCdUserDataBytes);
        const size_t got = source->readAt(start, run);
        // Short of the source's end, a short read is a failed one: never sectors half read.
        if (got < run.size() && start + got < source->size()) return false;
        for (std::int32_t i = 0; i < sectors; ++i) {
            const size_t at = static_cast<size_t>(i) * stride;
            if (at >= got) break;
            // A short read leaves the rest of that sector's bytes as the caller had them.
            const size_t bytes = std::min<size_t>(kCdUserDataBytes, got - at);
            std::memcpy(buffer.data() + static_cast<size_t>(first + i) * kCdUserDataBytes, run.data() + at, bytes);
        }
    }
    return true;
}

}  // namespace bq
