/*
 * Turns code lengths read from a bit stream into a lookup table, then decodes each symbol by
 * peeking maxBits_ bits and indexing that table. Both import methods fill lengths_ and end in
 * buildTable(); until one has run the table is empty and decode() returns none.
 */
#include "disc/chd_huffman.h"

#include <array>

namespace bq {

ChdHuffman::ChdHuffman(int symbolCount, int maxBits) : maxBits_(maxBits), lengths_(static_cast<size_t>(symbolCount), 0)
{
}

bool ChdHuffman::importRunLengthTree(ChdBitReader& bits)
{
    // The field width follows from the longest code allowed: 8 bits gives 4-bit fields, which hold
    // 0 to 15, and buildTable() refuses lengths above maxBits_.
    const int fieldBits = maxBits_ >= 16 ? 5 : maxBits_ >= 8 ? 4 : 3;
    size_t symbol = 0;
    while (symbol < lengths_.size()) {
        std::uint32_t length = bits.read(fieldBits);
        if (length != 1) {
            lengths_[symbol++] = static_cast<std::uint8_t>(length);
            continue;
        }
        // 1 escapes: 1 again is a literal 1, anything else repeats that length count + 3 times.
        length = bits.read(fieldBits);
        if (length == 1) {
            lengths_[symbol++] = 1;
            continue;
        }
        // The fields 1, 0, 5 write length 0 eight times. A run past the last symbol is refused
        // before it writes outside lengths_.
        const std::uint32_t repeat = bits.read(fieldBits) + 3;
        if (repeat > lengths_.size() - symbol) return false;
        for (std::uint32_t i = 0; i < repeat; ++i) lengths_[symbol++] = static_cast<std::uint8_t>(length);
    }
    return !bits.overrun() && buildTable();
}

bool ChdHuffman::importHuffmanTree(ChdBitReader& bits)
{
    // The code lengths are coded with a small tree of 24 symbols: 0 repeats the last length,
    // n stands for length n - 1.
    ChdHuffman lengthCode(24, 6);
    lengthCode.lengths_[0] = static_cast<std::uint8_t>(bits.read(3));
    const std::uint32_t start = bits.read(3) + 1;
    std::uint32_t count = 0;
    for (std::uint32_t index = 1; index < 24; ++index) {
        // Indexes from 1 to start - 1 keep length 0, and a 7 ends the list, leaving the rest 0.
        if (index < start || count == 7) continue;
        count = bits.read(3);
        lengthCode.lengths_[index] = static_cast<std::uint8_t>(count == 7 ? 0 : count);
    }
    if (bits.overrun() || !lengthCode.buildTable()) return false;

    // Counts the bits of symbolCount - 9: for 256 symbols, 247 takes 8 bits. The symbol count must
    // be at least 9, or the subtraction wraps.
    int repeatBits = 0;
    for (auto rest = static_cast<std::uint32_t>(lengths_.size() - 9); rest != 0; rest >>= 1) ++repeatBits;
    std::uint8_t last = 0;
    size_t symbol = 0;
    while (symbol < lengths_.size()) {
        const auto value = lengthCode.decode(bits);
        if (!value || bits.overrun()) return false;
        if (*value != 0) {
            lengths_[symbol++] = last = static_cast<std::uint8_t>(*value - 1);
            continue;
        }
        std::uint32_t repeat = bits.read(3) + 2;
        // A field of 7 gives 9 and brings in the longer field, so one run can reach 9 + 247 = 256.
        // Runs past the end are cut short here, not refused.
        if (repeat == 9) repeat += bits.read(repeatBits);
        for (; repeat != 0 && symbol < lengths_.size(); --repeat) lengths_[symbol++] = last;
    }
    return !bits.overrun() && buildTable();
}

bool ChdHuffman::buildTable()
{
    // Canonical codes, the longest lengths first from code value 0.
    std::array<std::uint32_t, 33> firstCode{};
    for (const std::uint8_t length : lengths_) {
        if (length > maxBits_) return false;
        ++firstCode[length];
    }
    // firstCode changes from counts to first code values. Lengths 1, 2, 2 start length 2 at 0 and
    // length 1 at (0 + 2) / 2 = 1, giving the codes 1, 00 and 01.
    std::uint32_t start = 0;
    for (int length = 32; length > 0; --length) {
        const std::uint32_t next = (start + firstCode[static_cast<size_t>(length)]) >> 1;
        // An odd total leaves a code without a partner under its shorter prefix. Length 1 is
        // exempt, so a lone 1-bit code is accepted.
        if (length != 1 && next * 2 != start + firstCode[static_cast<size_t>(length)]) return false;
        firstCode[static_cast<size_t>(length)] = start;
        start = next;
    }
    table_.assign(size_t{1} << maxBits_, 0);
    for (size_t symbol = 0; symbol < lengths_.size(); ++symbol) {
        const int length = lengths_[symbol];
        if (length == 0) continue;
        const std::uint32_t code = firstCode[static_cast<size_t>(length)]++;
        const int shift = maxBits_ - length;
        // A code fills every slot that begins with it: with maxBits_ 8, the 1-bit code 1 fills 128
        // to 255.
        const size_t first = static_cast<size_t>(code) << shift;
        const size_t last = (static_cast<size_t>(code) + 1) << shift;
        if (last > table_.size()) return false;
        for (size_t entry = first; entry < last; ++entry)
            table_[entry] = static_cast<std::uint32_t>(symbol << 8) | static_cast<std::uint32_t>(length);
    }
    return true;
}

std::optional<std::uint32_t> ChdHuffman::decode(ChdBitReader& bits) const
{
    if (table_.empty()) return std::nullopt;
    const std::uint32_t entry = table_[bits.peek(maxBits_)];
    const int length = static_cast<int>(entry & 0xff);
    if (length == 0) return std::nullopt;
    bits.skip(length);
    return entry >> 8;
}

}  // namespace bq
