#pragma once

// What the head of a WIA or RVZ file says: the disc's size and first 0x80 bytes, the codec of
// its groups, the stretches of the disc stored as they are (raw data) and those of Wii
// partitions, and where each group lies in the file. Every offset and size is checked against
// the file and the format's limits before it is kept.

#include "disc/byte_source.h"
#include "disc/parse_result.h"
#include "disc/wia_group_codec.h"

#include <array>
#include <cstdint>
#include <vector>

namespace bq {

struct WiaLayout {
    static constexpr size_t kDiscHeadSize = 0x80;

    // A stretch of the disc and the groups holding it, in order, each chunkSize bytes but the last.
    struct Area {
        std::uint64_t start = 0;
        std::uint64_t end = 0;
        std::uint32_t firstGroup = 0;
        std::uint32_t groups = 0;
    };

    struct Group {
        std::uint64_t fileOffset = 0;
        std::uint32_t storedSize = 0;  // 0: the group is all zeros
        bool compressed = true;        // RVZ stores some groups as they are
        std::uint32_t packedSize = 0;  // RVZ: the size before unpacking, 0 when not packed
    };

    bool rvz = false;
    std::uint32_t discType = 0;  // 1 GameCube, 2 Wii
    std::uint64_t discSize = 0;
    std::uint32_t chunkSize = 0;
    std::array<std::uint8_t, kDiscHeadSize> discHead{};
    WiaGroupCodec codec;
    std::vector<Area> rawAreas;        // start rounded down to 32 KiB, as the format wants
    std::vector<Area> partitionAreas;  // Wii partition data, stored decrypted: not read here
    std::vector<Group> groups;
};

// The layout of the WIA or RVZ file; why not when it is neither or its head cannot be one.
ParseResult<WiaLayout> readWiaLayout(const ByteSource& file);

}  // namespace bq
