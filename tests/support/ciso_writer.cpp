/*
 * Drops the all-zero blocks of a disc image and records in a header which blocks remain.
 */
#include "support/ciso_writer.h"

#include <algorithm>

namespace bq::test {

std::string compactIso(std::string disc, std::uint32_t blockSize)
{
    constexpr size_t kHeaderSize = 0x8000;
    std::string header(kHeaderSize, '\0');
    header.replace(0, 4, "CISO");
    for (int i = 0; i < 4; ++i) header[size_t(4 + i)] = char((blockSize >> (8 * i)) & 0xFF);
    disc.resize((disc.size() + blockSize - 1) / blockSize * blockSize, '\0');
    std::string blocks;
    for (size_t block = 0; block * blockSize < disc.size(); ++block) {
        const std::string_view bytes = std::string_view(disc).substr(block * blockSize, blockSize);
        if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == '\0'; })) continue;
        // A skipped block keeps flag 0 and takes no room, so flags 1, 0, 1 mean the third block is
        // stored second.
        header[8 + block] = 1;
        blocks += bytes;
    }
    return header + blocks;
}

}  // namespace bq::test
