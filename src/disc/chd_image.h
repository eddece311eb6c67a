#pragma once

// A CHD disc image served as the other formats are: one ByteSource per track holding its
// sectors as stored (2352 bytes raw, 2048 for a DVD or a MODE1 track), so that sector reads,
// ISO9660 lookups and the readers need nothing of their own for it.

#include "disc/chd_file.h"
#include "disc/chd_metadata.h"
#include "disc/disc_image.h"

#include <memory>
#include <string>
#include <vector>

namespace bq {

// One stretch of the CHD's logical bytes read as sectors: the stored sector's first bytes of
// every stride. Audio samples, stored big-endian in a CHD, are handed over little-endian as a
// .bin holds them.
struct ChdTrackRegion {
    std::uint64_t firstByte = 0;
    std::uint64_t sectors = 0;
    std::uint32_t sectorBytes = 0;
    std::uint32_t strideBytes = 0;
    bool swapSamples = false;
};

class ChdTrackSource : public ByteSource {
public:
    ChdTrackSource(std::shared_ptr<const ChdFile> chd, ChdTrackRegion region) : chd_(std::move(chd)), region_(region) {}

    std::uint64_t size() const override { return region_.sectors * region_.sectorBytes; }
    // Stops short at the first sector that cannot be read, so a corrupt hunk shows as a short read.
    size_t readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override;

private:
    std::shared_ptr<const ChdFile> chd_;
    ChdTrackRegion region_;
};

// The tracks of an opened CHD: its CD tracks, a DVD's one track, or, for a CHD with neither,
// its bytes as a plain image when they hold an ISO9660 file system.
class ChdImageReader : public DiscImageReader {
public:
    // None with the reason when the CHD does not open or holds no disc this program reads.
    static std::unique_ptr<ChdImageReader> open(std::shared_ptr<const ChdFile> chd, std::string path,
                                                std::string& failure);

    std::int32_t trackCount() const override { return static_cast<std::int32_t>(tracks_.size()); }
    std::uint64_t trackDataOffset(std::int32_t) const override { return 0; }
    std::uint32_t trackSectorSize(std::int32_t track) const override;
    TrackMode trackMode(std::int32_t track) const override;
    std::string trackFileName(std::int32_t track) const override;
    // The name the track's source is kept under; no file of that name is ever opened.
    std::string dataFile(std::int32_t track) const override;

    // The track's sectors; DiscImage takes them over under dataFile's names.
    std::unique_ptr<ByteSource> makeTrackSource(std::int32_t track) const;

private:
    struct Track {
        TrackKind kind;
        ChdTrackRegion region;
    };

    ChdImageReader(std::shared_ptr<const ChdFile> chd, std::string path) : chd_(std::move(chd)), path_(std::move(path))
    {
    }
    const Track* track(std::int32_t index) const;

    std::shared_ptr<const ChdFile> chd_;
    std::string path_;
    std::vector<Track> tracks_;
};

}  // namespace bq
