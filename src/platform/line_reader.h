#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace bq {

// Streams a text file line by line without holding it whole. A line ends at LF or CR LF; the
// terminator is not part of the line; a last line without terminator is still delivered.
// Returns false when the file cannot be opened, is not a regular file, or a read fails (lines
// before it were delivered).
bool forEachLine(const std::filesystem::path& file, const std::function<void(std::string_view)>& onLine);

}  // namespace bq
