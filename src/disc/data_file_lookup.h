#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace bq {

// The byte size of a data file a control file names, or none when no regular file is there.
// The file layer looks on disk; tests and fuzzers answer from a table.
using DataFileLookup = std::function<std::optional<std::uint64_t>(const std::string& path)>;

// The lookup on disk: regular files only, opened without blocking.
DataFileLookup diskFileLookup();

}  // namespace bq
