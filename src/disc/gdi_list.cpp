/*
 * Turns the text of a .gdi list into a track table in two stages. readGdiList splits the text into
 * filled lines, checks the count line and each track line, and keeps where each name stands in the
 * text. parseGdiList then finds the track files through the lookup it is given and works out their
 * lengths in sectors; parseGdiListFile does the same for a list on disk. The first problem met
 * ends the work with its reason, so no partial list or table is returned.
 */
#include "disc/gdi_list.h"

#include "disc/cd_sector.h"
#include "disc/control_text.h"
#include "platform/file_system.h"
#include "platform/text_codec.h"
#include "platform/utf8.h"

#include <algorithm>
#include <limits>

namespace bq {
namespace {

// A list is a line per track; anything bigger is no list, and is not read whole into memory.
constexpr size_t kMaxListSize = 64 * 1024;
// A line holds five numbers and a name no file system allows longer than 255 bytes.
constexpr size_t kMaxLineLength = 1024;
// The lead-out of a GD-ROM's high-density area; no track starts past it.
constexpr std::int64_t kLastSector = 549150;
// Nine digits give at most 999999999, so the sum in readNumber cannot overflow and a result also
// fits in 32 bits.
constexpr size_t kMaxDigits = 9;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A number of digits alone; none for a sign, any other character or more digits than a list
// ever needs.
std::optional<std::int64_t> readNumber(std::string_view text)
{
    // Leading zeros count as digits: "007" reads as 7, but ten zeros are refused.
    if (text.empty() || text.size() > kMaxDigits) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The text is a view into the list, so a field must not outlive the text it was split from.
struct Field {
    std::string_view text;
    size_t begin = 0;  // in the line
    bool quoted = false;
};

// Splits a line at blanks; a field that opens with a double quote runs to the next one and
// must end there. None for a quote left open or one inside a field.
std::optional<std::vector<Field>> splitFields(std::string_view line)
{
    std::vector<Field> fields;
    size_t at = 0;
    while (true) {
        while (at < line.size() && isBlank(line[at])) ++at;
        // A line of blanks gives an empty vector, not none, which is kept for misplaced quotes.
        if (at == line.size()) return fields;
        if (line[at] == '"') {
            const size_t close = line.find('"', at + 1);
            if (close == std::string_view::npos) return std::nullopt;
            // Without this check a closing quote with text right behind it, as in "a.bin"0, would
            // pass as two fields.
            if (close + 1 < line.size() && !isBlank(line[close + 1])) return std::nullopt;
            fields.push_back({line.substr(at + 1, close - at - 1), at + 1, true});
            at = close + 1;
            continue;
        }
        size_t end = at;
        while (end < line.size() && !isBlank(line[end])) ++end;
        const std::string_view text = line.substr(at, end - at);
        if (text.find('"') != std::string_view::npos) return std::nullopt;
        fields.push_back({text, at, false});
        at = end;
    }
}

// A name that stays beside the list: no folder, nothing that names a folder itself.
bool isPlainFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos;
}

struct Line {
    std::string_view text;  // without its line end
    size_t begin = 0;
    // Counts blank lines too, so that messages match what an editor shows.
    size_t number = 0;  // from 1
};

std::string at(const Line& line)
{
    return "line " + std::to_string(line.number) + ": ";
}

// Takes one line through its six fields. The expected number comes from the line's place among the
// filled lines, and cp932 from the list as a whole.
ParseResult<GdiTrackLine> readTrackLine(const Line& line, std::int64_t expectedNumber, bool cp932)
{
    constexpr size_t kFieldCount = 6;
    const auto fields = splitFields(line.text);
    if (!fields) return Refusal{at(line) + "a double quote left open or inside a field"};
    if (fields->size() != kFieldCount) {
        return Refusal{at(line) + std::to_string(fields->size()) + " fields where a track line has 6"};
    }
    const Field& name = (*fields)[4];
    // readNumber sees the text without its quotes, so a quoted number would otherwise pass. Only
    // the name, field 4, may be quoted.
    for (size_t i = 0; i < kFieldCount; ++i)
        if (i != 4 && (*fields)[i].quoted) return Refusal{at(line) + "a number in double quotes"};
    const auto number = readNumber((*fields)[0].text);
    if (!number || *number != expectedNumber) {
        return Refusal{at(line) + "track " + std::string((*fields)[0].text) + " where track " +
                       std::to_string(expectedNumber) + " was due"};
    }
    const auto start = readNumber((*fields)[1].text);
    // The limit itself is refused, so 549149 is the last start taken. No lower check is needed, as
    // readNumber takes no sign.
    if (!start || *start >= kLastSector)
        return Refusal{at(line) + "start sector " + std::string((*fields)[1].text) + " is not on a GD-ROM"};
    const auto type = readNumber((*fields)[2].text);
    if (!type || (*type != 4 && *type != 0))
        return Refusal{at(line) + "unknown track type " + std::string((*fields)[2].text) + " (4 data, 0 audio)"};
    const auto size = readNumber((*fields)[3].text);
    GdiTrackLine track;
    track.startSector = *start;
    track.data = *type == 4;
    // Raw sectors suit both kinds of track; sectors of user data alone are taken for data tracks
    // only, so an audio track with 2048 is refused. This also keeps sectorSize from being 0, which
    // parseGdiList divides by.
    if (!size || (*size != kCdRawSectorBytes && !(track.data && *size == kCdUserDataBytes))) {
        return Refusal{at(line) + "sector size " + std::string((*fields)[3].text) +
                       " is not read (2352, or 2048 for data)"};
    }
    // The offset only has to be a number; its value is not kept.
    if (!readNumber((*fields)[5].text))
        return Refusal{at(line) + "offset " + std::string((*fields)[5].text) + " is no number"};
    track.sectorSize = static_cast<std::uint32_t>(*size);
    // Checked as decoded: the second byte of a CP932 character may be a backslash.
    track.fileName = cp932 ? cp932ToUtf8(name.text) : std::string(name.text);
    if (!isPlainFileName(track.fileName)) {
        return Refusal{at(line) + "file name \"" + track.fileName + "\" is not a name beside the list"};
    }
    // These count bytes of the list as written, so for a CP932 name the range can differ in length
    // from the decoded fileName. If a line begins at byte 2 and reads 1 0 4 2352 track01.bin 0,
    // the name stands 11 bytes in and is 11 long: nameBegin is 13 and nameEnd 24.
    track.nameBegin = line.begin + name.begin;
    track.nameEnd = track.nameBegin + name.text.size();
    track.quoted = name.quoted;
    return track;
}

// The lines that hold anything but blanks; the reason when one is overlong.
ParseResult<std::vector<Line>> filledLines(std::string_view text)
{
    std::vector<Line> lines;
    size_t number = 0;
    for (size_t begin = 0; begin < text.size();) {
        ++number;
        const size_t feed = text.find('\n', begin);
        const size_t end = feed == std::string_view::npos ? text.size() : feed;
        std::string_view line = text.substr(begin, end - begin);
        // Drops the carriage return of a CRLF line end, which would otherwise become part of the
        // last field.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Tested before blank lines are dropped, so an overlong line of blanks is refused as well.
        if (line.size() > kMaxLineLength) {
            return Refusal{"line " + std::to_string(number) + " is longer than " + std::to_string(kMaxLineLength) +
                           " bytes"};
        }
        if (line.find_first_not_of(" \t") != std::string_view::npos) lines.push_back({line, begin, number});
        // Without a final line feed, end is the text's size and this steps past it, which ends the
        // loop. A final line feed adds no empty line.
        begin = end + 1;
    }
    return lines;
}

}  // namespace

ParseResult<GdiList> readGdiList(std::string_view text)
{
    if (text.find('\0') != std::string_view::npos) return Refusal{"the list holds a NUL byte"};
    const auto lines = filledLines(text);
    if (!lines) return lines.refusal();
    if (lines->empty()) return Refusal{"the list is empty"};
    const Line& first = lines->front();
    const auto fields = splitFields(first.text);
    if (!fields || fields->size() != 1 || fields->front().quoted) return Refusal{at(first) + "no track count"};
    const auto count = readNumber(fields->front().text);
    if (!count || *count < 1 || *count > static_cast<std::int64_t>(kMaxTracks))
        return Refusal{at(first) + "track count " + std::string(fields->front().text) + " is not 1 to 99"};
    // The list is known not to be empty here, so the subtraction cannot wrap below zero.
    if (static_cast<size_t>(*count) != lines->size() - 1) {
        return Refusal{"a track count of " + std::to_string(*count) + " over " + std::to_string(lines->size() - 1) +
                       " track lines"};
    }
    GdiList list;
    // Decided once over the whole text and before any name is decoded: a single byte sequence that
    // is not UTF-8 makes every name read as CP932.
    list.cp932 = !isValidUtf8(text);
    for (size_t i = 1; i < lines->size(); ++i) {
        const Line& line = (*lines)[i];
        auto track = readTrackLine(line, static_cast<std::int64_t>(i), list.cp932);
        if (!track) return track.refusal();
        // Tracks follow one another on the disc.
        if (!list.tracks.empty() && track->startSector <= list.tracks.back().startSector)
            return Refusal{at(line) + "the track starts at or before the track before it"};
        list.tracks.push_back(std::move(*track));
    }
    return list;
}

ParseResult<TrackTable> parseGdiList(std::string_view text, const std::string& listPath, const DataFileLookup& lookup)
{
    const auto list = readGdiList(text);
    if (!list) return list.refusal();
    TrackTable table;
    table.controlPath = listPath;
    const std::string folder = parentFolder(listPath);
    for (const GdiTrackLine& line : list->tracks) {
        const auto file = lookup(childPath(folder, line.fileName));
        if (!file) return Refusal{"track file \"" + line.fileName + "\" not found"};
        TrackEntry entry;
        // Taken before the entry is added, so it counts from 0: the list's track 1 gets number 0.
        entry.number = static_cast<std::int32_t>(table.tracks.size());
        entry.fileName = file->path;
        entry.kind = line.data ? TrackKind::Mode1 : TrackKind::Audio;
        entry.sectorSize = line.sectorSize;
        entry.startLba = line.startSector;
        // Only whole sectors count: 4705 bytes at 2352 a sector make 2, and the odd byte is
        // dropped. The cap keeps the length within 32 bits however large the file is.
        entry.length = static_cast<std::int64_t>(
            std::min<std::uint64_t>(file->size / line.sectorSize, std::numeric_limits<std::int32_t>::max()));
        table.tracks.push_back(std::move(entry));
    }
    return table;
}

ParseResult<TrackTable> parseGdiListFile(const std::string& listPath)
{
    const auto text = readControlFile(listPath, kMaxListSize, ".gdi list");
    if (!text) return text.refusal();
    return parseGdiList(*text, listPath, diskFileLookup());
}

std::optional<std::int32_t> highDensityDataTrack(const TrackTable& table)
{
    for (const TrackEntry& track : table.tracks) {
        // The number stands for the index, which holds for tables where both count from 0, as
        // parseGdiList makes them. Its starts also rise, so the first match is the lowest data
        // track at or past sector 45000.
        if (track.kind != TrackKind::Audio && track.startLba >= kHighDensityStart) return track.number;
    }
    return std::nullopt;
}

}  // namespace bq
