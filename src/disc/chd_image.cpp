/*
 * Presents a CHD's logical bytes as disc tracks. open() turns the CD tracks in the metadata into
 * regions, or takes the whole CHD as a single track, and makeTrackSource() wraps a region in a
 * ChdTrackSource that maps track offsets to CHD offsets on each read. Reader and sources share
 * ownership of the ChdFile, so a source may outlive its reader.
 */
#include "disc/chd_image.h"

#include "disc/cd_sector.h"

#include <algorithm>
#include <filesystem>
#include <utility>

namespace bq {

size_t ChdTrackSource::readAt(std::uint64_t offset, std::span<std::uint8_t> out) const
{
    if (offset >= size()) return 0;
    const size_t wanted = static_cast<size_t>(std::min<std::uint64_t>(out.size(), size() - offset));
    std::vector<std::uint8_t> sector(region_.sectorBytes);
    size_t done = 0;
    while (done < wanted) {
        const std::uint64_t at = offset + done;
        const std::uint64_t index = at / region_.sectorBytes;
        const size_t within = static_cast<size_t>(at % region_.sectorBytes);
        const size_t count = std::min<size_t>(region_.sectorBytes - within, wanted - done);
        // Skips what a stride holds beyond the sector. With 2352-byte sectors every 2448 bytes,
        // offset 5000 is byte 296 of sector 2, read at firstByte + 4896 + 296.
        const std::uint64_t start = region_.firstByte + index * region_.strideBytes;
        if (!region_.swapSamples) {
            if (!chd_->read(start + within, out.subspan(done, count))) break;
        } else {
            // Whole sectors are swapped, so that a read starting at an odd byte still pairs them.
            if (!chd_->read(start, sector)) break;
            for (size_t i = 0; i + 1 < sector.size(); i += 2) std::swap(sector[i], sector[i + 1]);
            std::copy_n(sector.begin() + static_cast<std::ptrdiff_t>(within), count,
                        out.begin() + static_cast<std::ptrdiff_t>(done));
        }
        done += count;
    }
    return done;
}

std::unique_ptr<ChdImageReader> ChdImageReader::open(std::shared_ptr<const ChdFile> chd, std::string path,
                                                     std::string& failure)
{
    // The private constructor is out of make_unique's reach. chd is copied, not moved, because it
    // is still used below.
    std::unique_ptr<ChdImageReader> reader(new ChdImageReader(chd, std::move(path)));
    const ChdHeader& header = chd->header();
    const auto cdTracks = chdCdTracks(chd->metadata(), header.logicalBytes);
    if (!cdTracks) {
        failure = "CHD track list malformed";
        return nullptr;
    }
    if (!cdTracks->empty()) {
        // Regions step by whole frames, so a frame must be the CHD's unit and may not cross a
        // hunk's edge.
        if (header.unitBytes != kChdFrameBytes || header.hunkBytes % kChdFrameBytes != 0) {
            failure = "CHD of CD tracks without 2448-byte frames";
            return nullptr;
        }
        for (const ChdTrack& track : *cdTracks) {
            // firstFrame already lies past any stored pregap; frame 152 starts at byte 152 * 2448
            // = 372096.
            const ChdTrackRegion region{track.firstFrame * kChdFrameBytes, track.frames, track.sectorBytes,
                                        kChdFrameBytes, track.kind == TrackKind::Audio};
            reader->tracks_.push_back({track.kind, region});
        }
        return reader;
    }
    // A DVD, or bytes with no description: sectors of user data alone, one after another.
    const ChdTrackRegion whole{0, header.logicalBytes / kCdUserDataBytes, kCdUserDataBytes, kCdUserDataBytes, false};
    reader->tracks_.push_back({TrackKind::Mode1, whole});
    if (hasChdDvdMark(chd->metadata())) return reader;
    // Without the DVD mark the content has to show what it is: no layout, or any but the default
    // one, is refused.
    const auto layout = detectPlainLayout(ChdTrackSource(chd, whole));
    if (!layout || *layout != PlainImageLayout{}) {
        failure = "CHD holds neither CD tracks, a DVD nor an ISO9660 image";
        return nullptr;
    }
    return reader;
}

const ChdImageReader::Track* ChdImageReader::track(std::int32_t index) const
{
    // The bounds check shared by the queries below. The pointer leads into tracks_, which does not
    // change once open() has returned.
    if (index < 0 || static_cast<size_t>(index) >= tracks_.size()) return nullptr;
    return &tracks_[static_cast<size_t>(index)];
}

std::uint32_t ChdImageReader::trackSectorSize(std::int32_t index) const
{
    const Track* t = track(index);
    return t ? t->region.sectorBytes : 0;
}

TrackMode ChdImageReader::trackMode(std::int32_t index) const
{
    const Track* t = track(index);
    return t ? trackModeOf(t->kind) : TrackMode::Mode1;
}

std::string ChdImageReader::trackFileName(std::int32_t index) const
{
    return track(index) ? path_ : std::string();
}

std::string ChdImageReader::dataFile(std::int32_t index) const
{
    // All tracks share one path, so the index keeps their names apart: index 1 of game.chd becomes
    // game.chd#track1.
    return track(index) ? path_ + "#track" + std::to_string(index) : std::string();
}

std::unique_ptr<ByteSource> ChdImageReader::makeTrackSource(std::int32_t index) const
{
    const Track* t = track(index);
    return t ? std::make_unique<ChdTrackSource>(chd_, t->region) : nullptr;
}

}  // namespace bq
