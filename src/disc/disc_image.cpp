#include "disc/disc_image.h"

#include "disc/chd_image.h"
#include "disc/disc_formats.h"
#include "disc/gdi_list.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

namespace bq {
namespace {

constexpr std::uint32_t kUserDataSize = 2048;
constexpr std::uint32_t kRawSectorSize = 2352;
constexpr std::int32_t kSectorsPerRead = 64;
constexpr std::uint32_t kRawMode1Header = 16;  // sync and header before a raw mode-1 sector's data
// Where the volume descriptor's standard identifier may stand, and what each place says. Byte 15
// (the first raw sector's mode byte) overrides the mode of a raw 2352-byte image when it is 1 or 2.
struct IdentifierPlace {
    std::uint64_t position;
    PlainImageLayout layout;
    bool rawModeByte;
};
constexpr std::array<IdentifierPlace, 5> kIdentifierPlaces{{
    {16 * 2048 + 1, {2048, 1}, false},
    {16 * 2336 + 1, {2336, 1}, false},
    {16 * 2336 + 8 + 1, {2336, 2}, false},
    {16 * 2352 + 16 + 1, {2352, 1}, true},
    {16 * 2352 + 24 + 1, {2352, 2}, true},
}};
constexpr std::string_view kStandardIdentifier = "CD001";
constexpr std::uint64_t kRawModeByte = 15;

bool identifierAt(const ByteSource& image, std::uint64_t position)
{
    std::array<std::uint8_t, kStandardIdentifier.size()> bytes{};
    return image.readExactly(position, bytes) && std::memcmp(bytes.data(), kStandardIdentifier.data(), bytes.size()) == 0;
}

}  // namespace

std::optional<PlainImageLayout> detectPlainLayout(const ByteSource& image)
{
    for (const IdentifierPlace& place : kIdentifierPlaces) {
        if (!identifierAt(image, place.position)) continue;
        PlainImageLayout layout = place.layout;
        std::array<std::uint8_t, 1> mode{};
        if (place.rawModeByte && image.readExactly(kRawModeByte, mode) && (mode[0] == 1 || mode[0] == 2))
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
    if (hasChdExtension(path)) {
        openChd(path);
        return;
    }
    if (auto table = readTrackTable(path)) {
        format_ = table->format;
        if (format_ == DiscFormat::Gdi) {
            if (const auto track = highDensityDataTrack(*table))
                fileSystemPlace_ = {*track, table->tracks[static_cast<size_t>(*track)].startLba};
        }
        reader_ = std::make_unique<TrackTableReader>(std::move(*table));
        return;
    }
    auto source = FileByteSource::open(path);
    if (!source) return;
    if (const auto layout = detectPlainLayout(*source)) {
        reader_ = std::make_unique<PlainImageReader>(path, *layout);
        sources_.emplace(path, std::move(source));  // the one file it reads, open already
    }
}

std::unique_ptr<DiscImage> DiscImage::fromMemory(std::string bytes)
{
    std::unique_ptr<DiscImage> image(new DiscImage());
    auto source = std::make_unique<MemoryByteSource>(std::move(bytes));
    if (const auto layout = detectPlainLayout(*source)) {
        // The name is the key of the one source; no file of that name is ever opened.
        const std::string name = "memory:";
        image->reader_ = std::make_unique<PlainImageReader>(name, *layout);
        image->sources_.emplace(name, std::move(source));
    }
    return image;
}

DiscImage::~DiscImage() = default;

void DiscImage::openChd(const std::string& path)
{
    std::shared_ptr<const ChdFile> chd = ChdFile::open(path, failure_);
    if (!chd) return;
    auto reader = ChdImageReader::open(std::move(chd), path, failure_);
    if (!reader) return;
    // Each track is a source of its own, kept under the name the reader gives its data file.
    for (std::int32_t track = 0; track < reader->trackCount(); ++track)
        sources_.emplace(reader->dataFile(track), reader->makeTrackSource(track));
    format_ = DiscFormat::Chd;
    reader_ = std::move(reader);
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
    if (mode == TrackMode::Mode2) return sectorSize == 2336 ? 8 : 24;
    if (view == SectorView::UserData && mode == TrackMode::Mode1 && sectorSize == kRawSectorSize)
        return kRawMode1Header;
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
    if (!isOpen() || lba < 0 || buffer.size() / kUserDataSize < static_cast<size_t>(count)) return false;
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
        const std::uint64_t start = (static_cast<std::uint64_t>(lba) + static_cast<std::uint64_t>(first)) * stride + skip + base;
        run.resize(static_cast<size_t>(sectors - 1) * stride + kUserDataSize);
        const size_t got = source->readAt(start, run);
        // Short of the source's end, a short read is a failed one: never sectors half read.
        if (got < run.size() && start + got < source->size()) return false;
        for (std::int32_t i = 0; i < sectors; ++i) {
            const size_t at = static_cast<size_t>(i) * stride;
            if (at >= got) break;
            // A short read leaves the rest of that sector's bytes as the caller had them.
            const size_t bytes = std::min<size_t>(kUserDataSize, got - at);
            std::memcpy(buffer.data() + static_cast<size_t>(first + i) * kUserDataSize, run.data() + at, bytes);
        }
    }
    return true;
}

}  // namespace bq
