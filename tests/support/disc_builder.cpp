/*
 * Assembles DiscJuggler and Nero disc images in memory as byte strings, from integer writers up to
 * whole files. A DiscJuggler description takes its field positions from a table chosen by layout
 * number and goes behind the sectors, followed by a locator. A Nero image is a run of chunks
 * behind the sectors, closed by a footer with the first chunk's offset. Sizes and locators are
 * computed from finished strings, so a payload or description has to be complete before its size
 * is written.
 */
#include "support/disc_builder.h"

#include "support/file_bytes.h"
#include "support/iso_builder.h"
#include "support/rom_builder.h"

#include <array>
#include <cstdlib>
#include <stdexcept>

namespace bq::test {
namespace {

// Byte i of the value, counted from the lowest, goes to position i, or to count - 1 - i when
// big-endian: 0x1234 in two bytes is 34 12 or 12 34. Bits beyond count bytes are dropped.
std::string bytesOf(std::uint64_t value, int count, bool bigEndian)
{
    std::string out(static_cast<size_t>(count), '\0');
    for (int i = 0; i < count; ++i) {
        const auto byte = static_cast<char>((value >> (8 * i)) & 0xFF);
        out[static_cast<size_t>(bigEndian ? count - 1 - i : i)] = byte;
    }
    return out;
}

// Where each DiscJuggler layout keeps a track header's fields; positions after the name count
// from the header's start and include the name length N.
struct JugglerLayout {
    // Whether the closing locator gives the description's distance from the end of the file
    // instead of its position.
    bool fromEnd;
    size_t prologue;
    std::string_view mark;
    // Both lie before the name, so they are not shifted by N.
    size_t markAt, nameLengthAt;
    // headerSize is the length with an empty name; a real header is N bytes longer.
    size_t pregapAt, lengthAt, modeAt, startAt, totalAt, codeAt, checkAt, headerSize;
    size_t trailer;
};

// The explicit length keeps the mark whole: a view made from the pointer alone would end at the
// first zero byte.
constexpr std::string_view kMark20("\x00\x00\x01\x00\x00\x00\xFF\xFF\xFF\xFF\x00\x00\x01\x00\x00\x00\xFF\xFF\xFF\xFF",
                                   20);
constexpr std::string_view kMark7("\x00\x00\x00\x00\x01\x00\x00\x00\xFF\xFF\xFF\xFF\x01\x00\x00\x00\xFF\xFF\xFF\xFF",
                                  20);
constexpr std::string_view kMark8("\x00\x00\x00\x00\xFF\xFF\xFF\xFF", 8);

const JugglerLayout& jugglerLayout(int layout)
{
    static const std::array<JugglerLayout, 8> layouts = {{
        {false, 4, kMark20, 8, 32, 58, 62, 72, 88, 92, 112, 121, 236, 9},
        {true, 4, kMark20, 0, 24, 50, 54, 64, 80, 84, 104, 113, 228, 9},
        {true, 4, kMark20, 0, 24, 58, 62, 72, 88, 92, 112, 121, 236, 9},
        {false, 4, kMark20, 0, 24, 50, 54, 64, 80, 84, 104, 113, 150, 7},
        {false, 4, kMark20, 0, 24, 50, 54, 64, 80, 84, 104, 113, 141, 8},
        {false, 4, kMark20, 0, 24, 47, 51, 59, 75, 79, 100, 108, 132, 12},
        {false, 2, kMark7, 0, 24, 43, 47, 59, 75, 79, 100, 108, 130, 14},
        {false, 0, kMark8, 0, 12, 31, 35, 47, 63, 67, 92, 100, 120, 12},
    }};
    if (layout < 1 || layout > 8) throw std::invalid_argument("no such DiscJuggler layout");
    return layouts[static_cast<size_t>(layout - 1)];
}

// Starts from zeros and fills in the known fields. With layout 5 and a five-letter name the header
// has 141 + 5 = 146 bytes, and the pregap lands at 50 + 5 = 55.
std::string jugglerHeader(const JugglerLayout& layout, const JugglerTrack& track)
{
    // The name's length is stored in a single byte.
    if (track.name.size() > 255) throw std::invalid_argument("track name too long");
    const size_t n = track.name.size();
    std::string header(layout.headerSize + n, '\0');
    header.replace(layout.markAt, layout.mark.size(), layout.mark);
    header[layout.nameLengthAt] = static_cast<char>(n);
    header.replace(layout.nameLengthAt + 1, n, track.name);
    const auto put = [&](size_t at, std::uint32_t value) { header.replace(n + at, 4, le32(value)); };
    put(layout.pregapAt, static_cast<std::uint32_t>(track.pregap));
    put(layout.lengthAt, static_cast<std::uint32_t>(track.length));
    put(layout.modeAt, track.mode);
    put(layout.startAt, static_cast<std::uint32_t>(track.start));
    put(layout.totalAt, static_cast<std::uint32_t>(track.total));
    put(layout.codeAt, track.sectorSizeCode);
    // Giving a check other than total yields a header whose two totals disagree.
    put(layout.checkAt, static_cast<std::uint32_t>(track.check.value_or(track.total)));
    return header;
}

// Takes 0 to 99: 59 becomes the byte 0x59. From 100 on the tens no longer fit a decimal digit.
std::string bcd(int value)
{
    return std::string(1, static_cast<char>(((value / 10) << 4) | (value % 10)));
}

}  // namespace

std::string le16(std::uint16_t value)
{
    return bytesOf(value, 2, false);
}
std::string le32(std::uint32_t value)
{
    return bytesOf(value, 4, false);
}
std::string be16(std::uint16_t value)
{
    return bytesOf(value, 2, true);
}
std::string be32(std::uint32_t value)
{
    return bytesOf(value, 4, true);
}
std::string be64(std::uint64_t value)
{
    return bytesOf(value, 8, true);
}

std::string discJugglerDescription(int layout, const std::vector<JugglerSession>& sessions,
                                   std::optional<std::int16_t> sessionCount)
{
    const JugglerLayout& form = jugglerLayout(layout);
    // A given count may be negative: -1 is stored as FF FF. It replaces this field alone; the
    // sessions passed in are still written in full.
    std::string out =
        le16(static_cast<std::uint16_t>(sessionCount.value_or(static_cast<std::int16_t>(sessions.size()))));
    for (const JugglerSession& session : sessions) {
        out += le16(static_cast<std::uint16_t>(session.size()));
        out += std::string(form.prologue, '\0');
        for (const JugglerTrack& track : session) out += jugglerHeader(form, track);
        out += std::string(form.trailer, '\0');
    }
    return out;
}

std::string discJugglerImage(int layout, std::string_view sectors, const std::vector<JugglerSession>& sessions)
{
    const std::string description = discJugglerDescription(layout, sessions);
    // The locator's own 4 bytes belong to the distance from the end. With 4096 bytes of sectors
    // and a 200-byte description the value is 204 from the end, or 4096 as a position.
    const std::uint64_t locator = jugglerLayout(layout).fromEnd ? description.size() + 4 : sectors.size();
    return std::string(sectors) + description + le32(static_cast<std::uint32_t>(locator));
}

// Overwrites any start the tracks came with. From 0, with totals of 450 and 1150, they start at 0
// and 450; total includes the pregap, so the runs leave no gap.
JugglerSession consecutiveTracks(std::int32_t start, const std::vector<JugglerTrack>& tracks)
{
    JugglerSession session = tracks;
    for (JugglerTrack& track : session) {
        track.start = start;
        start += track.total;
    }
    return session;
}

// The size covers the payload alone, not the identifier and size in front of it. The identifier's
// length is not checked and has to be four characters.
std::string neroChunk(std::string_view id, std::string_view payload)
{
    return std::string(id) + be32(static_cast<std::uint32_t>(payload.size())) + std::string(payload);
}

std::string neroCue(const std::vector<NeroCueEntry>& entries, bool wide)
{
    std::string payload;
    for (const NeroCueEntry& entry : entries) {
        payload += static_cast<char>(entry.control);
        payload += static_cast<char>(entry.track);
        payload += static_cast<char>(entry.index);
        payload += '\0';
        if (wide) {
            // LBA 0 is frame 150, so frame 0 becomes -150, stored as FF FF FF 6A.
            payload += be32(static_cast<std::uint32_t>(entry.frame - 150));
        } else {
            const std::int64_t frame = entry.frame;
            // Frame 150 is two seconds, stored as 00 00 02 00. The leading zero has to stay a
            // char: as a string literal it would count as empty and the entry would lose a byte.
            payload += '\0' + bcd(static_cast<int>(frame / 75 / 60)) + bcd(static_cast<int>(frame / 75 % 60)) +
                       bcd(static_cast<int>(frame % 75));
        }
    }
    return neroChunk(wide ? "CUEX" : "CUES", payload);
}

std::string neroDao(const std::vector<NeroDaoTrack>& tracks, bool wide)
{
    const auto offset = [wide](std::uint64_t value) {
        return wide ? be64(value) : be32(static_cast<std::uint32_t>(value));
    };
    std::string entries;
    for (const NeroDaoTrack& track : tracks) {
        entries += std::string(12, '\0') + be16(track.sectorSize) + be32(track.mode);
        entries += offset(track.index0) + offset(track.index1) + offset(track.end);
    }
    // Both sizes, a 14-byte catalogue number, TOC type, first and last track.
    const std::string head = std::string(14, '\0') + be16(0) + '\x01' + static_cast<char>(tracks.size());
    // Counts its own 4 bytes, so it equals the size neroChunk writes: one narrow track gives 4 +
    // 18 + 30 = 52.
    const auto size = static_cast<std::uint32_t>(4 + head.size() + entries.size());
    return neroChunk(wide ? "DAOX" : "DAOI", be32(size) + head + entries);
}

// An entry takes 20 bytes, or 32 when wide, where mode and start stay 32-bit.
std::string neroTao(const std::vector<NeroTaoTrack>& tracks, bool wide)
{
    std::string payload;
    for (const NeroTaoTrack& track : tracks) {
        if (wide) {
            payload += be64(track.offset) + be64(track.bytes) + be32(track.mode) + be32(track.start) + be64(0);
        } else {
            payload += be32(static_cast<std::uint32_t>(track.offset)) + be32(static_cast<std::uint32_t>(track.bytes)) +
                       be32(track.mode) + be32(track.start) + be32(0);
        }
    }
    return neroChunk(wide ? "ETN2" : "ETNF", payload);
}

std::string neroEnd()
{
    return neroChunk("END!", "");
}

std::string neroImage(std::string_view sectors, const std::vector<std::string>& chunks, bool wideFooter)
{
    std::string out(sectors);
    for (const std::string& chunk : chunks) out += chunk;
    // The chunks follow the sectors directly, so the sectors' size is the first chunk's offset.
    if (wideFooter) return out + "NER5" + be64(sectors.size());
    return out + "NERO" + be32(static_cast<std::uint32_t>(sectors.size()));
}

// Any mode other than 1 is written as mode 2.
std::string rawSectors(std::string_view userData, int mode, std::int64_t firstLba)
{
    return wrapSectors(userData, mode == 1 ? SectorLayout::RawMode1 : SectorLayout::RawMode2, firstLba);
}

// Only the root folder is created, so a name with a folder in it makes writeBytes throw unless
// that folder exists. Files left in iso-root by an earlier call go into the image too, so each
// image needs a fresh work folder.
std::optional<std::string> genisoimageIso(const std::filesystem::path& workFolder,
                                          const std::vector<std::pair<std::string, std::string>>& files)
{
    const std::filesystem::path root = workFolder / "iso-root";
    std::filesystem::create_directories(root);
    for (const auto& [name, bytes] : files) writeBytes(root / name, bytes);
    const std::filesystem::path iso = workFolder / "made.iso";
    if (makeIso(root, iso, {"-V", "BQTEST"}).exitStatus != 0) return std::nullopt;
    return readBytes(iso);
}

}  // namespace bq::test
