#pragma once

// The containers keep a disc in fixed-size blocks; a read of the disc is split here into one
// piece per block it touches, so that each reader only says how one block's piece is filled.

#include <algorithm>
#include <cstdint>
#include <span>

namespace bq {

// Reads out from offset of a disc of discSize bytes kept in blocks of blockSize, calling
// readPiece(block, within, piece) to fill each piece from its block at within. How many bytes were
// read: all that were wanted up to the end of the disc, or those before the first piece that
// could not be.
template <class ReadPiece>
size_t readByBlocks(std::uint64_t discSize, std::uint64_t blockSize, std::uint64_t offset, std::span<std::uint8_t> out,
                    ReadPiece&& readPiece)
{
    if (offset >= discSize) return 0;
    const size_t wanted = static_cast<size_t>(std::min<std::uint64_t>(out.size(), discSize - offset));
    size_t done = 0;
    while (done < wanted) {
        const std::uint64_t at = offset + done;
        const std::uint64_t within = at % blockSize;
        const size_t part = static_cast<size_t>(std::min<std::uint64_t>(wanted - done, blockSize - within));
        if (!readPiece(at / blockSize, within, out.subspan(done, part))) return done;
        done += part;
    }
    return done;
}

}  // namespace bq
