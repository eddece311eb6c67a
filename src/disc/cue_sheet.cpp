#include "disc/cue_sheet.h"

#include "disc/control_text.h"
#include "platform/file_system.h"
#include "platform/text_codec.h"
#include "platform/text_file.h"
#include "platform/utf8.h"

#include <climits>
#include <limits>
#include <vector>

namespace bq {
namespace {

constexpr std::int64_t kRawSectorSize = 2352;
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
    {"AUDIO", TrackKind::Audio, 2352},      {"CDG", TrackKind::Audio, 2448},
    {"MODE1/2048", TrackKind::Mode1, 2048}, {"MODE1/2352", TrackKind::Mode1, 2352},
    {"MODE2/2336", TrackKind::Mode2, 2336}, {"MODE2/2352", TrackKind::Mode2, 2352},
    {"CDI/2336", TrackKind::Mode2, 2336},   {"CDI/2352", TrackKind::Mode2, 2352},
};

std::string upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out) c = upperAscii(c);
    return out;
}

// Blanks separate tokens; a double quote toggles quoting and is dropped, so a quoted name with
// blanks is one token, "" is an empty token and quotes inside a token join its two sides.
std::vector<std::string> tokenize(std::string_view line)
{
    std::vector<std::string> tokens;
    std::string current;
    bool inToken = false;
    bool quoting = false;
    for (const char c : line) {
        if (c == '"') {
            quoting = !quoting;
            inToken = true;
        } else if (!quoting && isControlBlank(c)) {
            if (inToken) tokens.push_back(std::move(current));
            current.clear();
            inToken = false;
        } else {
            current += c;
            inToken = true;
        }
    }
    if (inToken) tokens.push_back(std::move(current));
    return tokens;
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
    return (fields[0] * 60 + fields[1]) * 75 + fields[2];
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

std::optional<DataFile> resolveDataFile(const std::string& name, const std::string& sheetFolder,
                                        const DataFileLookup& lookup)
{
    for (std::string& path : candidatePaths(name, sheetFolder)) {
        if (path.size() > kMaxPathLength) continue;
        auto found = lookup(path);
        if (!found) continue;
        if (found->size > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return DataFile{std::move(found->path), static_cast<std::int64_t>(found->size)};
    }
    return std::nullopt;
}

// The working state of one pass over a sheet; see the command handlers for the rules.
class CueReader {
public:
    CueReader(const std::string& sheetPath, bool cp932, const DataFileLookup& lookup)
        : sheetFolder_(parentFolder(sheetPath)), cp932_(cp932), lookup_(lookup)
    {
        table_.controlPath = sheetPath;
    }

    bool line(const std::vector<std::string>& tokens);
    bool finish() { return closeTrack(false); }
    TrackTable take() { return std::move(table_); }

private:
    bool onFile(const std::vector<std::string>& tokens);
    bool onTrack(const std::vector<std::string>& tokens);
    bool onIndex(const std::vector<std::string>& tokens);
    bool closeTrack(bool moveBase);
    bool closePrevious(std::int64_t length);
    TrackEntry& current() { return table_.tracks[*current_]; }

    std::string sheetFolder_;
    bool cp932_;
    const DataFileLookup& lookup_;
    TrackTable table_;
    bool fileSeen_ = false;
    bool trackSeen_ = false;
    DataFile file_;
    std::int64_t base_ = 0;
    std::int64_t shrink_ = 0;
    std::int64_t pendingPregap_ = 0;
    std::optional<size_t> current_;
    std::optional<size_t> previous_;
};

bool CueReader::line(const std::vector<std::string>& tokens)
{
    if (tokens.empty()) return true;
    const std::string command = upper(tokens[0]);
    if (command == "FILE") return onFile(tokens);
    if (!fileSeen_) return true;
    if (command == "TRACK") return onTrack(tokens);
    if (!trackSeen_) return true;
    if (command == "INDEX") return onIndex(tokens);
    if (command == "PREGAP") {
        if (tokens.size() < 2) return false;
        const auto time = readTime(tokens[1]);
        if (!time) return false;
        pendingPregap_ = *time;
    }
    return true;
}

bool CueReader::onFile(const std::vector<std::string>& tokens)
{
    if (tokens.size() < 3) return false;
    fileSeen_ = true;
    trackSeen_ = false;
    if (!closeTrack(true)) return false;
    if (upper(tokens[2]) != "BINARY") return false;
    const std::string name = cp932_ ? cp932ToUtf8(tokens[1]) : tokens[1];
    auto file = resolveDataFile(name, sheetFolder_, lookup_);
    if (!file) return false;
    file_ = std::move(*file);
    current_.reset();
    previous_.reset();
    return true;
}

bool CueReader::onTrack(const std::vector<std::string>& tokens)
{
    if (tokens.size() < 3) return false;
    trackSeen_ = true;
    const auto number = readDecimal(tokens[1]);
    if (!number || *number != static_cast<std::int64_t>(table_.tracks.size()) + 1 ||
        *number > static_cast<std::int64_t>(kMaxTracks))
        return false;
    const std::string type = upper(tokens[2]);
    const TrackType* found = nullptr;
    for (const TrackType& candidate : kTrackTypes)
        if (candidate.token == type) found = &candidate;
    if (!found) return false;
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

// The previous track ends here: its shorter stored sectors make the rest of the file shrink.
bool CueReader::closePrevious(std::int64_t length)
{
    TrackEntry& previous = table_.tracks[*previous_];
    previous.length = length;
    const auto saved = times(kRawSectorSize - static_cast<std::int64_t>(previous.sectorSize), length);
    return saved && addTo(shrink_, *saved);
}

bool CueReader::onIndex(const std::vector<std::string>& tokens)
{
    if (tokens.size() < 3) return false;
    const auto number = readDecimal(tokens[1]);
    const auto time = readTime(tokens[2]);
    if (!number || !time) return false;
    std::int64_t at = *time;
    if (!addTo(at, base_)) return false;
    if (*number == 0) {
        if (!previous_) return true;
        return closePrevious(at - table_.tracks[*previous_].startLba);
    }
    if (*number != 1) return true;
    current().startLba = at;
    if (previous_ && table_.tracks[*previous_].length == 0 &&
        !closePrevious(at - table_.tracks[*previous_].startLba))
        return false;
    auto offset = times(*time, kRawSectorSize);
    // Only an index that runs backwards gives a negative offset: no byte of the file is there.
    if (!offset || !subtractFrom(*offset, shrink_) || *offset < 0) return false;
    current().dataOffset = static_cast<std::uint64_t>(*offset);
    if (pendingPregap_ != 0) {
        if (!addTo(current().startLba, pendingPregap_) || !addTo(base_, pendingPregap_)) return false;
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

std::optional<TrackTable> parseCueSheet(std::string_view sheetText, const std::string& sheetPath,
                                        const DataFileLookup& lookup)
{
    // A sheet that is not UTF-8 was written in CP932; its names become UTF-8 like every path here.
    CueReader reader(sheetPath, !isValidUtf8(sheetText), lookup);
    bool ok = true;
    forEachLinePiece(sheetText, [&](const LinePiece& piece) {
        if (ok) ok = reader.line(tokenize(piece.text));
    });
    if (!ok || !reader.finish()) return std::nullopt;
    return reader.take();
}

std::optional<TrackTable> parseCueSheetFile(const std::string& sheetPath)
{
    const auto text = readFileBytes(sheetPath, kMaxSheetSize);
    if (!text) return std::nullopt;
    return parseCueSheet(*text, sheetPath, diskFileLookup());
}

}  // namespace bq
