#pragma once

// WIA and RVZ files in the compressions dolphin-tool does not write: its uncompressed file
// rewritten with every group and table stored in bzip2 (the tool's "bzip" fails) or in WIA's
// purge, by libbz2 and by hand, so that the reader meets them made by other code than its own.

#include <string>

namespace bq::test {

enum class WiaRecompression { Bzip2, Purge };

// The file of the same disc as uncompressed, a WIA or RVZ file whose compression is none, in
// the compression asked for (purge only in WIA); its SHA-1s made to match.
std::string recompressWia(const std::string& uncompressed, WiaRecompression compression);

}  // namespace bq::test
