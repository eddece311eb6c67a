/*
 * Walks the chain of metadata entries in a CHD and interprets those that describe a disc.
 * readChdMetadata() collects tags and raw bytes, and chdCdTracks() parses the track entries as
 * text, orders them by number and lays them end to end to find each track's frames. An empty track
 * list is a valid result, meaning no CD tracks; none means the list does not hold together.
 */
#include "disc/chd_metadata.h"

#include "disc/byte_cursor.h"
#include "disc/chd_header.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <set>
#include <string_view>

namespace bq {
namespace {

constexpr size_t kMaxEntries = 1024;
constexpr std::uint32_t kTrackTag = fourCc("CHT2");
constexpr std::uint32_t kOldTrackTag = fourCc("CHTR");
constexpr std::uint32_t kDvdTag = fourCc("DVD ");

struct TrackType {
    std::string_view name;
    TrackKind kind;
    std::uint32_t sectorBytes;
};

// A sector stored without its header is read from its first byte, as a mode-1 sector is; form 2
// data has no place in the readers' views.
constexpr std::array<TrackType, 8> kTrackTypes{{
    {"MODE1", TrackKind::Mode1, kCdUserDataBytes},
    {"MODE1_RAW", TrackKind::Mode1, kCdRawSectorBytes},
    {"MODE2", TrackKind::Mode2, kCdMode2SectorBytes},
    {"MODE2_FORM1", TrackKind::Mode1, kCdUserDataBytes},
    {"MODE2_FORM2", TrackKind::None, kCdForm2DataBytes},
    {"MODE2_FORM_MIX", TrackKind::Mode2, kCdMode2SectorBytes},
    {"MODE2_RAW", TrackKind::Mode2, kCdRawSectorBytes},
    {"AUDIO", TrackKind::Audio, kCdRawSectorBytes},
}};

// "KEY:VALUE KEY:VALUE ..." up to the terminating zero.
std::map<std::string, std::string, std::less<>> fieldsOf(std::string_view text)
{
    // Without a zero, find() gives npos and substr() keeps the whole text.
    text = text.substr(0, text.find('\0'));
    std::map<std::string, std::string, std::less<>> fields;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find(' ', at), text.size());
        const std::string_view word = text.substr(at, end - at);
        const size_t colon = word.find(':');
        // A word without a colon is skipped, as is the empty word between two spaces. emplace()
        // keeps the first value when a key comes twice.
        if (colon != std::string_view::npos) fields.emplace(word.substr(0, colon), word.substr(colon + 1));
        at = end + 1;
    }
    return fields;
}

// The fallback stands in for a missing key only. A key with bad text still gives none, so PREGAP:x
// fails the line while a line without PREGAP counts as 0.
std::optional<std::uint64_t> numberField(const std::map<std::string, std::string, std::less<>>& fields,
                                         std::string_view key, std::optional<std::uint64_t> fallback = std::nullopt)
{
    const auto found = fields.find(key);
    if (found == fields.end()) return fallback;
    std::uint64_t value = 0;
    const std::string& text = found->second;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number: 12x stops from_chars before the end and is refused. The
    // ceiling of 2^24 keeps the 64-bit frame sums in chdCdTracks() far from overflow.
    if (error != std::errc() || end != text.data() + text.size() || value > (1u << 24)) return std::nullopt;
    return value;
}

struct TrackLine {
    std::uint64_t number;
    const TrackType* type;
    std::uint64_t frames;
    std::uint64_t storedPregap;  // pregap frames kept in the CHD before index 01
};

std::optional<TrackLine> parseTrackLine(std::string_view text)
{
    const auto fields = fieldsOf(text);
    const auto number = numberField(fields, "TRACK");
    const auto frames = numberField(fields, "FRAMES");
    const auto pregap = numberField(fields, "PREGAP", 0);
    const auto type = fields.find("TYPE");
    if (!number || !frames || !pregap || type == fields.end()) return std::nullopt;
    const auto known = std::find_if(kTrackTypes.begin(), kTrackTypes.end(),
                                    [&](const TrackType& t) { return t.name == type->second; });
    if (known == kTrackTypes.end()) return std::nullopt;
    // A pregap type starting with V says the pregap's frames are stored with the track.
    const auto pregapType = fields.find("PGTYPE");
    const bool stored = pregapType != fields.end() && pregapType->second.starts_with('V');
    // FRAMES includes a stored pregap. With FRAMES:1000 PREGAP:150, a PGTYPE starting with V
    // leaves 850 frames after the first 150; otherwise all 1000 are the track's.
    const std::uint64_t storedPregap = stored ? *pregap : 0;
    // A longer pregap would make frames - storedPregap wrap in chdCdTracks().
    if (storedPregap > *frames) return std::nullopt;
    return TrackLine{*number, &*known, *frames, storedPregap};
}

}  // namespace

std::optional<std::vector<ChdMetadata>> readChdMetadata(const ByteSource& file, std::uint64_t offset,
                                                        std::string& failure)
{
    std::vector<ChdMetadata> entries;
    std::set<std::uint64_t> seen;
    // Offset 0 ends the chain, so a CHD without metadata gives an empty list, not a failure.
    while (offset != 0) {
        ByteCursor cursor(file, offset);
        const auto tag = cursor.u32be();
        const auto flagsAndLength = cursor.u32be();
        const auto next = cursor.u64be();
        // An offset met before means the chain loops, which would otherwise never end; the cap on
        // entries stops a chain that is merely very long.
        if (!tag || !flagsAndLength || !next || !seen.insert(offset).second || entries.size() == kMaxEntries) {
            failure = "CHD metadata malformed";
            return std::nullopt;
        }
        // The low 24 bits are the length: 0x01000020 means 32 bytes. It is compared with what the
        // file has left before a string of that size is allocated.
        const std::uint32_t length = *flagsAndLength & 0xffffff;
        if (length > cursor.remaining()) {
            failure = "CHD metadata outside the file";
            return std::nullopt;
        }
        ChdMetadata entry{*tag, std::string(length, '\0')};
        if (!file.readExactly(cursor.position(),
                              std::span(reinterpret_cast<std::uint8_t*>(entry.data.data()), length))) {
            failure = "CHD metadata unreadable";
            return std::nullopt;
        }
        entries.push_back(std::move(entry));
        offset = *next;
    }
    return entries;
}

std::optional<std::vector<ChdTrack>> chdCdTracks(const std::vector<ChdMetadata>& metadata, std::uint64_t logicalBytes)
{
    std::vector<TrackLine> lines;
    for (const ChdMetadata& entry : metadata) {
        if (entry.tag != kTrackTag && entry.tag != kOldTrackTag) continue;
        const auto line = parseTrackLine(entry.data);
        // Tested before adding, so exactly kMaxTracks lines pass and one more is refused.
        if (!line || lines.size() == kMaxTracks) return std::nullopt;
        lines.push_back(*line);
    }
    std::sort(lines.begin(), lines.end(), [](const TrackLine& a, const TrackLine& b) { return a.number < b.number; });
    std::vector<ChdTrack> tracks;
    std::uint64_t frame = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const TrackLine& line = lines[i];
        // Once sorted, the numbers must run from 1 without gap or repeat; 1, 2, 2 fails at the
        // third line.
        if (line.number != i + 1) return std::nullopt;
        tracks.push_back(
            {line.type->kind, line.type->sectorBytes, frame + line.storedPregap, line.frames - line.storedPregap});
        // Each track takes up a multiple of 4 frames, so one of 1001 frames moves the next start
        // on by 1004. The frames kept for the track itself are not rounded.
        frame += (line.frames + 3) / 4 * 4;
    }
    // The rounding adds at most 3 frames after the last track, and the + 3 accepts a CHD whose
    // logical bytes end without them.
    if (frame > logicalBytes / kChdFrameBytes + 3) return std::nullopt;
    return tracks;
}

bool hasChdDvdMark(const std::vector<ChdMetadata>& metadata)
{
    return std::any_of(metadata.begin(), metadata.end(), [](const ChdMetadata& entry) { return entry.tag == kDvdTag; });
}

}  // namespace bq
