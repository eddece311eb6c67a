#pragma once

// The files a rename job writes in the start folder, beside the owned lists.

#include <string_view>

namespace bq {

inline constexpr std::string_view kLogFileName = "log.txt";
inline constexpr std::string_view kBatchFileName = "RenameBatch.bat";
// Locked by the run that writes the files above; inside the log folder, which is never listed.
inline constexpr std::string_view kLockFileName = "log/.lock";

}  // namespace bq
