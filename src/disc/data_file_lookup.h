#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace bq {

// A data file a control file names, as it was found: its path as it exists and its byte size.
struct FoundDataFile {
    std::string path;
    std::uint64_t size = 0;
};

// Finds a data file a control file names; none when no regular file is there. The file layer
// looks on disk; tests and fuzzers answer from a table.
using DataFileLookup = std::function<std::optional<FoundDataFile>(const std::string& path)>;

// The lookup on disk: regular files only, opened without blocking. A name not found as written
// is looked for in its folder without regard to case, as sheets made on Windows name their
// files (GAME.BIN for game.bin). One lookup made here serves a whole sheet: it lists each folder
// at most once and answers a path it was asked before from memory.
DataFileLookup diskFileLookup();

}  // namespace bq
