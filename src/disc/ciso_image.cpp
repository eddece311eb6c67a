/*
 * Rebuilds a disc image whose empty blocks were dropped. Opening checks the header and numbers the
 * stored blocks in disc order, so that a block's file position can later be computed without
 * counting. A read is then handed over block by block, and each piece becomes either zeros or one
 * read from the file. The table is filled before the object exists and the reading methods are
 * const, so reads change no state here.
 */
#include "disc/ciso_image.h"

#include "disc/block_reads.h"
#include "disc/byte_order.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace bq {
namespace {

constexpr std::array<std::uint8_t, 4> kMagic = {'C', 'I', 'S', 'O'};
constexpr size_t kMapOffset = 8;
constexpr size_t kMapSize = CisoImage::kHeaderSize - kMapOffset;
// Writers use 2 MiB blocks; anything from a sector to 64 MiB, in powers of two, is taken.
constexpr std::uint32_t kSmallestBlock = 0x800;
constexpr std::uint32_t kLargestBlock = 0x4000000;

}  // namespace

ParseResult<std::unique_ptr<CisoImage>> CisoImage::open(const ByteSource& file)
{
    std::vector<std::uint8_t> header(kHeaderSize);
    if (!file.readExactly(0, header)) return Refusal{"shorter than a compact ISO's header"};
    if (!std::equal(kMagic.begin(), kMagic.end(), header.begin())) return Refusal{"no compact ISO magic"};
    const std::uint32_t blockSize = littleEndian32(header.data() + 4);
    if (blockSize < kSmallestBlock || blockSize > kLargestBlock || (blockSize & (blockSize - 1)) != 0)
        return Refusal{"block size " + std::to_string(blockSize) + " is no power of two from 2 KiB to 64 MiB"};
    std::vector<std::uint32_t> stored(kMapSize, kLeftOut);
    std::uint32_t count = 0;
    for (size_t block = 0; block < kMapSize; ++block) {
        const std::uint8_t flag = header[kMapOffset + block];
        if (flag > 1) return Refusal{"block map entry " + std::to_string(block) + " is neither 0 nor 1"};
        // The index counts stored blocks only: flags 1, 0, 1 give 0, kLeftOut, 1, so disc block 2
        // is the second block in the file.
        if (flag == 1) stored[block] = count++;
    }
    // Widened before multiplying: the map can name 32760 blocks, which at 64 MiB each go far
    // beyond 32 bits.
    const std::uint64_t needed = kHeaderSize + std::uint64_t(count) * blockSize;
    if (needed > file.size()) return Refusal{"the block map names more blocks than the file holds"};
    // The disc ends with its last stored block; the map's tail of left-out blocks is no disc.
    const auto last =
        std::find_if(stored.rbegin(), stored.rend(), [](std::uint32_t index) { return index != kLeftOut; });
    // base() points just past the last stored block; with none stored it is begin(), the table
    // empties and the disc's size is 0.
    stored.erase(last.base(), stored.end());
    return std::unique_ptr<CisoImage>(new CisoImage(file, blockSize, std::move(stored)));
}

std::uint64_t CisoImage::size() const
{
    return std::uint64_t(storedIndex_.size()) * blockSize_;
}

size_t CisoImage::readAt(std::uint64_t offset, std::span<std::uint8_t> out) const
{
    return readByBlocks(size(), blockSize_, offset, out,
                        [this](std::uint64_t block, std::uint64_t within, std::span<std::uint8_t> piece) {
                            return readBlockPart(block, within, piece);
                        });
}

bool CisoImage::readBlockPart(std::uint64_t block, std::uint64_t within, std::span<std::uint8_t> out) const
{
    const std::uint32_t index = storedIndex_[static_cast<size_t>(block)];
    if (index == kLeftOut) {
        std::fill(out.begin(), out.end(), std::uint8_t(0));
        return true;
    }
    return file_.readExactly(kHeaderSize + std::uint64_t(index) * blockSize_ + within, out);
}

}  // namespace bq
