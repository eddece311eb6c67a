/*
 * Turns a CloneCD control file's table of contents into tracks that point into one raw image.
 * parseCloneCd settles the image and the disc-wide keys first, then feeds the entry sections in
 * ascending number to an EntryReader, which keeps running lead-out, session and gap values between
 * entries. That order matters: a session's lead-out entry has to come before its tracks, because a
 * track's length is first measured up to it. The first problem ends the parse with a refusal, so a
 * partly filled table is not returned.
 */
#include "disc/clone_cd.h"

#include "disc/ccd_ini_file.h"
#include "disc/cd_sector.h"
#include "disc/control_text.h"
#include "platform/file_system.h"

#include <map>
#include <vector>

namespace bq {
namespace {

constexpr size_t kMaxControlSize = 1 << 20;
// A CloneCD file describes at most 99 sessions.
constexpr std::int64_t kMaxSessions = 99;
constexpr std::uint32_t kLeadOutPoint = 0xA2;
// Points 0 and 100 to 159 would be tracks outside the table.
constexpr std::uint32_t kFirstPointBeyondTracks = 160;
constexpr std::uint32_t kDataTrackControlBit = 4;

// The control file's name with ".img" in place of its extension.
std::string imagePathOf(const std::string& controlPath)
{
    const size_t dot = controlPath.rfind('.');
    const size_t slash = controlPath.rfind('/');
    // A dot counts only after the last slash: "/a.b/disc" has no extension and gives
    // "/a.b/disc.img".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || slash < dot);
    return (hasExtension ? controlPath.substr(0, dot) : controlPath) + ".img";
}

// A decimal key that must be present and non-empty.
std::optional<std::int64_t> requiredDecimal(const CcdIniFile& ini, std::string_view section, std::string_view key)
{
    const std::string text = ini.value(section, key);
    // readDecimal reads empty text as 0, so without this test an empty value would pass for a
    // number.
    if (text.empty()) return std::nullopt;
    return readDecimal(text);
}

// None for a missing key as well as for an unreadable value; the entry reader takes either as a
// reason to skip the entry, not to refuse the file.
std::optional<std::uint32_t> hexKey(const CcdIniFile::Section& section, std::string_view key)
{
    const CcdIniFile::Key* found = CcdIniFile::findKey(section, key);
    return found ? readHex(found->value) : std::nullopt;
}

std::optional<std::int64_t> decimalKey(const CcdIniFile::Section& section, std::string_view key)
{
    const CcdIniFile::Key* found = CcdIniFile::findKey(section, key);
    // A missing key reads as 0, since empty text has no digits; none comes only from a value
    // outside 32 bits.
    return readDecimal(found ? std::string_view(found->value) : std::string_view());
}

// The entry sections counted by TocEntries, by number, the first of each name winning. Found by
// name rather than by counting up to TocEntries, which the file may set to any number.
std::map<std::int64_t, const CcdIniFile::Section*> entrySections(const CcdIniFile& ini, std::int64_t entryCount)
{
    constexpr std::string_view prefix = "ENTRY ";
    std::map<std::int64_t, const CcdIniFile::Section*> entries;
    for (const CcdIniFile::Section& section : ini.sections()) {
        if (!section.name.starts_with(prefix)) continue;
        const std::string_view digits = std::string_view(section.name).substr(prefix.size());
        const auto number = readDecimal(digits);
        // Only the plain spelling counts: "ENTRY 07" or "ENTRY 7x" reads as 7 but does not print
        // back the same, so it is passed over.
        if (!number || std::to_string(*number) != digits || *number < 0 || *number >= entryCount) continue;
        entries.emplace(*number, &section);
    }
    return entries;
}

// The working state while the entries are read; sessions[i] is session i + 1's PreGapMode.
class EntryReader {
public:
    // All the slots exist from the start, so a point from 1 to kMaxTracks can be used as an index
    // whatever order the entries come in.
    EntryReader(std::string imagePath, std::vector<std::int64_t> preGapModes)
        : imagePath_(std::move(imagePath)), preGapModes_(std::move(preGapModes)), slots_(kMaxTracks)
    {
    }

    // False with the reason in failure() when the entry places no track this reader can take.
    bool entry(const CcdIniFile::Section& section);
    const std::string& failure() const { return failure_; }
    std::vector<TrackEntry> tracks() &&
    {
        slots_.resize(trackCount_);
        return std::move(slots_);
    }

private:
    bool track(const CcdIniFile::Section& section, std::uint32_t point);
    bool fail(const CcdIniFile::Section& section, std::string_view what)
    {
        failure_ = "[" + section.name + "]: " + std::string(what);
        return false;
    }

    std::string imagePath_;
    std::vector<std::int64_t> preGapModes_;
    std::vector<TrackEntry> slots_;  // by point, as the table of contents places them
    size_t trackCount_ = 0;
    size_t sessionIndex_ = 0;
    std::int64_t leadOut_ = 0;
    std::int64_t previousLeadOut_ = 0;
    std::int64_t gap_ = 0;  // sectors between sessions that the image does not store
    std::string failure_;
};

bool EntryReader::entry(const CcdIniFile::Section& section)
{
    const auto point = hexKey(section, "Point");
    if (!point) return true;
    if (*point == kLeadOutPoint) {
        const auto address = decimalKey(section, "PLBA");
        if (!address) return fail(section, "the lead-out's PLBA is out of range");
        // The old lead-out is kept because the next session's first track measures the gap from
        // it.
        previousLeadOut_ = leadOut_;
        leadOut_ = *address;
        return true;
    }
    if (*point >= 1 && *point <= kMaxTracks) return track(section, *point);
    return *point >= kFirstPointBeyondTracks || fail(section, "Point " + std::to_string(*point) + " is no track");
}

bool EntryReader::track(const CcdIniFile::Section& section, std::uint32_t point)
{
    const auto control = hexKey(section, "Control");
    if (!control) return true;
    const auto address = decimalKey(section, "PLBA");
    const auto session = decimalKey(section, "Session");
    if (!address) return fail(section, "PLBA is out of range");
    if (!session || *session < 1 || *session > static_cast<std::int64_t>(preGapModes_.size()))
        return fail(section, "Session is not one of the disc's sessions");
    if (++trackCount_ > kMaxTracks) return fail(section, "more than 99 tracks");
    const size_t index = point - 1;
    TrackEntry& entry = slots_[index];
    entry.number = static_cast<std::int32_t>(index);
    entry.fileName = imagePath_;
    entry.sectorSize = kCdRawSectorBytes;
    entry.startLba = *address;
    // The first track seen of another session: the image lacks the sectors between the previous
    // lead-out and this start, so they add to the gap. With session 1's lead-out at 10000 and this
    // track at 21400, gap_ grows by 11400, and the track lies at image sector 10000, byte
    // 23520000. The index starts at 0, so a disc's opening session 1 adds no gap.
    if (static_cast<size_t>(*session - 1) != sessionIndex_) {
        gap_ += entry.startLba - previousLeadOut_;
        sessionIndex_ = static_cast<size_t>(*session - 1);
    } else if (index != 0) {
        // The track before was given a length up to the lead-out; now that its successor is known
        // it is cut to end here. Starts 0 and 5000 with a lead-out of 10000 make both 5000 long. A
        // session's last track keeps the lead-out length.
        slots_[index - 1].length = entry.startLba - slots_[index - 1].startLba;
    }
    // Before the first stored sector: nothing of the image is there.
    const std::int64_t stored = entry.startLba - gap_;
    if (stored < 0) return fail(section, "the track starts before the image's first sector");
    entry.dataOffset = static_cast<std::uint64_t>(stored * kCdRawSectorBytes);
    if ((*control & kDataTrackControlBit) == 0) {
        entry.kind = TrackKind::Audio;
    } else {
        // PreGapMode belongs to the session, so its data tracks share one mode; any value but 2 is
        // taken as mode 1. sessionIndex_ was brought up to date above.
        entry.kind = preGapModes_[sessionIndex_] == 2 ? TrackKind::Mode2 : TrackKind::Mode1;
    }
    entry.length = leadOut_ - entry.startLba;
    return true;
}

}  // namespace

ParseResult<TrackTable> parseCloneCd(std::string_view controlText, const std::string& controlPath,
                                     const DataFileLookup& lookup)
{
    TrackTable table;
    table.controlPath = controlPath;
    const std::string expectedImage = imagePathOf(controlPath);
    const auto image = lookup(expectedImage);
    if (!image) return Refusal{"its image file \"" + std::string(lastComponent(expectedImage)) + "\" not found"};
    if (image->size == 0) return Refusal{"its image file \"" + std::string(lastComponent(image->path)) + "\" is empty"};
    std::string imagePath = image->path;

    const auto ini = CcdIniFile::parse(controlText);
    if (!ini) return Refusal{"the control file does not parse: a key before any [section]"};
    const auto required = [&](std::string_view section, std::string_view key) {
        return "[" + std::string(section) + "] " + std::string(key) + " missing or out of range";
    };
    const auto version = requiredDecimal(*ini, "CloneCD", "Version");
    if (!version) return Refusal{required("CloneCD", "Version")};
    if (*version != 2) return Refusal{"CloneCD version " + std::to_string(*version) + " is not read (2 only)"};
    const auto entryCount = requiredDecimal(*ini, "Disc", "TocEntries");
    if (!entryCount) return Refusal{required("Disc", "TocEntries")};
    const auto sessionCount = requiredDecimal(*ini, "Disc", "Sessions");
    if (!sessionCount) return Refusal{required("Disc", "Sessions")};
    // Also bounds the loop below. A count under 1 gives no modes, and then a track entry with a
    // Control value is refused, as no session number can match.
    if (*sessionCount > kMaxSessions) return Refusal{"more than 99 sessions"};
    const auto scrambled = requiredDecimal(*ini, "Disc", "DataTracksScrambled");
    if (!scrambled) return Refusal{required("Disc", "DataTracksScrambled")};
    if (*scrambled != 0) return Refusal{"its data tracks are scrambled, which is not read"};

    std::vector<std::int64_t> preGapModes;
    for (std::int64_t session = 1; session <= *sessionCount; ++session) {
        const std::string section = "Session " + std::to_string(session);
        const auto mode = requiredDecimal(*ini, section, "PreGapMode");
        if (!mode) return Refusal{required(section, "PreGapMode")};
        preGapModes.push_back(*mode);
    }

    EntryReader reader(std::move(imagePath), std::move(preGapModes));
    // The map iterates by number, so ENTRY 10 follows ENTRY 9 whatever their order in the file.
    for (const auto& [number, section] : entrySections(*ini, *entryCount))
        if (!reader.entry(*section)) return Refusal{reader.failure()};
    table.tracks = std::move(reader).tracks();
    return table;
}

ParseResult<TrackTable> parseCloneCdFile(const std::string& controlPath)
{
    const auto text = readControlFile(controlPath, kMaxControlSize, "control file");
    if (!text) return text.refusal();
    return parseCloneCd(*text, controlPath, diskFileLookup());
}

}  // namespace bq
