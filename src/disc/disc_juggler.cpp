#include "disc/disc_juggler.h"

#include "disc/byte_cursor.h"
#include "disc/cd_sector.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <variant>

namespace bq {
namespace {

// The last 4 bytes of the image say where the description starts: as a position, or as a
// distance back from the end of the file.
constexpr std::uint64_t kLocatorSize = 4;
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
    constexpr std::uint32_t kUser = kCdUserDataBytes;
    constexpr std::uint32_t kMode2 = kCdMode2SectorBytes;
    constexpr std::uint32_t kRaw = kCdRawSectorBytes;
    constexpr std::uint32_t kSub = kCdRawSubchannelSectorBytes;
    static constexpr std::array<std::uint32_t, 6> kMapA = {kUser, kMode2, 0, kRaw, 0, kSub};
    static constexpr std::array<std::uint32_t, 6> kMapB = {kUser, kMode2, kRaw, 0, kSub, 0};
    static constexpr std::array<std::uint32_t, 6> kMapC = {kUser, kMode2, kRaw, kSub, kSub, kSub};
    const auto& table = map == CodeMap::A ? kMapA : map == CodeMap::B ? kMapB : kMapC;
    if (code < table.size()) return table[code];
    return map == CodeMap::C ? kSub : 0;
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
    return TrackHeader{static_cast<std::int32_t>(*pregap),
                       static_cast<std::int32_t>(*length),
                       *mode,
                       static_cast<std::int32_t>(*start),
                       static_cast<std::int32_t>(*total),
                       *code,
                       static_cast<std::int32_t>(*check),
                       layout.headerSize + *n};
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

// Why a layout does not read an image. Only a refusal that comes from a track header the layout
// found (its mark in place) says anything about the image; the others say it is another layout.
struct LayoutFailure {
    std::string reason;
    bool fromTrackHeader = false;
};

// Adds the track the header describes; the reason when the header is not one this layout accepts.
std::optional<std::string> addTrack(TrackTable& table, const TrackHeader& header, const Layout& layout,
                                    bool firstOfSession, Placement& placement)
{
    const std::string track = "track " + std::to_string(table.tracks.size() + 1) + ": ";
    if (table.tracks.size() >= kMaxTracks) return "more than 99 tracks";
    const auto kind = kindOf(header.mode);
    if (!kind) return track + "unknown track mode " + std::to_string(header.mode);
    const std::uint32_t sectorSize = sectorSizeOf(layout.map, header.code);
    if (sectorSize == 0) return track + "unknown sector size code " + std::to_string(header.code);
    const std::int64_t raw = kCdRawSectorBytes;
    if (firstOfSession) placement.shrink += (std::int64_t{header.start} - placement.previousSessionEnd) * raw;
    const std::int64_t offset =
        std::int64_t{sectorSize} * header.pregap + std::int64_t{header.start} * raw - placement.shrink;
    placement.shrink += (raw - sectorSize) * std::int64_t{header.total};
    if (header.total != header.check || header.total == 0) return track + "its sector counts disagree";
    if (offset < 0) return track + "it starts before the image's first byte";

    TrackEntry& entry = table.tracks.emplace_back();
    entry.number = static_cast<std::int32_t>(table.tracks.size() - 1);
    entry.fileName = table.controlPath;
    entry.kind = *kind;
    entry.sectorSize = sectorSize;
    entry.dataOffset = static_cast<std::uint64_t>(offset);
    entry.startLba = std::int64_t{header.pregap} + header.start - kCdMsfStartSectors;
    entry.length = header.length;
    return std::nullopt;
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

// Reads one session's tracks from the cursor on; the reason when the layout does not fit them.
std::optional<LayoutFailure> readSession(const ByteSource& source, ByteCursor& cursor, const Layout& layout,
                                         TrackTable& table, Placement& placement)
{
    const auto count = cursor.u16le();
    if (!count) return LayoutFailure{"a session's track count lies past the image"};
    // Skipped bytes are never read: only the fields after them must lie in the file.
    cursor.advance(layout.sessionPrologue);
    const auto tracks = static_cast<std::int16_t>(*count);
    std::int64_t lastEnd = placement.previousSessionEnd;
    // A table more than kMaxTracks long fails, and a header past the end of the file cannot be
    // read, so the loop ends within what the file holds.
    for (std::int16_t j = 0; j < tracks; ++j) {
        const auto header = readHeader(source, cursor.position(), layout);
        if (!header) return LayoutFailure{"no track header where one is due"};
        if (auto refused = addTrack(table, *header, layout, j == 0, placement)) return LayoutFailure{*refused, true};
        lastEnd = std::int64_t{header->total} + header->start;
        cursor.advance(header->size);
    }
    placement.previousSessionEnd = lastEnd;
    cursor.advance(layout.sessionTrailer);
    return std::nullopt;
}

// The table one layout reads, or why it reads none.
std::variant<TrackTable, LayoutFailure> readLayout(const ByteSource& image, const std::string& imagePath,
                                                   const Layout& layout)
{
    const auto start = descriptionStart(image, layout);
    if (!start) return LayoutFailure{"no description where the image's last bytes point"};
    ByteCursor cursor(image, *start);
    const auto sessionsRaw = cursor.u16le();
    if (!sessionsRaw) return LayoutFailure{"no description where the image's last bytes point"};
    const auto sessions = static_cast<std::int16_t>(*sessionsRaw);
    if (sessions == 0 || sessions > kMaxSessions)
        return LayoutFailure{"a session count of " + std::to_string(sessions)};

    TrackTable table;
    table.controlPath = imagePath;
    Placement placement;
    // A negative count reads no session: the description is taken as one of an empty disc.
    for (std::int16_t s = 0; s < sessions; ++s) {
        if (auto failure = readSession(image, cursor, layout, table, placement)) return std::move(*failure);
    }
    return table;
}

}  // namespace

ParseResult<TrackTable> parseDiscJugglerLayout(const ByteSource& image, const std::string& imagePath, int layoutNumber)
{
    if (layoutNumber < 1 || layoutNumber > kDiscJugglerLayoutCount) return Refusal{"no such DiscJuggler layout"};
    auto read = readLayout(image, imagePath, kLayouts[static_cast<size_t>(layoutNumber - 1)]);
    if (auto* failure = std::get_if<LayoutFailure>(&read)) return Refusal{std::move(failure->reason)};
    return std::get<TrackTable>(std::move(read));
}

ParseResult<TrackTable> parseDiscJuggler(const ByteSource& image, const std::string& imagePath)
{
    if (image.size() < kLocatorSize) return Refusal{"the image is too small to end with a DiscJuggler description"};
    // A negative session count anywhere an earlier layout looks would read any image as an empty
    // disc; an empty reading is kept only when no later layout finds tracks.
    std::optional<TrackTable> empty;
    std::optional<std::string> headerFailure;
    for (int layout = 1; layout <= kDiscJugglerLayoutCount; ++layout) {
        auto read = readLayout(image, imagePath, kLayouts[static_cast<size_t>(layout - 1)]);
        if (auto* table = std::get_if<TrackTable>(&read)) {
            if (!table->tracks.empty()) return std::move(*table);
            if (!empty) empty = std::move(*table);
        } else if (const auto& failure = std::get<LayoutFailure>(read); failure.fromTrackHeader && !headerFailure) {
            headerFailure = "DiscJuggler layout " + std::to_string(layout) + ", " + failure.reason;
        }
    }
    if (empty) return std::move(*empty);
    if (headerFailure) return Refusal{*headerFailure};
    return Refusal{"its last bytes point at no DiscJuggler description of any known layout"};
}

ParseResult<TrackTable> parseDiscJugglerFile(const std::string& imagePath)
{
    const auto source = FileByteSource::open(imagePath);
    if (!source) return Refusal{"the image cannot be opened"};
    return parseDiscJuggler(*source, imagePath);
}

}  // namespace bq
