#pragma once

// The canonical Huffman decoder CHD uses for its hunk map (16 symbols, codes up to 8 bits, the
// code lengths run-length coded) and for its "huff" codec (256 symbols, codes up to 16 bits,
// the code lengths themselves Huffman coded). Longer codes take the lower code values.

#include "disc/chd_bit_reader.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace bq {

class ChdHuffman {
public:
    ChdHuffman(int symbolCount, int maxBits);

    // Read the code lengths; false when they do not make a prefix code.
    bool importRunLengthTree(ChdBitReader& bits);
    bool importHuffmanTree(ChdBitReader& bits);
    // The next symbol; none for a bit pattern no code matches.
    std::optional<std::uint32_t> decode(ChdBitReader& bits) const;

private:
    bool buildTable();

    int maxBits_;
    std::vector<std::uint8_t> lengths_;
    // For every maxBits_-bit pattern: symbol << 8 | code length; length 0 matches no code.
    std::vector<std::uint32_t> table_;
};

}  // namespace bq
