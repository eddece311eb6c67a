/*
 * Turns one disc content into the files of a chosen layout, returned as a map from file name to
 * bytes, with nothing written to disk. discSetFiles first rejects discs the layout cannot hold,
 * then combines small builders: the data track as user data or raw sectors, the optional audio in
 * front of it, and the sheet or descriptor that goes with them. Raw sector headers, cue sheets,
 * CloneCD entries and DiscJuggler tracks derive their positions from the same sector counts, so a
 * change to the track order has to be made in each of them.
 */
#include "support/disc_layout.h"

#include "support/disc_builder.h"
#include "support/iso_builder.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace bq::test {
namespace {

constexpr std::int32_t kRawSize = 2352;
constexpr std::int32_t kUserSize = 2048;
constexpr std::int32_t kPregap = 150;
constexpr size_t kSubchannelSize = 96;
// Sectors between two sessions on a real disc; DiscJuggler does not store them.
constexpr std::int32_t kSessionGap = 11400;

// Rounds up, so a partly filled last sector counts: 4097 bytes in 2048-byte sectors give 3. Empty
// input gives 0.
std::int32_t sectorsOf(const std::string& bytes, std::int32_t sectorSize)
{
    return static_cast<std::int32_t>((bytes.size() + static_cast<size_t>(sectorSize) - 1) /
                                     static_cast<size_t>(sectorSize));
}

// Without audio this is 0, which puts the data track at the start of the image with no special
// case in the callers.
std::int32_t audioSectors(const DiscContent& disc)
{
    return sectorsOf(disc.audio, kRawSize);
}

// The data track's raw sectors, their headers counting from firstLba.
std::string rawData(const DiscContent& disc, std::int64_t firstLba = 0)
{
    return wrapSectors(disc.data, disc.dataMode == 2 ? SectorLayout::RawMode2 : SectorLayout::RawMode1, firstLba);
}

// Mode-1 data as user data alone, mode-2 data raw: what .iso-like sector files hold.
std::string storedData(const DiscContent& disc)
{
    return disc.dataMode == 2 ? rawData(disc) : disc.data;
}

// There are 75 frames to a second, so 300 becomes 00:04:00. The position counts from the start of
// the bin, so the 150 frames of a Nero cue entry are not added.
std::string msf(std::int32_t frames)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", frames / 75 / 60, frames / 75 % 60, frames % 75);
    return text;
}

// Every track raw, one after another, as a bin or a CloneCD image stores them.
std::string rawTracks(const DiscContent& disc)
{
    // The data headers go on from the audio's sector count: after 300 audio sectors the first one
    // is for sector 300. The audio has to be whole 2352-byte sectors, since nothing is padded here
    // while audioSectors rounds up.
    return disc.audio + rawData(disc, audioSectors(disc));
}

// Both tracks share one file, so the data track's index is its offset in that file: 00:04:00 after
// 300 audio sectors, 00:00:00 when it is the only track and takes number 01.
std::string cueSheet(const std::string& binName, const DiscContent& disc)
{
    const std::string dataMode = disc.dataMode == 2 ? "MODE2/2352" : "MODE1/2352";
    std::string sheet = "FILE \"" + binName + "\" BINARY\r\n";
    if (!disc.audio.empty()) sheet += "  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n";
    sheet += std::string("  TRACK ") + (disc.audio.empty() ? "01 " : "02 ") + dataMode + "\r\n";
    sheet += "    INDEX 01 " + msf(audioSectors(disc)) + "\r\n";
    return sheet;
}

std::string cloneCdEntry(int number, int point, int control, std::int32_t lba)
{
    char text[128];
    std::snprintf(text, sizeof text, "[Entry %d]\r\nSession=1\r\nPoint=0x%02x\r\nControl=0x%02x\r\nPLBA=%d\r\n", number,
                  point, control, lba);
    return text;
}

// The lead-out (point A2) takes entry 0, so each track's entry number equals its track number and
// TocEntries is one more than the tracks. With 300 audio and 20 data sectors the lead-out is at
// 320, track 1 at 0 and track 2 at 300.
std::string cloneCdControl(const DiscContent& disc)
{
    const std::int32_t audio = audioSectors(disc);
    const std::int32_t total = audio + sectorsOf(disc.data, kUserSize);
    const int tracks = disc.audio.empty() ? 1 : 2;
    std::string text =
        "[CloneCD]\r\nVersion=2\r\n[Disc]\r\nTocEntries=" + std::to_string(1 + tracks) +
        "\r\nSessions=1\r\nDataTracksScrambled=0\r\n[Session 1]\r\nPreGapMode=" + std::to_string(disc.dataMode) +
        "\r\n";
    text += cloneCdEntry(0, 0xA2, 0x04, total);
    if (!disc.audio.empty()) text += cloneCdEntry(1, 0x01, 0x00, 0);
    text += cloneCdEntry(tracks, tracks, 0x04, audio);
    return text;
}

// Builds the stored bytes and the track list side by side. Both have to keep the same order,
// because a track header gives sector counts and a disc address but no offset into the file.
std::string discJuggler(const DiscContent& disc)
{
    // Layout 5 sizes: code 0 is 2048 bytes, code 2 is 2352.
    constexpr int kLayout = 5;
    const std::int32_t dataCode = disc.dataMode == 2 ? 2 : 0;
    const std::int32_t dataSize = disc.dataMode == 2 ? kRawSize : kUserSize;
    // Counted by user data in both modes, since a raw sector also carries 2048 bytes of it.
    const std::int32_t dataSectors = sectorsOf(disc.data, kUserSize);
    const std::int32_t audio = audioSectors(disc);

    std::string stored;
    std::vector<JugglerTrack> tracks;
    std::int32_t start = 0;
    if (!disc.audio.empty()) {
        // The values follow the member order of JugglerTrack.
        tracks.push_back({0, 2, kPregap, audio, start, kPregap + audio, std::nullopt, "Audio"});
        stored += std::string(static_cast<size_t>(kPregap) * kRawSize, '\0') + disc.audio;
        // After 300 audio sectors the data track starts at 450, or at 11850 in a session of its
        // own. The gap moves the address only and adds no bytes to stored.
        start += kPregap + audio + (disc.separateSessions ? kSessionGap : 0);
    }
    tracks.push_back({static_cast<std::uint32_t>(disc.dataMode), static_cast<std::uint32_t>(dataCode), kPregap,
                      dataSectors, start, kPregap + dataSectors, std::nullopt, "Data"});
    // The pregap is stored in the track's own sector size: 307200 bytes at 2048, 352800 at 2352.
    stored += std::string(static_cast<size_t>(kPregap) * static_cast<size_t>(dataSize), '\0');
    // The pregap's 150 sectors bring the first data sector to the track's start address.
    stored += disc.dataMode == 2 ? rawData(disc, start) : disc.data;

    // Without audio there is one track, and separateSessions has no effect.
    if (disc.separateSessions && tracks.size() == 2)
        return discJugglerImage(kLayout, stored, {{tracks[0]}, {tracks[1]}});
    return discJugglerImage(kLayout, stored, {tracks});
}

std::string nero(const DiscContent& disc)
{
    // The single track begins at offset 0 of the file; discSetFiles has already refused mode 2.
    return neroImage(disc.data, {neroTao({{0, disc.data.size(), 0, 0}}), neroEnd()});
}

// An .mds file as the program reads its name table: entry count at 160, table offset at 164,
// 16-byte entries whose first bytes give the offset of a zero-terminated name.
std::string mdsDescriptor(const std::string& mdfName)
{
    // The two integers at 160 end at 168, where the table begins. Its one 16-byte entry ends at
    // 184, the offset it gives for the name.
    constexpr std::uint32_t kTable = 168;
    std::string bytes = "MEDIA DESCRIPTOR";
    bytes.resize(160, '\0');
    bytes += le32(1) + le32(kTable);
    bytes += le32(kTable + 16) + std::string(12, '\0');
    return bytes + mdfName + '\0';
}

// Lists the layouts that accept audio, so a newly added one refuses it until named here.
bool dataOnly(DiscLayout layout)
{
    return layout != DiscLayout::CueBin && layout != DiscLayout::CloneCd && layout != DiscLayout::CloneCdCue &&
           layout != DiscLayout::DiscJuggler;
}

}  // namespace

const char* layoutName(DiscLayout layout)
{
    // With no default case, a compiler can warn about an enumerator that lacks a name.
    switch (layout) {
        case DiscLayout::Iso:
            return "iso";
        case DiscLayout::PlainBin:
            return "plain bin";
        case DiscLayout::RawBin:
            return "raw bin";
        case DiscLayout::RawImg:
            return "raw img";
        case DiscLayout::CueBin:
            return "cue+bin";
        case DiscLayout::CloneCd:
            return "CloneCD";
        case DiscLayout::CloneCdCue:
            return "CloneCD with a cue sheet";
        case DiscLayout::DiscJuggler:
            return "DiscJuggler";
        case DiscLayout::Nero:
            return "Nero";
        case DiscLayout::Alcohol:
            return "Alcohol";
        case DiscLayout::BlindWrite:
            return "BlindWrite";
    }
    return "?";
}

std::map<std::string, std::string> discSetFiles(std::string_view baseName, DiscLayout layout, const DiscContent& disc)
{
    // The builders for these layouts never look at the audio, so without this check it would be
    // dropped silently.
    if (!disc.audio.empty() && dataOnly(layout)) throw std::invalid_argument("this layout holds a data track only");
    if (layout == DiscLayout::Nero && disc.dataMode != 1) throw std::invalid_argument("Nero sets are mode 1 here");
    const std::string base(baseName);
    switch (layout) {
        case DiscLayout::Iso:
            return {{base + ".iso", disc.data}};
        case DiscLayout::PlainBin:
            return {{base + ".bin", disc.data}};
        case DiscLayout::RawBin:
            return {{base + ".bin", rawData(disc)}};
        case DiscLayout::RawImg:
            return {{base + ".img", rawData(disc)}};
        case DiscLayout::CueBin:
            return {{base + ".cue", cueSheet(base + ".bin", disc)}, {base + ".bin", rawTracks(disc)}};
        case DiscLayout::CloneCd:
        case DiscLayout::CloneCdCue: {
            const std::string image = rawTracks(disc);
            // 96 bytes for each raw sector: 320 sectors give 30720.
            std::string subchannel(image.size() / kRawSize * kSubchannelSize, '\0');
            for (size_t i = 0; i < subchannel.size(); i += kSubchannelSize)
                subchannel[i] = '\x80';  // P bit of each sector
            std::map<std::string, std::string> files{
                {base + ".ccd", cloneCdControl(disc)}, {base + ".img", image}, {base + ".sub", subchannel}};
            if (layout == DiscLayout::CloneCdCue) files[base + ".cue"] = cueSheet(base + ".img", disc);
            return files;
        }
        case DiscLayout::DiscJuggler:
            return {{base + ".cdi", discJuggler(disc)}};
        case DiscLayout::Nero:
            return {{base + ".nrg", nero(disc)}};
        case DiscLayout::Alcohol:
            return {{base + ".mds", mdsDescriptor(base + ".mdf")}, {base + ".mdf", storedData(disc)}};
        case DiscLayout::BlindWrite:
            // The 16-byte signature and the zeros make 256 bytes; the .b5i is not named in them.
            return {{base + ".b5t", std::string("BWT5 STREAM SIGN") + std::string(240, '\0')},
                    {base + ".b5i", storedData(disc)}};
    }
    throw std::invalid_argument("unknown layout");
}

}  // namespace bq::test
