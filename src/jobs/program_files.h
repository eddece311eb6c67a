#pragma once

// The files a rename job writes in the start folder, beside the owned lists.

#include <string_view>

namespace bq {

inline constexpr std::string_view kLogFileName = "log.txt";
inline constexpr std::string_view kBatchFileName = "RenameBatch.bat";

}  // namespace bq
