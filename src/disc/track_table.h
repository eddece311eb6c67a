#pragma once

// What the format parsers make of a disc image: its tracks, where each one's sectors lie and
// how they are stored. 64-bit offsets throughout, so images beyond 4 GiB read as any other.

#include <cstdint>
#include <string>
#include <vector>

namespace bq {

enum class TrackKind : std::int32_t {
    None = 0,   // the parser recorded no kind
    Audio = 1,  // CD+G included
    Mode1 = 2,
    Mode2 = 4,  // XA and CD-i
};

// What a track is read as: a mode-2 track skips the bytes before its user data, every other
// track is read from the first byte of each stored sector.
enum class TrackMode : std::int32_t {
    Mode1 = 0,
    Mode2 = 1,
    Audio = 2,
    Other = 3,
};

TrackMode trackModeOf(TrackKind kind);

struct TrackEntry {
    std::int32_t number = 0;  // zero-based index in its table
    std::string fileName;     // path of the file holding the track's sectors
    TrackKind kind = TrackKind::None;
    std::uint32_t sectorSize = 0;  // bytes per stored sector: 2048, 2336, 2352 or 2448
    std::uint64_t dataOffset = 0;  // byte offset in fileName of the track's first sector (index 01)
    std::int64_t startLba = 0;     // absolute sector address of index 01
    std::int64_t length = 0;       // length in sectors
};

// A disc holds at most 99 tracks; a parser that meets a 100th fails.
inline constexpr size_t kMaxTracks = 99;

// How an image is stored: by the file's own extension, or plain when no format claims it.
enum class DiscFormat { Plain, CueSheet, CloneCd, DiscJuggler, Nero, Gdi, Chd, Cso, Zso };

struct TrackTable {
    DiscFormat format = DiscFormat::Plain;  // which parser filled the table
    std::string controlPath;                // the cue sheet or control file, or the image itself
    std::vector<TrackEntry> tracks;
};

}  // namespace bq
