#pragma once

// A GD-ROM dump as a .gdi list and its track files: a low-density data track at sector 0, an
// audio track, and the high-density data track at sector 45000 that holds the boot area and a
// file system whose sector numbers count from the disc's start, as a GD-ROM records them. The
// file systems are made by genisoimage (-C 0,45000 places the high-density one).

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace bq::test {

inline constexpr long kHighDensityStart = 45000;
inline constexpr long kAudioTrackStart = 750;

// The high-density area's content.
struct GdRomContent {
    std::string productNumber;                 // as the boot area stores it, e.g. "T-1234M"
    std::map<std::string, std::string> files;  // below the high-density file system's root
};

// What the three track files are called; a name with blanks is quoted in the list.
struct GdRomTrackNames {
    std::string lowDensity = "track01.bin";
    std::string audio = "track02.raw";
    std::string highDensity = "track03.bin";
};

// The boot area of the high-density track's first sector: "SEGA SEGAKATANA", the maker, and
// the product number 64 bytes in.
std::string dreamcastBootArea(std::string_view productNumber);

// The list's text (CR LF lines) naming the three tracks at their start sectors.
std::string gdiList(const GdRomTrackNames& names);

// The list as listName and the three track files (raw 2352-byte sectors) by name; none when
// genisoimage is not installed or fails.
std::optional<std::map<std::string, std::string>> gdRomSetFiles(const std::string& listName,
                                                                const GdRomTrackNames& names,
                                                                const GdRomContent& content);

}  // namespace bq::test
