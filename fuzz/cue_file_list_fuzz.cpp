// Drives the cue sheet's FILE-line list, its rewrite and the cue reader with arbitrary sheet
// bytes, and aborts on any disagreement between them (cue_rewrite_check.h says which). The data
// files the reader asks for are all present, answered without touching the disk.

#include "cue_rewrite_check.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view sheet(reinterpret_cast<const char*>(data), size);
    if (const auto disagreement = bq::fuzz::checkCueRewrite(sheet)) {
        std::fprintf(stderr, "cue FILE lines: %s\n", disagreement->c_str());
        std::abort();
    }
    return 0;
}
