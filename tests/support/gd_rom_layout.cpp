/*
 * Builds a three-track GD-ROM set in memory: a low-density file system, noise as audio, a
 * high-density file system with a boot area, and the list naming them. Both file systems are made
 * by genisoimage in one temporary folder, then wrapped in raw sectors. The high-density start has
 * to agree in three places: genisoimage's arguments, the sector headers and the list.
 */
#include "support/gd_rom_layout.h"

#include "support/archive_builder.h"
#include "support/file_bytes.h"
#include "support/iso_builder.h"
#include "support/temp_folder.h"

#include <filesystem>
#include <vector>

namespace bq::test {
namespace {

constexpr size_t kRawSector = 2352;
constexpr size_t kAudioSectors = 300;

// Cuts a longer text to the width, so the fields after it keep their offsets.
std::string padded(std::string_view text, size_t width)
{
    std::string field(text);
    field.resize(width, ' ');
    return field;
}

// The list separates its fields by spaces, so a name containing one needs quotes.
std::string quotedIfBlank(const std::string& name)
{
    return name.find(' ') == std::string::npos ? name : "\"" + name + "\"";
}

// A file system of the files made by genisoimage with the extra arguments; none when it fails.
std::optional<std::string> fileSystem(const std::map<std::string, std::string>& files,
                                      const std::vector<std::string>& arguments, const TempFolder& work,
                                      const std::string& name)
{
    // The name keeps the two file systems' roots and images apart in the shared work folder.
    const std::filesystem::path root = work / (name + "-root");
    std::filesystem::create_directories(root);
    for (const auto& [path, bytes] : files) {
        std::filesystem::create_directories((root / path).parent_path());
        writeBytes(root / path, bytes);
    }
    const std::filesystem::path output = work / (name + ".iso");
    if (makeIso(root, output, arguments).exitStatus != 0) return std::nullopt;
    return readBytes(output);
}

}  // namespace

std::string dreamcastBootArea(std::string_view productNumber)
{
    // The widths add up to 96 bytes and put the product number at offset 64.
    return padded("SEGA SEGAKATANA", 16) + padded("SEGA ENTERPRISES", 16) + padded("5DE4 GD-ROM1/1", 16) +
           padded("JUE", 8) + padded("0799A10", 8) + padded(productNumber, 10) + padded("V1.000", 6) +
           padded("20000627", 16);
}

std::string gdiList(const GdRomTrackNames& names)
{
    return "3\r\n1 0 4 2352 " + quotedIfBlank(names.lowDensity) + " 0\r\n2 " + std::to_string(kAudioTrackStart) +
           " 0 2352 " + quotedIfBlank(names.audio) + " 0\r\n3 " + std::to_string(kHighDensityStart) + " 4 2352 " +
           quotedIfBlank(names.highDensity) + " 0\r\n";
}

std::optional<std::map<std::string, std::string>> gdRomSetFiles(const std::string& listName,
                                                                const GdRomTrackNames& names,
                                                                const GdRomContent& content)
{
    const TempFolder work;
    const auto lowDensity = fileSystem({{"README.TXT", "A GD-ROM's low-density area.\r\n"}}, {}, work, "low");
    const std::filesystem::path boot = work / "boot.bin";
    writeBytes(boot, dreamcastBootArea(content.productNumber));
    const auto highDensity =
        fileSystem(content.files, {"-C", "0," + std::to_string(kHighDensityStart), "-G", boot.string()}, work, "high");
    if (!lowDensity || !highDensity) return std::nullopt;
    // The four names have to differ, since a map keeps only one entry for equal keys.
    return std::map<std::string, std::string>{
        {listName, gdiList(names)},
        {names.lowDensity, wrapSectors(*lowDensity, SectorLayout::RawMode1, 0)},
        {names.audio, noiseBytes(kAudioSectors * kRawSector, 77)},
        {names.highDensity, wrapSectors(*highDensity, SectorLayout::RawMode1, kHighDensityStart)},
    };
}

}  // namespace bq::test
