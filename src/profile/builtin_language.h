#pragma once

#include <string_view>

namespace bq {

// The shipped English language file, built into the program at compile time: the texts every
// language falls back on.
std::string_view builtInEnglishText();

}  // namespace bq
