#include "disc/disc_juggler.h"

#include "disc/byte_cursor.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

namespace bq {
namespace {

// The last 4 bytes of the image say where the description starts: as a position, or as a
// distance back from the end of the file.
constexpr std::uint64_t kLocatorSize = 4;
// Raw sectors: every start and every gap between sessions is counted in these.
constexpr std::int64_t kRawSectorSize = 2352;
// Absolute addresses count the 150 sectors before the first track's index 01.
constexpr std::int64_t kLeadInSectors = 150;
// Session counts from 1 to 99 are plausible; anything else is not a description.
constexpr std::int64_t kMaxSessions = 99;

constexpr std::array<std::uint8_t, 20> kMark20 = {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
                                                  0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr std::array<std::uint8_t, 20> kMark20Layout7 = {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF,
                                                         0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr std::array<std::uint8_t, 8> kMark8Layout8 = {0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};

// The sector-size code of a track header means a different size in each map; 0 is refused.
enum class CodeMap { A, B, C };

std::uint32_t sectorSizeOf(CodeMap map, std::uint32_t code)
{
    static constexpr std::array<std::uint32_t, 6> kMapA = {2048, 2336, 0, 2352, 0, 2448};
    static constexpr std::array<std::uint32_t, 6> kMapB = {2048, 2336, 2352, 0, 2448, 0};
    static constexpr std::array<std::uint32_t, 6> kMapC = {2048, 2336, 2352, 2448, 2448, 2448};
    const auto& table = map == CodeMap::A ? kMapA : map == CodeMap::B ? kMapB : kMapC;
    if (code < table.size()) return table[code];
    return map == CodeMap::C ? 2448 : 0;
}

// Where one layout keeps its fields. Positions within a track header count from its start;
// those after the name include the name's length N.
struct Layout {
    bool fromEnd;
    std::uint64_t sessionPrologue;
    std::uint64_t markAt;
    std::span<const std::uint8_t> mark;
    std::uint64_t nameLengthAt;
    std::uint64_t pregapAt;
    std::uint64_t lengthAt;
    std::uint64_t modeAt;
    std::uint64_t startAt;
    std::uint64_t totalAt;
    std::uint64_t codeAt;
    std::uint64_t checkAt;
    std::uint64_t headerSize;
    std::uint64_t sessionTrailer;
    CodeMap map;
};

constexpr std::array<Layout, kDiscJugglerLayoutCount> kLayouts = {{
    {false, 4, 8, kMark20, 32, 58, 62, 72, 88, 92, 112, 121, 236, 9, CodeMap::B},
    {true, 4, 0, kMark20, 24, 50, 54, 64, 80, 84, 104, 113, 228, 9, CodeMap::B},
    {true, 4, 0, kMark20, 24, 58, 62, 72, 88, 92, 112, 121, 236, 9, CodeMap::B},
    {false, 4, 0, kMark20, 24, 50, 54, 64, 80, 84, 104, 113, 150, 7, CodeMap::B},
    {false, 4, 0, kMark20, 24, 50, 54, 64, 80, 84, 104, 113, 141, 8, CodeMap::B},
    {false, 4, 0, kMark20, 24, 47, 51, 59, 75, 79, 100, 108, 132, 12, CodeMap::B},
    {false, 2, 0, kMark20Layout7, 24, 43, 47, 59, 75, 79, 100, 108, 130, 14, CodeMap::C},
    {false, 0, 0, kMark8Layout8, 12, 31, 35, 47, 63, 67, 92, 100, 120, 12, CodeMap::A},
}};

// The fixed fields of one track header, as stored.
struct TrackHeader {
    std::int32_t pregap = 0;
    std::int32_t length = 0;
    std::uint32_t mode = 0;
    std::int32_t start = 0;
    std::int32_t total = 0;
    std::uint32_t code = 0;
    std::int32_t check = 0;
    std::uint64_t size = 0;  // bytes to the next header
};

std::optional<std::uint32_t> u32At(const ByteSource& source, std::uint64_t at)
{
    ByteCursor cursor(source, at);
    return cursor.u32le();
}

bool markMatches(const ByteSource& source, std::uint64_t at, std::span<const std::uint8_t> mark)
{
    std::array<std::uint8_t, 20> stored{};
    const std::span<std::uint8_t> out(stored.data(), mark.size());
    return source.readExactly(at, out) && std::equal(mark.begin(), mark.end(), out.begin());
}

std::optional<TrackHeader> readHeader(const ByteSource& source, std::uint64_t at, const Layout& layout)
{
    if (!markMatches(source, at + layout.markAt, layout.mark)) return std::nullopt;
    ByteCursor nameLength(source, at + layout.nameLengthAt);
    const auto n = nameLength.u8();
    if (!n) return std::nullopt;
    const std::uint64_t base = at + *n;
    const auto pregap = u32At(source, base + layout.pregapAt);
    const auto length = u32At(source, base + layout.lengthAt);
    const auto mode = u32At(source, base + layout.modeAt);
    const auto start = u32At(source, base + layout.startAt);
    const auto total = u32At(source, base + layout.totalAt);
    const auto code = u32At(source, base + layout.codeAt);
    const auto check = u32At(source, base + layout.checkAt);
    if (!pregap || !length || !mode || !start || !total || !code || !check) return std::nullopt;
    return TrackHeader{static_cast<std::int32_t>(*pregap), static_cast<std::int32_t>(*length), *mode,
                       static_cast<std::int32_t>(*start), static_cast<std::int32_t>(*total), *code,
                       static_cast<std::int32_t>(*check), layout.headerSize + *n};
}

std::optional<TrackKind> kindOf(std::uint32_t mode)
{
    switch (mode) {
        case 0:
            return TrackKind::Audio;
        case 1:
            return TrackKind::Mode1;
        case 2:
            return TrackKind::Mode2;
        default:
            return std::nullopt;
    }
}

// Running state over the tracks: every track is stored at its own sector size, so the bytes a
// track saves against raw sectors (and the gaps between sessions, which are not stored) shift
// every later track towards the start of the file.
struct Placement {
    std::int64_t shrink = 0;
    std::int64_t previousSessionEnd = 0;
};

// Adds the track the header describes; false when the header is not one this layout accepts.
bool addTrack(TrackTable& table, const TrackHeader& header, const Layout& layout, bool firstOfSession,
              Placement& placement)
{
    if (table.tracks.size() >= kMaxTracks) return false;
    const auto kind = kindOf(header.mode);
    const std::uint32_t sectorSize = sectorSizeOf(layout.map, header.code);
    if (!kind || sectorSize == 0) return false;
    if (firstOfSession) placement.shrink += (std::int64_t{header.start} - placement.previousSessionEnd) * kRawSectorSize;
    const std::int64_t offset =
        std::int64_t{sectorSize} * header.pregap + std::int64_t{header.start} * kRawSectorSize - placement.shrink;
    placement.shrink += (kRawSectorSize - sectorSize) * std::int64_t{header.total};
    if (header.total != header.check || header.total == 0 || offset < 0) return false;

    TrackEntry& entry = table.tracks.emplace_back();
    entry.number = static_cast<std::int32_t>(table.tracks.size() - 1);
    entry.fileName = table.controlPath;
    entry.kind = *kind;
    entry.sectorSize = sectorSize;
    entry.dataOffset = static_cast<std::uint64_t>(offset);
    entry.startLba = std::int64_t{header.pregap} + header.start - kLeadInSectors;
    entry.length = header.length;
    return true;
}

std::optional<std::uint64_t> descriptionStart(const ByteSource& source, const Layout& layout)
{
    if (source.size() < kLocatorSize) return std::nullopt;
    const auto locator = u32At(source, source.size() - kLocatorSize);
    if (!locator) return std::nullopt;
    if (!layout.fromEnd) return *locator;
    if (*locator > source.size()) return std::nullopt;
    return source.size() - *locator;
}

// Reads one session's tracks from the cursor on; false when the layout does not fit them.
bool readSession(const ByteSource& source, ByteCursor& cursor, const Layout& layout, TrackTable& table,
                 Placement& placement)
{
    const auto count = cursor.u16le();
    if (!count) return false;
    // Skipped bytes are never read: only the fields after them must lie in the file.
    cursor.advance(layout.sessionPrologue);
    const auto tracks = static_cast<std::int16_t>(*count);
    std::int64_t lastEnd = placement.previousSessionEnd;
    // A table more than kMaxTracks long fails, and a header past the end of the file cannot be
    // read, so the loop ends within what the file holds.
    for (std::int16_t j = 0; j < tracks; ++j) {
        const auto header = readHeader(source, cursor.position(), layout);
        if (!header || !addTrack(table, *header, layout, j == 0, placement)) return false;
        lastEnd = std::int64_t{header->total} + header->start;
        cursor.advance(header->size);
    }
    placement.previousSessionEnd = lastEnd;
    cursor.advance(layout.sessionTrailer);
    return true;
}

}  // namespace

std::optional<TrackTable> parseDiscJugglerLayout(const ByteSource& image, const std::string& imagePath, int layoutNumber)
{
    if (layoutNumber < 1 || layoutNumber > kDiscJugglerLayoutCount) return std::nullopt;
    const Layout& layout = kLayouts[static_cast<size_t>(layoutNumber - 1)];
    const auto start = descriptionStart(image, layout);
    if (!start) return std::nullopt;
    ByteCursor cursor(image, *start);
    const auto sessionsRaw = cursor.u16le();
    if (!sessionsRaw) return std::nullopt;
    const auto sessions = static_cast<std::int16_t>(*sessionsRaw);
    if (sessions == 0 || sessions > kMaxSessions) return std::nullopt;

    TrackTable table;
    table.controlPath = imagePath;
    Placement placement;
    // A negative count reads no session: the description is taken as one of an empty disc.
    for (std::int16_t s = 0; s < sessions; ++s) {
        if (!readSession(image, cursor, layout, table, placement)) return std::nullopt;
    }
    return table;
}

std::optional<TrackTable> parseDiscJuggler(const ByteSource& image, const std::string& imagePath)
{
    // A negative session count anywhere an earlier layout looks would read any image as an empty
    // disc; an empty reading is kept only when no later layout finds tracks.
    std::optional<TrackTable> empty;
    for (int layout = 1; layout <= kDiscJugglerLayoutCount; ++layout) {
        auto table = parseDiscJugglerLayout(image, imagePath, layout);
        if (table && !table->tracks.empty()) return table;
        if (table && !empty) empty = std::move(table);
    }
    return empty;
}

std::optional<TrackTable> parseDiscJugglerFile(const std::string& imagePath)
{
    const auto source = FileByteSource::open(imagePath);
    if (!source) return std::nullopt;
    return parseDiscJuggler(*source, imagePath);
}

}  // namespace bq
