#include "disc/nero_image.h"

#include "disc/byte_cursor.h"
#include "disc/cd_sector.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

namespace bq {
namespace {

// Nero 5.5 and later end the image with "NER5" and a 64-bit offset; older images end with a
// 32-bit offset (after "NERO"). Either points at the first chunk.
constexpr std::string_view kFooter64 = "NER5";
constexpr std::uint64_t kFooter64Size = 12;
constexpr std::string_view kFooter32 = "NERO";
constexpr std::uint64_t kFooter32Size = 4;  // the offset; "NERO" before it is not required
constexpr std::uint64_t kChunkIdSize = 4;

// Disc-at-once images describe their tracks by a cue chunk (32-bit "CUES" with MSF addresses,
// 64-bit "CUEX" with LBAs), then a chunk of stored offsets ("DAOI", 64-bit "DAOX");
// track-at-once images list the tracks in "ETNF" (64-bit "ETN2").
constexpr std::uint64_t kCueEntrySize = 8;
constexpr std::uint64_t kCueSkippedEntries = 2;  // the lead-in and the first track's index 0
constexpr std::uint64_t kDaoHeaderSize = 22;     // both sizes, catalogue number, TOC type, first and last track
constexpr std::uint64_t kDaoSkippedAfterSize = 18;
constexpr std::uint64_t kDaoEntrySkipped = 12;  // ISRC
constexpr std::uint64_t kDaoiEntrySize = 30;
constexpr std::uint64_t kDaoxEntrySize = 42;
constexpr std::uint64_t kEtnfEntrySize = 20;
constexpr std::uint64_t kEtn2EntrySize = 32;
constexpr std::uint8_t kLeadOutTrack = 0xAA;

enum class Width { Bits32, Bits64 };

struct Parse {
    ByteCursor cursor;
    std::uint64_t chainEnd;  // where the footer starts
    TrackTable table;
    std::string failure;

    // False, with the reason.
    bool fail(std::string reason)
    {
        failure = std::move(reason);
        return false;
    }
};

// Offsets and lengths are 32 bits wide in the older chunks and 64 bits in the newer ones.
std::optional<std::uint64_t> offsetOf(ByteCursor& cursor, Width width)
{
    if (width == Width::Bits64) return cursor.u64be();
    const auto value = cursor.u32be();
    if (!value) return std::nullopt;
    return *value;
}

int fromBcd(std::uint8_t value)
{
    return (value >> 4) * 10 + (value & 0x0F);
}

std::optional<TrackKind> cueKind(std::uint8_t control, Width width)
{
    switch (control) {
        case 0x01:
            return TrackKind::Audio;
        case 0x41:
            return TrackKind::Mode1;
        case 0x61:
            return TrackKind::Mode2;
        default:
            break;
    }
    // Nero 5.5 also sets the copy and pre-emphasis bits on audio tracks; without the data bit a
    // track is audio whatever they say.
    if (width == Width::Bits64 && (control & 0x40) == 0) return TrackKind::Audio;
    return std::nullopt;
}

TrackEntry& newTrack(TrackTable& table)
{
    TrackEntry& entry = table.tracks.emplace_back();
    entry.number = static_cast<std::int32_t>(table.tracks.size() - 1);
    entry.fileName = table.controlPath;
    return entry;
}

struct CueEntry {
    std::uint8_t control;
    std::uint8_t track;
    std::uint8_t index;
    std::int64_t frame;  // absolute MSF position in frames
};

CueEntry decodeCue(const std::array<std::uint8_t, kCueEntrySize>& bytes, Width width)
{
    CueEntry entry{bytes[0], bytes[1], bytes[2], 0};
    if (width == Width::Bits32) {
        entry.frame =
            (std::int64_t{fromBcd(bytes[5])} * 60 + fromBcd(bytes[6])) * kCdSectorsPerSecond + fromBcd(bytes[7]);
    } else {
        const std::uint32_t lba = (std::uint32_t{bytes[4]} << 24) | (std::uint32_t{bytes[5]} << 16) |
                                  (std::uint32_t{bytes[6]} << 8) | bytes[7];
        entry.frame = std::int64_t{static_cast<std::int32_t>(lba)} + kCdMsfStartSectors;
    }
    return entry;
}

enum class CueStep { Next, EndsTable, Fails };

// One entry's effect on its track: an index 00 or the lead-out ends the track, any other index
// starts it.
CueStep applyCue(TrackEntry& target, const CueEntry& entry, Width width)
{
    if (entry.index == 0 || entry.track == kLeadOutTrack) {
        target.length = entry.frame - target.startLba - kCdMsfStartSectors;
        return CueStep::Next;
    }
    const auto kind = cueKind(entry.control, width);
    if (!kind) return CueStep::EndsTable;
    if (entry.frame < 0) return CueStep::Fails;  // before the start of the disc
    target.kind = *kind;
    target.sectorSize = kCdRawSectorBytes;
    target.startLba = entry.frame - kCdMsfStartSectors;
    target.dataOffset = static_cast<std::uint64_t>(entry.frame) * kCdRawSectorBytes;
    return CueStep::Next;
}

// The cue chunk, cursor past its identifier. Track e / 2 starts at entry e (its index 01) and
// ends at entry e + 1 (the next track's index 00, or the lead-out). A control byte of no known
// kind ends the table at the tracks before it, and the chain goes on right after that entry.
bool readCue(Parse& parse, Width width)
{
    ByteCursor& cursor = parse.cursor;
    const auto size = cursor.u32be();
    if (!size || *size < kCueSkippedEntries * kCueEntrySize || *size > cursor.remaining())
        return parse.fail("the cue chunk's size does not fit the image");
    const std::uint64_t tracks = *size / (2 * kCueEntrySize) - 1;
    if (tracks > kMaxTracks) return parse.fail("more than 99 tracks");
    for (std::uint64_t t = 0; t < tracks; ++t) newTrack(parse.table);
    cursor.skip(kCueSkippedEntries * kCueEntrySize);
    const std::uint64_t entries = *size / kCueEntrySize - kCueSkippedEntries;
    for (std::uint64_t e = 0; e < entries; ++e) {
        const auto bytes = cursor.bytes<kCueEntrySize>();
        if (!bytes) return parse.fail("the cue chunk runs past the image");
        const size_t t = e / 2;
        // Entries past the table (an odd size) describe no track of it.
        if (t >= parse.table.tracks.size()) continue;
        switch (applyCue(parse.table.tracks[t], decodeCue(*bytes, width), width)) {
            case CueStep::Next:
                break;
            case CueStep::EndsTable:
                parse.table.tracks.resize(t);
                return true;
            case CueStep::Fails:
                return parse.fail("track " + std::to_string(t + 1) + " starts before the start of the disc");
        }
    }
    return true;
}

// The disc-at-once chunk: entry i gives track i its stored sector size and the offset of its
// index 01.
bool readDao(Parse& parse, Width width)
{
    ByteCursor& cursor = parse.cursor;
    const auto outer = cursor.u32be();
    const auto inner = cursor.u32be();
    if (!outer || !inner || !cursor.skip(kDaoSkippedAfterSize))
        return parse.fail("the disc-at-once chunk runs past the image");
    const std::uint64_t entrySize = width == Width::Bits32 ? kDaoiEntrySize : kDaoxEntrySize;
    const std::uint64_t entries = *inner < kDaoHeaderSize ? 0 : (*inner - kDaoHeaderSize) / entrySize;
    if (entries > cursor.remaining() / entrySize) return parse.fail("the disc-at-once chunk runs past the image");
    for (std::uint64_t i = 0; i < entries; ++i) {
        cursor.skip(kDaoEntrySkipped);
        const auto sectorSize = cursor.u16be();
        const auto mode = cursor.u32be();
        const auto index0 = offsetOf(cursor, width);
        const auto index1 = offsetOf(cursor, width);
        const auto end = offsetOf(cursor, width);
        if (!sectorSize || !mode || !index0 || !index1 || !end)
            return parse.fail("the disc-at-once chunk runs past the image");
        if (i >= parse.table.tracks.size()) continue;
        parse.table.tracks[i].sectorSize = *sectorSize;
        parse.table.tracks[i].dataOffset = *index1;
    }
    return true;
}

void setTaoMode(TrackEntry& entry, std::uint32_t mode)
{
    switch (mode) {
        case 0:
            entry.kind = TrackKind::Mode1;
            entry.sectorSize = kCdUserDataBytes;
            return;
        case 1:
        case 2:
        case 3:
            entry.kind = TrackKind::Mode2;
            entry.sectorSize = kCdMode2SectorBytes;
            return;
        case 5:
            entry.kind = TrackKind::Mode1;
            entry.sectorSize = kCdRawSectorBytes;
            return;
        case 6:
            entry.kind = TrackKind::Mode2;
            entry.sectorSize = kCdRawSectorBytes;
            return;
        default:
            entry.kind = TrackKind::Audio;
            entry.sectorSize = kCdRawSectorBytes;
            return;
    }
}

// The track-at-once chunk: each entry adds a track after those already read.
bool readTao(Parse& parse, Width width)
{
    ByteCursor& cursor = parse.cursor;
    const auto size = cursor.u32be();
    if (!size || *size > cursor.remaining()) return parse.fail("the track-at-once chunk's size does not fit the image");
    const std::uint64_t entrySize = width == Width::Bits32 ? kEtnfEntrySize : kEtn2EntrySize;
    const std::uint64_t end = cursor.position() + *size;
    for (std::uint64_t i = 0; i < *size / entrySize; ++i) {
        if (parse.table.tracks.size() >= kMaxTracks) return parse.fail("more than 99 tracks");
        const auto offset = offsetOf(cursor, width);
        const auto bytes = offsetOf(cursor, width);
        const auto mode = cursor.u32be();
        const auto start = cursor.u32be();
        const std::uint64_t unused = width == Width::Bits32 ? 4 : 8;
        if (!offset || !bytes || !mode || !start || !cursor.skip(unused))
            return parse.fail("the track-at-once chunk runs past the image");
        TrackEntry& entry = newTrack(parse.table);
        setTaoMode(entry, *mode);
        entry.dataOffset = *offset;
        entry.startLba = static_cast<std::int32_t>(*start);
        entry.length = static_cast<std::int64_t>(*bytes / entry.sectorSize) - kCdMsfStartSectors;
    }
    return cursor.skip(end - cursor.position()) || parse.fail("the track-at-once chunk runs past the image");
}

// Chunks that carry nothing about where tracks lie: a size, then that many bytes.
bool isSkippedChunk(ByteCursor& cursor)
{
    return cursor.expect("SINF") || cursor.expect("CDTX") || cursor.expect("MTYP");
}

// The chunks after the cue and disc-at-once chunks, up to "END!" or the footer.
bool readRest(Parse& parse)
{
    ByteCursor& cursor = parse.cursor;
    // Every chunk moves the cursor forward by at least its identifier and size, so the loop
    // ends within the file.
    while (cursor.position() < parse.chainEnd && parse.chainEnd - cursor.position() >= kChunkIdSize) {
        if (cursor.expect("END!")) return true;
        if (isSkippedChunk(cursor)) {
            const auto size = cursor.u32be();
            if (!size || !cursor.skip(*size)) return parse.fail("a chunk runs past the image");
        } else if (cursor.expect("ETNF")) {
            if (!readTao(parse, Width::Bits32)) return false;
        } else if (cursor.expect("ETN2")) {
            if (!readTao(parse, Width::Bits64)) return false;
        } else {
            return parse.fail("an unknown Nero chunk at byte " + std::to_string(cursor.position()));
        }
    }
    return true;
}

// Where the first chunk starts, and where the footer that says so starts: the chain ends there.
struct Footer {
    std::uint64_t firstChunk = 0;
    std::uint64_t start = 0;
};

std::optional<Footer> readFooter(const ByteSource& source)
{
    const std::uint64_t size = source.size();
    if (size >= kFooter64Size) {
        ByteCursor footer(source, size - kFooter64Size);
        if (footer.expect(kFooter64)) {
            const auto offset = footer.u64be();
            if (!offset) return std::nullopt;
            return Footer{*offset, size - kFooter64Size};
        }
    }
    if (size < kFooter32Size) return std::nullopt;
    ByteCursor footer(source, size - kFooter32Size);
    const auto offset = footer.u32be();
    if (!offset) return std::nullopt;
    ByteCursor mark(source, size - kFooter32Size - std::min(size - kFooter32Size, kChunkIdSize));
    const bool marked = size >= kFooter32Size + kChunkIdSize && mark.expect(kFooter32);
    return Footer{*offset, size - kFooter32Size - (marked ? kChunkIdSize : 0)};
}

bool readChain(Parse& parse)
{
    ByteCursor& cursor = parse.cursor;
    // A track-at-once image has no cue chunk: its track list comes first.
    ByteCursor probe = cursor;
    if (probe.expect("ETNF") || probe.expect("ETN2")) return readRest(parse);
    const bool cues = cursor.expect("CUES");
    if (!cues && !cursor.expect("CUEX")) return parse.fail("no Nero cue or track chunk where its footer points");
    if (!readCue(parse, cues ? Width::Bits32 : Width::Bits64)) return false;
    if (cursor.expect("END!")) return true;
    const bool daoi = cursor.expect("DAOI");
    if (!daoi && !cursor.expect("DAOX")) return parse.fail("no disc-at-once chunk after the cue chunk");
    if (!readDao(parse, daoi ? Width::Bits32 : Width::Bits64)) return false;
    return readRest(parse);
}

}  // namespace

ParseResult<TrackTable> parseNero(const ByteSource& image, const std::string& imagePath)
{
    const auto footer = readFooter(image);
    if (!footer) return Refusal{"the image is too small to end with a Nero footer"};
    Parse parse{ByteCursor(image, footer->firstChunk), footer->start, {}, {}};
    parse.table.controlPath = imagePath;
    if (!readChain(parse)) return Refusal{parse.failure};
    return std::move(parse.table);
}

ParseResult<TrackTable> parseNeroFile(const std::string& imagePath)
{
    const auto source = FileByteSource::open(imagePath);
    if (!source) return Refusal{"the image cannot be opened"};
    return parseNero(*source, imagePath);
}

}  // namespace bq
