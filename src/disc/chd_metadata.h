#pragma once

// The metadata chain of a CHD and what a disc reader needs of it: the CD track list (CHT2, or
// the older CHTR) or the mark of a DVD.

#include "disc/byte_source.h"
#include "disc/cd_sector.h"
#include "disc/track_table.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bq {

struct ChdMetadata {
    std::uint32_t tag = 0;
    std::string data;
};

// Every entry from the offset on; none with the reason when an entry lies outside the file or
// the chain goes round.
std::optional<std::vector<ChdMetadata>> readChdMetadata(const ByteSource& file, std::uint64_t offset,
                                                        std::string& failure);

// One CD track as the CHD keeps it: frames of 2448 bytes (sector data first, subcode at 2352),
// each track padded to a multiple of four frames.
struct ChdTrack {
    TrackKind kind = TrackKind::None;
    std::uint32_t sectorBytes = 0;  // the sector as stored: 2048, 2324, 2336 or 2352
    std::uint64_t firstFrame = 0;   // the CHD frame of index 01
    std::uint64_t frames = 0;       // stored frames from index 01 on
};

inline constexpr std::uint32_t kChdFrameBytes = kCdRawSubchannelSectorBytes;  // a raw sector and its subchannel

// The CD tracks the metadata lists, in order; an empty list when it lists none, none when a track
// line is malformed, the tracks are not numbered 1, 2, ... or they do not fit logicalBytes.
std::optional<std::vector<ChdTrack>> chdCdTracks(const std::vector<ChdMetadata>& metadata, std::uint64_t logicalBytes);

bool hasChdDvdMark(const std::vector<ChdMetadata>& metadata);

}  // namespace bq
