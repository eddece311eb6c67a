#include "disc/disc_juggler.h"

#include "disc/cd_sector.h"
#include "support/disc_builder.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace bq {
namespace {

using test::JugglerSession;
using test::JugglerTrack;

const std::string kPath = "/images/game.cdi";
// Stands in for the sectors; its bytes make a 16-bit count read from them far above 99.
const std::string kSectors(4096, 'S');
// Sectors between the end of one session and the start of the next on a real disc.
constexpr std::int32_t kSessionGap = 11400;

// A track as the test expects it, worked out from the format's plain rule rather than the
// parser's running arithmetic: the image stores every track's sectors, pregap included, one
// after another at its own sector size, and nothing between sessions.
struct Stored {
    JugglerTrack track;
    std::uint32_t sectorSize;
    TrackKind kind;
};

TrackTable expectedTable(const std::vector<std::vector<Stored>>& sessions)
{
    TrackTable table;
    table.controlPath = kPath;
    std::uint64_t stored = 0;
    for (const auto& session : sessions) {
        for (const Stored& s : session) {
            TrackEntry& entry = table.tracks.emplace_back();
            entry.number = static_cast<std::int32_t>(table.tracks.size() - 1);
            entry.fileName = kPath;
            entry.kind = s.kind;
            entry.sectorSize = s.sectorSize;
            entry.dataOffset = stored + std::uint64_t(s.track.pregap) * s.sectorSize;
            entry.startLba = std::int64_t{s.track.pregap} + s.track.start - 150;
            entry.length = s.track.length;
            stored += std::uint64_t(s.track.total) * s.sectorSize;
        }
    }
    return table;
}

std::vector<JugglerSession> sessionsOf(const std::vector<std::vector<Stored>>& stored)
{
    std::vector<JugglerSession> sessions;
    for (const auto& session : stored) {
        JugglerSession& out = sessions.emplace_back();
        for (const Stored& s : session) out.push_back(s.track);
    }
    return sessions;
}

void expectTable(const ParseResult<TrackTable>& actual, const TrackTable& expected)
{
    ASSERT_TRUE(actual.has_value());
    EXPECT_EQ(actual->controlPath, expected.controlPath);
    ASSERT_EQ(actual->tracks.size(), expected.tracks.size());
    for (size_t i = 0; i < expected.tracks.size(); ++i) {
        SCOPED_TRACE("track " + std::to_string(i));
        const TrackEntry& a = actual->tracks[i];
        const TrackEntry& e = expected.tracks[i];
        EXPECT_EQ(a.number, e.number);
        EXPECT_EQ(a.fileName, e.fileName);
        EXPECT_EQ(a.kind, e.kind);
        EXPECT_EQ(a.sectorSize, e.sectorSize);
        EXPECT_EQ(a.dataOffset, e.dataOffset);
        EXPECT_EQ(a.startLba, e.startLba);
        EXPECT_EQ(a.length, e.length);
    }
}

JugglerTrack track(std::uint32_t mode, std::uint32_t code, std::int32_t pregap, std::int32_t length, std::int32_t start,
                   std::string name = "Track")
{
    return JugglerTrack{mode, code, pregap, length, start, pregap + length + 2, std::nullopt, std::move(name)};
}

// Two sessions of three tracks with names of different lengths, sizes that differ from raw
// sectors and a gap between the sessions: every field of the placement shows.
std::vector<std::vector<Stored>> twoSessionDisc()
{
    const JugglerTrack first = track(2, 1, 150, 300, 0, "Data");
    const JugglerTrack second = track(1, 0, 2, 75, first.start + first.total, "");
    const std::int32_t sessionTwo = second.start + second.total + kSessionGap;
    const JugglerTrack third = track(2, 0, 150, 50, sessionTwo, "Session two, track 3");
    return {{{first, kCdMode2SectorBytes, TrackKind::Mode2}, {second, kCdUserDataBytes, TrackKind::Mode1}},
            {{third, kCdUserDataBytes, TrackKind::Mode2}}};
}

TEST(DiscJuggler, EachLayoutIsReadByItselfOnly)
{
    const auto disc = twoSessionDisc();
    const TrackTable expected = expectedTable(disc);
    for (int layout = 1; layout <= kDiscJugglerLayoutCount; ++layout) {
        SCOPED_TRACE("written in layout " + std::to_string(layout));
        const MemoryByteSource image(test::discJugglerImage(layout, kSectors, sessionsOf(disc)));
        for (int reader = 1; reader <= kDiscJugglerLayoutCount; ++reader) {
            const auto table = parseDiscJugglerLayout(image, kPath, reader);
            EXPECT_EQ(table.has_value(), reader == layout) << "read by layout " << reader;
        }
        expectTable(parseDiscJuggler(image, kPath), expected);
    }
}

TEST(DiscJuggler, SectorSizeCodesMeanWhatTheirLayoutsMapSays)
{
    struct Case {
        int layout;
        std::uint32_t code;
        std::optional<std::uint32_t> size;  // none: refused
    };
    const std::vector<Case> cases = {
        {8, 3, kCdRawSectorBytes},
        {1, 3, std::nullopt},
        {2, 3, std::nullopt},
        {3, 3, std::nullopt},
        {4, 3, std::nullopt},
        {5, 3, std::nullopt},
        {6, 3, std::nullopt},
        {7, 3, kCdRawSubchannelSectorBytes},
        {8, 0, kCdUserDataBytes},
        {8, 1, kCdMode2SectorBytes},
        {8, 2, std::nullopt},
        {8, 4, std::nullopt},
        {8, 5, kCdRawSubchannelSectorBytes},
        {8, 6, std::nullopt},
        {5, 0, kCdUserDataBytes},
        {5, 1, kCdMode2SectorBytes},
        {5, 2, kCdRawSectorBytes},
        {5, 4, kCdRawSubchannelSectorBytes},
        {5, 5, std::nullopt},
        {5, 9, std::nullopt},
        {7, 2, kCdRawSectorBytes},
        {7, 4, kCdRawSubchannelSectorBytes},
        {7, 5, kCdRawSubchannelSectorBytes},
        {7, 200, kCdRawSubchannelSectorBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("layout " + std::to_string(c.layout) + ", code " + std::to_string(c.code));
        // The second track's offset shows that the size also sets where the next track lies.
        const JugglerTrack sized = track(1, c.code, 150, 20, 0);
        const JugglerTrack after = track(1, 0, 2, 10, sized.total);
        const MemoryByteSource image(test::discJugglerImage(c.layout, kSectors, {{sized, after}}));
        const auto table = parseDiscJugglerLayout(image, kPath, c.layout);
        ASSERT_EQ(table.has_value(), c.size.has_value());
        if (!c.size) continue;
        expectTable(table,
                    expectedTable({{{sized, *c.size, TrackKind::Mode1}, {after, kCdUserDataBytes, TrackKind::Mode1}}}));
    }
}

TEST(DiscJuggler, ModesGiveTrackKinds)
{
    struct Case {
        std::uint32_t mode;
        std::optional<TrackKind> kind;
    };
    for (const Case& c : std::vector<Case>{{0, TrackKind::Audio},
                                           {1, TrackKind::Mode1},
                                           {2, TrackKind::Mode2},
                                           {3, std::nullopt},
                                           {4, std::nullopt},
                                           {0xFFFFFFFF, std::nullopt}}) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        const MemoryByteSource image(test::discJugglerImage(5, kSectors, {{track(c.mode, 2, 150, 20, 0)}}));
        const auto table = parseDiscJuggler(image, kPath);
        ASSERT_EQ(table.has_value(), c.kind.has_value());
        if (c.kind) {
            EXPECT_EQ(table->tracks.at(0).kind, *c.kind);
        }
    }
}

std::vector<JugglerTrack> manyTracks(int count)
{
    std::vector<JugglerTrack> tracks;
    for (int i = 0; i < count; ++i) tracks.push_back(track(1, 0, 0, 3, 0));
    return tracks;
}

TEST(DiscJuggler, TrackAndSessionCountsAreBounded)
{
    struct Case {
        const char* what;
        std::vector<JugglerSession> sessions;
        std::optional<std::int16_t> sessionCount;
        std::optional<size_t> tracks;  // none: refused
    };
    const std::vector<Case> cases = {
        {"99 tracks in one session", {test::consecutiveTracks(0, manyTracks(99))}, std::nullopt, 99},
        {"100 tracks in one session", {test::consecutiveTracks(0, manyTracks(100))}, std::nullopt, std::nullopt},
        {"the 100th track in a second session",
         {test::consecutiveTracks(0, manyTracks(60)), test::consecutiveTracks(20000, manyTracks(40))},
         std::nullopt,
         std::nullopt},
        {"99 tracks over two sessions",
         {test::consecutiveTracks(0, manyTracks(60)), test::consecutiveTracks(20000, manyTracks(39))},
         std::nullopt,
         99},
        {"no session", {{track(1, 0, 150, 20, 0)}}, 0, std::nullopt},
        {"100 sessions", {{track(1, 0, 150, 20, 0)}}, 100, std::nullopt},
        {"more sessions than described", {{track(1, 0, 150, 20, 0)}}, 2, std::nullopt},
        {"a negative session count: an empty disc", {{track(1, 0, 150, 20, 0)}}, -1, 0},
        {"an empty session before a track", {{}, {track(1, 0, 150, 20, 0)}}, std::nullopt, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string image =
            kSectors + test::discJugglerDescription(5, c.sessions, c.sessionCount) + test::le32(kSectors.size());
        // Counts are a layout's own rule; an earlier layout may read an empty session as
        // another disc, so the layout is asked directly, and a refusal must hold for all.
        const auto table = parseDiscJugglerLayout(MemoryByteSource(image), kPath, 5);
        ASSERT_EQ(table.has_value(), c.tracks.has_value());
        if (!c.tracks) {
            EXPECT_FALSE(parseDiscJuggler(MemoryByteSource(image), kPath).has_value());
            continue;
        }
        {
            EXPECT_EQ(table->tracks.size(), *c.tracks);
            EXPECT_EQ(table->controlPath, kPath);
        }
    }
}

TEST(DiscJuggler, BrokenDescriptionsAreRefused)
{
    const auto disc = sessionsOf(twoSessionDisc());
    const std::string description = test::discJugglerDescription(5, disc);
    const std::string locator = test::le32(kSectors.size());
    // Where layout 5 puts the first track's mark: session count, track count, prologue.
    const size_t firstMark = kSectors.size() + 2 + 2 + 4;
    const auto withTrack = [&](JugglerTrack changed) {
        auto sessions = disc;
        sessions[1][0] = std::move(changed);
        return test::discJugglerImage(5, kSectors, sessions);
    };
    JugglerTrack checkDiffers = disc[1][0];
    checkDiffers.check = checkDiffers.total + 1;
    JugglerTrack noSectors = disc[1][0];
    noSectors.total = 0;
    std::string brokenMark = test::discJugglerImage(5, kSectors, disc);
    brokenMark[firstMark + 2] = '\x02';

    struct Case {
        const char* what;
        std::string image;
    };
    const std::vector<Case> cases = {
        {"empty", ""},
        {"shorter than the locator", "\x01\x00\x00"},
        {"only a locator", locator},
        {"check differs from the total", withTrack(checkDiffers)},
        {"a track of no sectors", withTrack(noSectors)},
        {"a broken mark", brokenMark},
        {"a locator beyond the end", kSectors + description + test::le32(0x7FFFFFF0)},
        {"a locator at the locator", kSectors + description + test::le32(kSectors.size() + description.size())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(parseDiscJuggler(MemoryByteSource(c.image), kPath).has_value());
    }
}

TEST(DiscJuggler, EveryTruncationOfTheDescriptionIsRefused)
{
    // The bytes of each layout after the last track's check field: the rest of its header and
    // the session trailer. They are never read, so a file may end in them.
    constexpr std::array<size_t, kDiscJugglerLayoutCount> kUnreadTail = {120, 120, 120, 40, 32, 32, 32, 28};
    // The locator now stands where the description's missing bytes were; its first byte (0x57)
    // is none that the description holds, so a cut cannot be mended by it.
    const std::string sectors(0x1357, 'S');
    for (int layout = 1; layout <= kDiscJugglerLayoutCount; ++layout) {
        // One session: past the last session the locator's own bytes could pass for an empty
        // one, which no parser can tell from a real one.
        const std::string description = test::discJugglerDescription(layout, sessionsOf({twoSessionDisc()[0]}));
        const size_t read = description.size() - kUnreadTail[static_cast<size_t>(layout - 1)];
        // The file ends within what the parser reads: every such cut must be refused.
        for (size_t kept = 0; kept < read; ++kept) {
            const std::string cut = description.substr(0, kept);
            const std::uint32_t fromEnd = static_cast<std::uint32_t>(cut.size() + 4);
            const std::string locator = layout == 2 || layout == 3 ? test::le32(fromEnd) : test::le32(sectors.size());
            const MemoryByteSource image(sectors + cut + locator);
            ASSERT_FALSE(parseDiscJugglerLayout(image, kPath, layout).has_value())
                << "layout " << layout << " cut to " << kept << " bytes";
        }
    }
}

TEST(DiscJuggler, FileIsReadWhereItLies)
{
    test::TempFolder folder;
    const auto disc = twoSessionDisc();
    TrackTable expected = expectedTable(disc);
    const std::string path = (folder / "disc.cdi").string();
    expected.controlPath = path;
    for (TrackEntry& entry : expected.tracks) entry.fileName = path;
    test::writeBytes(path, test::discJugglerImage(3, kSectors, sessionsOf(disc)));
    expectTable(parseDiscJugglerFile(path), expected);
    EXPECT_FALSE(parseDiscJugglerFile((folder / "missing.cdi").string()).has_value());
    EXPECT_FALSE(parseDiscJugglerFile(folder.path().string()).has_value());
}

// The data track's user data, read back at the offset and sector size the parser reports,
// equals the ISO image genisoimage made.
TEST(DiscJuggler, DataTrackAroundARealIsoReadsBack)
{
    test::TempFolder folder;
    std::mt19937 noise(7);
    std::string payload(50000, '\0');
    for (char& byte : payload) byte = static_cast<char>(noise());
    const auto iso =
        test::genisoimageIso(folder.path(), {{"README.TXT", "Barrowquint test disc\n"}, {"DATA.BIN", payload}});
    if (!iso) GTEST_SKIP() << "genisoimage is not installed or failed";
    ASSERT_EQ(iso->size() % kCdUserDataBytes, 0u);
    const auto isoSectors = static_cast<std::int32_t>(iso->size() / kCdUserDataBytes);

    struct Case {
        int layout;
        std::uint32_t audioCode;  // 2352 bytes in the layout's map
        std::uint32_t dataCode;
        std::uint32_t dataMode;
        int rawMode;  // 0: 2048-byte sectors as they are
        std::uint32_t sectorSize;
        std::uint64_t userOffset;
    };
    const std::vector<Case> cases = {
        {5, 2, 0, 1, 0, kCdUserDataBytes, 0},
        {1, 2, 1, 2, 0, kCdMode2SectorBytes, 0},
        {7, 2, 2, 2, 2, kCdRawSectorBytes, kCdRawMode2DataOffset},
        {8, 3, 3, 1, 1, kCdRawSectorBytes, kCdSyncHeaderBytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("layout " + std::to_string(c.layout));
        const JugglerTrack audio{0, c.audioCode, 150, 75, 0, 225, std::nullopt, "Audio"};
        const JugglerTrack data{c.dataMode,        c.dataCode,       150,          isoSectors,
                                225 + kSessionGap, 150 + isoSectors, std::nullopt, "Data"};
        std::string stored;
        for (std::int64_t i = 0; i < std::int64_t{audio.total} * kCdRawSectorBytes; ++i)
            stored += static_cast<char>(noise());
        std::string userData = *iso;
        if (c.sectorSize == kCdMode2SectorBytes) {
            // 2336-byte sectors keep an 8-byte subheader before the user data; none here.
            std::string padded;
            for (size_t at = 0; at < iso->size(); at += kCdUserDataBytes)
                padded += iso->substr(at, kCdUserDataBytes) + std::string(kCdMode2SectorBytes - kCdUserDataBytes, '\0');
            userData = padded;
        } else if (c.rawMode != 0) {
            userData = test::rawSectors(*iso, c.rawMode, data.start + data.pregap - 150);
        }
        stored += std::string(std::size_t(150) * c.sectorSize, '\0') + userData;
        const std::string path = (folder / ("disc" + std::to_string(c.layout) + ".cdi")).string();
        test::writeBytes(path, test::discJugglerImage(c.layout, stored, {{audio}, {data}}));

        const auto table = parseDiscJugglerFile(path);
        ASSERT_TRUE(table.has_value());
        ASSERT_EQ(table->tracks.size(), 2u);
        const TrackEntry& track = table->tracks[1];
        EXPECT_EQ(table->tracks[0].kind, TrackKind::Audio);
        EXPECT_EQ(track.sectorSize, c.sectorSize);
        EXPECT_EQ(track.fileName, path);
        const std::string file = test::readBytes(path);
        for (std::int32_t i = 0; i < isoSectors; ++i) {
            const std::uint64_t at = track.dataOffset + std::uint64_t(i) * track.sectorSize + c.userOffset;
            ASSERT_LE(at + kCdUserDataBytes, file.size());
            ASSERT_EQ(file.compare(at, kCdUserDataBytes, *iso, std::size_t(i) * kCdUserDataBytes, kCdUserDataBytes), 0)
                << "sector " << i;
        }
    }
}

}  // namespace
}  // namespace bq
