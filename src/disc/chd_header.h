#pragma once

// The fixed header at the start of a version-5 CHD file: 124 bytes, big-endian.

#include "disc/byte_source.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace bq {

using ChdSha1 = std::array<std::uint8_t, 20>;

struct ChdHeader {
    std::array<std::uint32_t, 4> codecs{};  // FourCCs; 0 for an unused slot, all 0 when stored as is
    std::uint64_t logicalBytes = 0;
    std::uint64_t mapOffset = 0;
    std::uint64_t metadataOffset = 0;  // 0 when there is no metadata
    std::uint32_t hunkBytes = 0;
    std::uint32_t unitBytes = 0;
    ChdSha1 sha1{};
    ChdSha1 parentSha1{};  // all zero when the CHD stands alone

    std::uint64_t hunkCount() const { return (logicalBytes + hunkBytes - 1) / hunkBytes; }
    bool compressed() const { return codecs[0] != 0; }
    bool hasParent() const;
};

// The largest hunk taken: far above the sizes disc images use, and small enough to cache a few.
inline constexpr std::uint32_t kMaxChdHunkBytes = 1u << 20;

// The header of a version-5 CHD; none with the reason when the bytes are not one or their sizes
// cannot hold together.
std::optional<ChdHeader> readChdHeader(const ByteSource& file, std::string& failure);

constexpr std::uint32_t fourCc(const char (&text)[5])
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3]));
}

}  // namespace bq
