#pragma once

// Synthetic disc images for the disc readers: the descriptions and chunks each format keeps at
// the end of its sectors, written field by field from the formats' documented layouts, and
// raw sectors around user data. No commercial data.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bq::test {

// Big- and little-endian integers as stored.
std::string le16(std::uint16_t value);
std::string le32(std::uint32_t value);
std::string be16(std::uint16_t value);
std::string be32(std::uint32_t value);
std::string be64(std::uint64_t value);

// ---- DiscJuggler (.cdi) ----

// One track header's fields; every field the readers do not read is written as zero bytes.
struct JugglerTrack {
    std::uint32_t mode = 1;  // 0 audio, 1 mode 1, 2 mode 2
    std::uint32_t sectorSizeCode = 0;
    std::int32_t pregap = 0;  // sectors stored before index 01
    std::int32_t length = 0;
    std::int32_t start = 0;             // absolute sector where the track's stored run begins
    std::int32_t total = 0;             // stored sectors, pregap included
    std::optional<std::int32_t> check;  // the total, unless given
    std::string name = "Track";
};
using JugglerSession = std::vector<JugglerTrack>;

// The description as layout 1 to 8 writes it: session count, then per session its track count,
// prologue, track headers and trailer. sessionCount replaces the true count when given.
std::string discJugglerDescription(int layout, const std::vector<JugglerSession>& sessions,
                                   std::optional<std::int16_t> sessionCount = std::nullopt);
// The sectors, the description, and the 4-byte locator the layout reads the description's start
// from (its position, or its distance from the end of the file).
std::string discJugglerImage(int layout, std::string_view sectors, const std::vector<JugglerSession>& sessions);
// Tracks stored one after another from sector start on, in one session.
JugglerSession consecutiveTracks(std::int32_t start, const std::vector<JugglerTrack>& tracks);

// ---- Nero (.nrg) ----

// A cue entry: frame is the absolute MSF position in frames (LBA + 150).
struct NeroCueEntry {
    std::uint8_t control = 0x41;
    std::uint8_t track = 1;  // BCD, 0xAA for the lead-out
    std::uint8_t index = 1;  // BCD
    std::int64_t frame = 0;
};
struct NeroDaoTrack {
    std::uint16_t sectorSize = 2352;
    std::uint32_t mode = 0;
    std::uint64_t index0 = 0;
    std::uint64_t index1 = 0;
    std::uint64_t end = 0;
};
struct NeroTaoTrack {
    std::uint64_t offset = 0;
    std::uint64_t bytes = 0;
    std::uint32_t mode = 0;
    std::uint32_t start = 0;
};

// Identifier, 32-bit big-endian payload size, payload.
std::string neroChunk(std::string_view id, std::string_view payload);
// "CUES" (MSF in BCD) or, wide, "CUEX" (32-bit LBA).
std::string neroCue(const std::vector<NeroCueEntry>& entries, bool wide = false);
// "DAOI" (32-bit offsets) or, wide, "DAOX" (64-bit offsets).
std::string neroDao(const std::vector<NeroDaoTrack>& tracks, bool wide = false);
// "ETNF" (32-bit) or, wide, "ETN2" (64-bit).
std::string neroTao(const std::vector<NeroTaoTrack>& tracks, bool wide = false);
std::string neroEnd();
// The sectors, the chunks, then the footer that points at the first chunk: "NERO" and a 32-bit
// offset, or, wide, "NER5" and a 64-bit offset.
std::string neroImage(std::string_view sectors, const std::vector<std::string>& chunks, bool wideFooter = false);

// ---- Sectors ----

// Each 2048 bytes of user data in a raw 2352-byte sector of mode 1 (sync, header, data, zero
// error codes) or mode 2 form 1 (sync, header, 8-byte subheader, data, zeros). The header's
// address counts from firstLba.
std::string rawSectors(std::string_view userData, int mode, std::int64_t firstLba = 0);

// An ISO9660 image of the named files made by genisoimage; none when it is not installed or fails.
std::optional<std::string> genisoimageIso(const std::filesystem::path& workFolder,
                                          const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace bq::test
