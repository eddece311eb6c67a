/*
 * A parser's question about a file runs through here: a target picks one of the tables of full
 * paths and byte sizes, wraps it with tableLookup and passes the result to the parser with the
 * path its text is said to come from. The tables are built on first use and never change, so each
 * input meets the same files.
 */
#pragma once

// The data files the text parsers' fuzz targets (and the replay of their seeds in the tests)
// may name: answered from fixed tables, so nothing touches the disk.

#include "disc/cd_sector.h"
#include "disc/data_file_lookup.h"

#include <cstdint>
#include <map>
#include <string>

namespace bq::fuzz {

inline const std::string kCueSheetPath = "/f/game.cue";
inline const std::string kCloneCdPath = "/f/game.ccd";
inline const std::string kGdiListPath = "/f/game.gdi";

// The returned function owns its map, so it may outlive the caller's. Paths must match exactly.
inline DataFileLookup tableLookup(std::map<std::string, std::uint64_t> files)
{
    return [files = std::move(files)](const std::string& path) -> std::optional<FoundDataFile> {
        const auto found = files.find(path);
        if (found == files.end()) return std::nullopt;
        return FoundDataFile{path, found->second};
    };
}

inline const std::map<std::string, std::uint64_t>& cueSheetFiles()
{
    // Sizes include zero and ~0ull, where adding one byte wraps to 0.
    static const std::map<std::string, std::uint64_t> files = {
        {"/f/game.bin", 1000ull * kCdRawSectorBytes},
        {"/f/a.bin", 75ull * kCdUserDataBytes},
        {"/f/b.bin", 0},
        {"/f/sub/c.bin", 12345},
        {"/big.bin", ~0ull},
        {"/f/huge.bin", 1ull << 62},
    };
    return files;
}

inline const std::map<std::string, std::uint64_t>& cloneCdFiles()
{
    static const std::map<std::string, std::uint64_t> files = {{"/f/game.img", 100000ull * kCdRawSectorBytes}};
    return files;
}

inline const std::map<std::string, std::uint64_t>& gdiListFiles()
{
    // 1ull << 62 doubles within 64 bits, but four times it wraps to 0.
    static const std::map<std::string, std::uint64_t> files = {
        {"/f/track01.bin", 1000ull * kCdRawSectorBytes},
        {"/f/track02.raw", 300ull * kCdRawSectorBytes},
        {"/f/track03.bin", 5000ull * kCdRawSectorBytes},
        {"/f/Game (Track 1).bin", 0},
        {"/f/huge.bin", 1ull << 62},
    };
    return files;
}

}  // namespace bq::fuzz
