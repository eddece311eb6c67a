#include "disc/cue_sheet.h"

#include "disc/cd_sector.h"
#include "disc/control_text.h"
#include "disc/cue_file_list.h"
#include "platform/file_system.h"
#include "platform/utf8.h"

#include <climits>
#include <limits>
#include <vector>

namespace bq {
namespace {

// A sheet is a few lines; anything bigger is no sheet, and is not read whole into memory.
constexpr size_t kMaxSheetSize = 1 << 20;
// A longer path cannot be opened here.
constexpr size_t kMaxPathLength = PATH_MAX - 1;

struct TrackType {
    std::string_view token;
    TrackKind kind;
    std::uint32_t sectorSize;
};
constexpr TrackType kTrackTypes[] = {
    {"AUDIO", TrackKind::Audio, kCdRawSectorBytes},        {"CDG", TrackKind::Audio, kCdRawSubchannelSectorBytes},
    {"MODE1/2048", TrackKind::Mode1, kCdUserDataBytes},    {"MODE1/2352", TrackKind::Mode1, kCdRawSectorBytes},
    {"MODE2/2336", TrackKind::Mode2, kCdMode2SectorBytes}, {"MODE2/2352", TrackKind::Mode2, kCdRawSectorBytes},
    {"CDI/2336", TrackKind::Mode2, kCdMode2SectorBytes},   {"CDI/2352", TrackKind::Mode2, kCdRawSectorBytes},
};

std::string upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out) c = upperAscii(c);
    return out;
}

// One "%2d" field: blanks skipped, then at most two characters of an optional sign and digits.
std::optional<std::int64_t> scanTimeField(std::string_view text, size_t& at)
{
    while (at < text.size() && isControlBlank(text[at])) ++at;
    size_t width = 2;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at++] == '-';
        --width;
    }
    std::int64_t value = 0;
    size_t digits = 0;
    for (; digits < width && at < text.size() && text[at] >= '0' && text[at] <= '9'; ++digits, ++at)
        value = value * 10 + (text[at] - '0');
    if (digits == 0) return std::nullopt;
    return negative ? -value : value;
}

// mm:ss:ff in sectors; none unless all three fields are there, since a track cannot be placed
// from half a time.
std::optional<std::int64_t> readTime(std::string_view text)
{
    size_t at = 0;
    std::int64_t fields[3] = {};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (at >= text.size() || text[at] != ':') return std::nullopt;
            ++at;
        }
        const auto field = scanTimeField(text, at);
        if (!field) return std::nullopt;
        fields[i] = *field;
    }
    return (fields[0] * 60 + fields[1]) * kCdSectorsPerSecond + fields[2];
}

bool addTo(std::int64_t& target, std::int64_t value)
{
    return !__builtin_add_overflow(target, value, &target);
}

bool subtractFrom(std::int64_t& target, std::int64_t value)
{
    return !__builtin_sub_overflow(target, value, &target);
}

std::optional<std::int64_t> times(std::int64_t a, std::int64_t b)
{
    std::int64_t product = 0;
    if (__builtin_mul_overflow(a, b, &product)) return std::nullopt;
    return product;
}

std::string joinPath(std::string_view folder, std::string_view name)
{
    if (folder.empty()) return std::string(name);
    std::string path(folder);
    if (path.back() != '/') path += '/';
    return path + std::string(name);
}

struct DataFile {
    std::string path;
    std::int64_t size = 0;
};

// Where a FILE name is looked for, in order. A relative name resolves against the sheet's own
// folder, never the working directory. A name with backslashes was written on Windows: its
// folders are taken as folders below the sheet's unless it is absolute there (a drive or a
// leading backslash). Whatever the name, its last component beside the sheet comes last, since
// sheets are moved with their data files far more often than they are edited.
std::vector<std::string> candidatePaths(const std::string& name, const std::string& sheetFolder)
{
    std::vector<std::string> candidates;
    if (name.empty()) return candidates;
    if (name.find('\\') == std::string::npos) {
        candidates.push_back(name.front() == '/' ? name : joinPath(sheetFolder, name));
    } else {
        std::string slashed = name;
        for (char& c : slashed) c = c == '\\' ? '/' : c;
        const bool windowsAbsolute = slashed.front() == '/' || (slashed.size() > 1 && slashed[1] == ':');
        if (!windowsAbsolute) candidates.push_back(joinPath(sheetFolder, slashed));
    }
    const size_t separator = name.find_last_of("/\\");
    if (separator != std::string::npos && separator + 1 < name.size()) {
        std::string beside = joinPath(sheetFolder, std::string_view(name).substr(separator + 1));
        if (candidates.empty() || candidates.front() != beside) candidates.push_back(std::move(beside));
    }
    return candidates;
}

std::optional<DataFile> resolveDataFile(std::vector<std::string> candidates, const DataFileLookup& lookup)
{
    for (std::string& path : candidates) {
        if (path.size() > kMaxPathLength) continue;
        auto found = lookup(path);
        if (!found) continue;
        if (found->size > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return DataFile{std::move(found->path), static_cast<std::int64_t>(found->size)};
    }
    return std::nullopt;
}

// The working state of one pass over a sheet; see the command handlers for the rules. Each
// handler returns false with the reason in failure() when the sheet cannot be read.
class CueReader {
public:
    CueReader(const std::string& sheetPath, bool cp932, const DataFileLookup& lookup)
        : sheetFolder_(parentFolder(sheetPath)), cp932_(cp932), lookup_(lookup)
    {
        table_.controlPath = sheetPath;
    }

    bool line(const CueLine& line);
    bool finish() { return closeTrack(false); }
    TrackTable take() { return std::move(table_); }
    const std::string& failure() const { return failure_; }

private:
    bool onFile(const CueLine& line);
    bool onTrack(const CueLine& line);
    bool onIndex(const CueLine& line);
    bool onPregap(const CueLine& line);
    bool closeTrack(bool moveBase);
    bool closePrevious(std::int64_t length);
    TrackEntry& current() { return table_.tracks[*current_]; }
    bool fail(std::string reason)
    {
        failure_ = std::move(reason);
        return false;
    }
    bool failAt(const CueLine& line, std::string_view what)
    {
        return fail("line " + std::to_string(line.number) + ": " + std::string(what));
    }

    std::string sheetFolder_;
    bool cp932_;
    const DataFileLookup& lookup_;
    TrackTable table_;
    std::string failure_;
    bool fileSeen_ = false;
    bool trackSeen_ = false;
    DataFile file_;
    std::int64_t base_ = 0;
    std::int64_t shrink_ = 0;
    std::int64_t pendingPregap_ = 0;
    std::optional<size_t> current_;
    std::optional<size_t> previous_;
};

bool CueReader::line(const CueLine& line)
{
    if (line.words.empty()) return true;
    if (isCueFileLine(line)) return onFile(line);
    if (!fileSeen_) return true;
    const std::string command = upper(line.words[0].text);
    if (command == "TRACK") return onTrack(line);
    if (!trackSeen_) return true;
    if (command == "INDEX") return onIndex(line);
    if (command == "PREGAP") return onPregap(line);
    return true;
}

// The FILE line is read as the rewrite of a renamed set reads it (cue_file_list.h).
bool CueReader::onFile(const CueLine& line)
{
    auto named = readCueFileLine(line, cp932_);
    if (!named) return fail(named.failure());
    if (named->type.empty()) return failAt(line, "FILE gives no file type");
    fileSeen_ = true;
    trackSeen_ = false;
    if (!closeTrack(true)) return failAt(line, "the tracks before it run past any disc");
    if (upper(named->type) != "BINARY")
        return failAt(line, "data file type " + named->type + " is not read (BINARY only)");
    auto candidates = candidatePaths(named->name, sheetFolder_);
    if (candidates.empty()) return failAt(line, "data file \"" + named->name + "\" names a folder, no file");
    auto file = resolveDataFile(std::move(candidates), lookup_);
    if (!file) return failAt(line, "data file \"" + named->name + "\" not found");
    file_ = std::move(*file);
    current_.reset();
    previous_.reset();
    return true;
}

bool CueReader::onTrack(const CueLine& line)
{
    if (line.words.size() < 3) return failAt(line, "TRACK without its number and mode");
    trackSeen_ = true;
    const auto number = readDecimal(line.words[1].text);
    const auto expected = static_cast<std::int64_t>(table_.tracks.size()) + 1;
    if (!number || *number != expected) {
        return failAt(line, "track " + line.words[1].text + " where track " + std::to_string(expected) + " was due");
    }
    if (*number > static_cast<std::int64_t>(kMaxTracks)) return failAt(line, "more than 99 tracks");
    const std::string type = upper(line.words[2].text);
    const TrackType* found = nullptr;
    for (const TrackType& candidate : kTrackTypes)
        if (candidate.token == type) found = &candidate;
    if (!found) return failAt(line, "unknown track mode " + line.words[2].text);
    TrackEntry entry;
    entry.number = static_cast<std::int32_t>(*number - 1);
    entry.fileName = file_.path;
    entry.kind = found->kind;
    entry.sectorSize = found->sectorSize;
    table_.tracks.push_back(std::move(entry));
    previous_ = current_;
    current_ = table_.tracks.size() - 1;
    return true;
}

bool CueReader::onPregap(const CueLine& line)
{
    const auto time = line.words.size() < 2 ? std::nullopt : readTime(line.words[1].text);
    if (!time) return failAt(line, "PREGAP without a time mm:ss:ff");
    pendingPregap_ = *time;
    return true;
}

// The previous track ends here: its shorter stored sectors make the rest of the file shrink.
bool CueReader::closePrevious(std::int64_t length)
{
    TrackEntry& previous = table_.tracks[*previous_];
    previous.length = length;
    const auto saved = times(std::int64_t{kCdRawSectorBytes} - static_cast<std::int64_t>(previous.sectorSize), length);
    return saved && addTo(shrink_, *saved);
}

bool CueReader::onIndex(const CueLine& line)
{
    if (line.words.size() < 3) return failAt(line, "INDEX without its number and time");
    const auto number = readDecimal(line.words[1].text);
    if (!number) return failAt(line, "INDEX number " + line.words[1].text + " out of range");
    const auto time = readTime(line.words[2].text);
    if (!time) return failAt(line, "INDEX time " + line.words[2].text + " is no mm:ss:ff");
    const auto overflow = [&] { return failAt(line, "INDEX lies beyond any disc"); };
    std::int64_t at = *time;
    if (!addTo(at, base_)) return overflow();
    if (*number == 0) {
        if (!previous_) return true;
        return closePrevious(at - table_.tracks[*previous_].startLba) || overflow();
    }
    if (*number != 1) return true;
    current().startLba = at;
    if (previous_ && table_.tracks[*previous_].length == 0 && !closePrevious(at - table_.tracks[*previous_].startLba))
        return overflow();
    auto offset = times(*time, kCdRawSectorBytes);
    if (!offset || !subtractFrom(*offset, shrink_)) return overflow();
    // Only an index that runs backwards gives a negative offset: no byte of the file is there.
    if (*offset < 0) return failAt(line, "INDEX 01 lies before the start of its data file");
    current().dataOffset = static_cast<std::uint64_t>(*offset);
    if (pendingPregap_ != 0) {
        if (!addTo(current().startLba, pendingPregap_) || !addTo(base_, pendingPregap_)) return overflow();
        pendingPregap_ = 0;
    }
    return true;
}

// The last track of a file runs to the file's end; the next file starts after it.
bool CueReader::closeTrack(bool moveBase)
{
    if (!current_) return true;
    TrackEntry& track = current();
    track.length = (file_.size - static_cast<std::int64_t>(track.dataOffset)) / track.sectorSize;
    if (moveBase) {
        base_ = track.startLba;
        if (!addTo(base_, track.length)) return false;
        shrink_ = 0;
    }
    return true;
}

}  // namespace

ParseResult<TrackTable> parseCueSheet(std::string_view sheetText, const std::string& sheetPath,
                                      const DataFileLookup& lookup)
{
    // A sheet that is not UTF-8 was written in CP932; its names become UTF-8 like every path here.
    CueReader reader(sheetPath, !isValidUtf8(sheetText), lookup);
    bool ok = true;
    forEachCueLine(sheetText, [&](const CueLine& line) {
        if (ok) ok = reader.line(line);
    });
    if (!ok) return Refusal{reader.failure()};
    if (!reader.finish()) return Refusal{"the last track runs past any disc"};
    return reader.take();
}

ParseResult<TrackTable> parseCueSheetFile(const std::string& sheetPath)
{
    const auto text = readControlFile(sheetPath, kMaxSheetSize, "cue sheet");
    if (!text) return text.refusal();
    return parseCueSheet(*text, sheetPath, diskFileLookup());
}

}  // namespace bq
