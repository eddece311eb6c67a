#include "disc/gdi_list.h"

#include "platform/file_system.h"
#include "platform/text_codec.h"
#include "platform/text_file.h"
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
constexpr size_t kMaxDigits = 9;
constexpr std::uint32_t kRawSectorSize = 2352;
constexpr std::uint32_t kUserDataSize = 2048;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A number of digits alone; none for a sign, any other character or more digits than a list
// ever needs.
std::optional<std::int64_t> readNumber(std::string_view text)
{
    if (text.empty() || text.size() > kMaxDigits) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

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
        if (at == line.size()) return fields;
        if (line[at] == '"') {
            const size_t close = line.find('"', at + 1);
            if (close == std::string_view::npos) return std::nullopt;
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

std::optional<GdiTrackLine> readTrackLine(std::string_view line, size_t lineBegin, std::int64_t expectedNumber,
                                          bool cp932)
{
    constexpr size_t kFieldCount = 6;
    const auto fields = splitFields(line);
    if (!fields || fields->size() != kFieldCount) return std::nullopt;
    const Field& name = (*fields)[4];
    for (size_t i = 0; i < kFieldCount; ++i)
        if (i != 4 && (*fields)[i].quoted) return std::nullopt;
    const auto number = readNumber((*fields)[0].text);
    const auto start = readNumber((*fields)[1].text);
    const auto type = readNumber((*fields)[2].text);
    const auto size = readNumber((*fields)[3].text);
    if (!number || *number != expectedNumber || !start || *start >= kLastSector || !type || !size ||
        !readNumber((*fields)[5].text))
        return std::nullopt;
    GdiTrackLine track;
    track.startSector = *start;
    track.data = *type == 4;
    if (!track.data && *type != 0) return std::nullopt;
    if (*size != kRawSectorSize && !(track.data && *size == kUserDataSize)) return std::nullopt;
    track.sectorSize = static_cast<std::uint32_t>(*size);
    // Checked as decoded: the second byte of a CP932 character may be a backslash.
    track.fileName = cp932 ? cp932ToUtf8(name.text) : std::string(name.text);
    if (!isPlainFileName(track.fileName)) return std::nullopt;
    track.nameBegin = lineBegin + name.begin;
    track.nameEnd = track.nameBegin + name.text.size();
    track.quoted = name.quoted;
    return track;
}

struct Line {
    std::string_view text;  // without its line end
    size_t begin = 0;
};

// The lines that hold anything but blanks; none when one is overlong.
std::optional<std::vector<Line>> filledLines(std::string_view text)
{
    std::vector<Line> lines;
    for (size_t begin = 0; begin < text.size();) {
        const size_t feed = text.find('\n', begin);
        const size_t end = feed == std::string_view::npos ? text.size() : feed;
        std::string_view line = text.substr(begin, end - begin);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() > kMaxLineLength) return std::nullopt;
        if (line.find_first_not_of(" \t") != std::string_view::npos) lines.push_back({line, begin});
        begin = end + 1;
    }
    return lines;
}

}  // namespace

std::optional<GdiList> readGdiList(std::string_view text)
{
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    const auto lines = filledLines(text);
    if (!lines || lines->empty()) return std::nullopt;
    const auto fields = splitFields(lines->front().text);
    if (!fields || fields->size() != 1 || fields->front().quoted) return std::nullopt;
    const auto count = readNumber(fields->front().text);
    if (!count || *count < 1 || *count > static_cast<std::int64_t>(kMaxTracks) ||
        static_cast<size_t>(*count) != lines->size() - 1)
        return std::nullopt;
    GdiList list;
    list.cp932 = !isValidUtf8(text);
    for (size_t i = 1; i < lines->size(); ++i) {
        const Line& line = (*lines)[i];
        auto track = readTrackLine(line.text, line.begin, static_cast<std::int64_t>(i), list.cp932);
        if (!track) return std::nullopt;
        // Tracks follow one another on the disc.
        if (!list.tracks.empty() && track->startSector <= list.tracks.back().startSector) return std::nullopt;
        list.tracks.push_back(std::move(*track));
    }
    return list;
}

std::optional<TrackTable> parseGdiList(std::string_view text, const std::string& listPath, const DataFileLookup& lookup)
{
    const auto list = readGdiList(text);
    if (!list) return std::nullopt;
    TrackTable table;
    table.controlPath = listPath;
    const std::string folder = parentFolder(listPath);
    for (const GdiTrackLine& line : list->tracks) {
        const auto file = lookup(childPath(folder, line.fileName));
        if (!file) return std::nullopt;
        TrackEntry entry;
        entry.number = static_cast<std::int32_t>(table.tracks.size());
        entry.fileName = file->path;
        entry.kind = line.data ? TrackKind::Mode1 : TrackKind::Audio;
        entry.sectorSize = line.sectorSize;
        entry.startLba = line.startSector;
        entry.length = static_cast<std::int64_t>(
            std::min<std::uint64_t>(file->size / line.sectorSize, std::numeric_limits<std::int32_t>::max()));
        table.tracks.push_back(std::move(entry));
    }
    return table;
}

std::optional<TrackTable> parseGdiListFile(const std::string& listPath)
{
    const auto text = readFileBytes(listPath, kMaxListSize);
    if (!text) return std::nullopt;
    return parseGdiList(*text, listPath, diskFileLookup());
}

std::optional<std::int32_t> highDensityDataTrack(const TrackTable& table)
{
    for (const TrackEntry& track : table.tracks) {
        if (track.kind != TrackKind::Audio && track.startLba >= kHighDensityStart) return track.number;
    }
    return std::nullopt;
}

}  // namespace bq
