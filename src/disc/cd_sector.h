#pragma once

// The layout of a CD sector as images store it (ECMA-130, and the Yellow and Green Books for
// modes 1 and 2), defined once for every format reader, test and benchmark.
//
// A raw sector is 2352 bytes: a 12-byte sync pattern, a 4-byte header (address and mode byte),
// then for mode 1 the 2048 user-data bytes and their EDC/ECC, for mode 2 an 8-byte subheader
// before the user data. Images that drop the sync and header store the 2336 bytes after them;
// images of the user data alone store 2048. A raw sector with its 96 subchannel bytes is 2448.

#include <array>
#include <cstdint>

namespace bq {

inline constexpr std::uint32_t kCdUserDataBytes = 2048;     // mode 1, mode-2 form 1
inline constexpr std::uint32_t kCdForm2DataBytes = 2324;    // mode-2 form 2
inline constexpr std::uint32_t kCdMode2SectorBytes = 2336;  // a sector after its sync and header
inline constexpr std::uint32_t kCdRawSectorBytes = 2352;    // the whole sector
inline constexpr std::uint32_t kCdSubchannelBytes = 96;
inline constexpr std::uint32_t kCdRawSubchannelSectorBytes = kCdRawSectorBytes + kCdSubchannelBytes;  // 2448

inline constexpr std::uint32_t kCdSyncBytes = 12;
inline constexpr std::uint32_t kCdHeaderBytes = 4;                                  // address and mode
inline constexpr std::uint32_t kCdSyncHeaderBytes = kCdSyncBytes + kCdHeaderBytes;  // 16: before mode-1 data
inline constexpr std::uint32_t kCdModeByte = kCdSyncHeaderBytes - 1;                // 15
inline constexpr std::uint32_t kCdSubheaderBytes = 8;                               // mode 2, before its data
inline constexpr std::uint32_t kCdRawMode2DataOffset = kCdSyncHeaderBytes + kCdSubheaderBytes;  // 24

inline constexpr std::array<std::uint8_t, kCdSyncBytes> kCdSyncPattern{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// A second of audio is 75 sectors (frames in mm:ss:ff times); absolute addresses (MSF) count the
// two seconds before the first track's index 01 that no image stores.
inline constexpr std::int64_t kCdSectorsPerSecond = 75;
inline constexpr std::int64_t kCdMsfStartSectors = 150;

// Where a data track's ISO9660 volume descriptors begin, in its sectors.
inline constexpr std::int64_t kIsoDescriptorSector = 16;

static_assert(kCdSyncHeaderBytes + kCdMode2SectorBytes == kCdRawSectorBytes);
static_assert(kCdSubheaderBytes + kCdUserDataBytes + 280 == kCdMode2SectorBytes);  // 280: EDC and ECC of form 1
static_assert(kCdRawSubchannelSectorBytes == 2448);

}  // namespace bq
