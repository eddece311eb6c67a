#pragma once

// Reads bits most significant first, as CHD writes its hunk map and Huffman streams. Reads past
// the end yield zeros and mark the reader as overrun, so that a decoder can finish its loop and
// refuse the result once, instead of checking every read.

#include <cstdint>
#include <span>

namespace bq {

class ChdBitReader {
public:
    explicit ChdBitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // The next count bits (0 to 32) without consuming them.
    std::uint32_t peek(int count) const;
    void skip(int count) { position_ += static_cast<std::uint64_t>(count); }
    std::uint32_t read(int count)
    {
        const std::uint32_t value = peek(count);
        skip(count);
        return value;
    }
    // True once more bits were consumed than the bytes hold.
    bool overrun() const { return position_ > static_cast<std::uint64_t>(bytes_.size()) * 8; }
    // Whole bytes consumed, counting a partly read byte.
    std::uint64_t bytesConsumed() const { return (position_ + 7) / 8; }

private:
    std::span<const std::uint8_t> bytes_;
    std::uint64_t position_ = 0;
};

// CRC-16/CCITT (polynomial 0x1021, starting at 0xffff), which CHD keeps for its map and each hunk.
std::uint16_t chdCrc16(std::span<const std::uint8_t> bytes, std::uint16_t crc = 0xffff);

}  // namespace bq
