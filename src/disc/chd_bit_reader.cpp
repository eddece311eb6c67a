/*
 * Cuts bit fields out of a byte span through a 40-bit window and computes a table-driven CRC-16
 * over whole bytes.
 */
#include "disc/chd_bit_reader.h"

#include <array>

namespace bq {

std::uint32_t ChdBitReader::peek(int count) const
{
    if (count <= 0) return 0;
    // Up to 32 bits starting anywhere in a byte span at most five bytes.
    std::uint64_t window = 0;
    const std::uint64_t firstByte = position_ / 8;
    for (std::uint64_t i = 0; i < 5; ++i) {
        const std::uint64_t at = firstByte + i;
        window = (window << 8) | (at < bytes_.size() ? bytes_[static_cast<size_t>(at)] : 0u);
    }
    // The window's top bit is the first bit of firstByte. At position 13 with count 6 the shift is
    // 40 - 5 - 6 = 29, which leaves bits 13 to 18 lowest; the smallest shift is 40 - 7 - 32 = 1.
    const int shift = 40 - static_cast<int>(position_ % 8) - count;
    return static_cast<std::uint32_t>((window >> shift) & ((std::uint64_t{1} << count) - 1));
}

namespace {

constexpr std::array<std::uint16_t, 256> makeCrc16Table()
{
    std::array<std::uint16_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t value = i << 8;
        for (int bit = 0; bit < 8; ++bit) value = (value & 0x8000) ? (value << 1) ^ 0x1021 : value << 1;
        table[i] = static_cast<std::uint16_t>(value);
    }
    return table;
}

constexpr auto kCrc16Table = makeCrc16Table();

}  // namespace

std::uint16_t chdCrc16(std::span<const std::uint8_t> bytes, std::uint16_t crc)
{
    for (const std::uint8_t byte : bytes)
        crc = static_cast<std::uint16_t>((crc << 8) ^ kCrc16Table[((crc >> 8) ^ byte) & 0xff]);
    return crc;
}

}  // namespace bq
