/*
 * Lets a test answer a parser's file queries from memory and compare whole track lists with one
 * equality check.
 */
#pragma once

// What the disc parser tests share: a data-file lookup answered from a table, and the fields
// of a track that a test pins.

#include "disc/data_file_lookup.h"
#include "disc/track_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace bq::test {

inline DataFileLookup tableLookup(std::map<std::string, std::uint64_t> files)
{
    // The closure owns the map, so the lookup outlives the caller's table. A path has to match a
    // key character for character.
    return [files = std::move(files)](const std::string& path) -> std::optional<FoundDataFile> {
        const auto found = files.find(path);
        if (found == files.end()) return std::nullopt;
        return FoundDataFile{path, found->second};
    };
}

struct ExpectedTrack {
    std::string fileName;
    TrackKind kind;
    std::uint32_t sectorSize;
    std::uint64_t dataOffset;
    std::int64_t startLba;
    bool operator==(const ExpectedTrack&) const = default;
};

// GoogleTest finds this through the namespace of ExpectedTrack; declared elsewhere, a mismatch
// would print as raw bytes.
inline std::ostream& operator<<(std::ostream& out, const ExpectedTrack& t)
{
    return out << "{" << t.fileName << " kind " << static_cast<int>(t.kind) << " size " << t.sectorSize << " offset "
               << t.dataOffset << " lba " << t.startLba << "}";
}

// Keeps the table's order, so comparing two results also checks the sequence of the tracks.
inline std::vector<ExpectedTrack> tracksOf(const TrackTable& table)
{
    std::vector<ExpectedTrack> tracks;
    for (const TrackEntry& entry : table.tracks)
        tracks.push_back({entry.fileName, entry.kind, entry.sectorSize, entry.dataOffset, entry.startLba});
    return tracks;
}

}  // namespace bq::test
