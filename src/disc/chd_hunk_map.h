#pragma once

// Where each hunk of a CHD lies and how it is stored, decoded once when the file is opened.

#include "disc/byte_source.h"
#include "disc/chd_header.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bq {

enum class HunkStorage : std::uint8_t {
    Codec0 = 0,  // compressed with the header's codec 0..3
    Codec1 = 1,
    Codec2 = 2,
    Codec3 = 3,
    Stored = 4,  // hunkBytes as they are
    Self = 5,    // the same bytes as an earlier hunk of this file
    Parent = 6,  // the parent's bytes at a unit offset
    Zero = 7,    // not in the file: zeros (or the parent's, when there is one)
};

struct HunkEntry {
    HunkStorage storage = HunkStorage::Zero;
    std::uint32_t length = 0;  // compressed bytes in the file
    std::uint64_t offset = 0;  // file offset; hunk number for Self; unit number for Parent
    std::uint16_t crc = 0;     // CRC-16 of the hunk's bytes
    bool checked = false;      // whether crc applies (the uncompressed map keeps none)
};

// The map of every hunk; none with the reason when it is malformed, fails its CRC or points
// outside the file.
std::optional<std::vector<HunkEntry>> readHunkMap(const ByteSource& file, const ChdHeader& header,
                                                  std::string& failure);

}  // namespace bq
