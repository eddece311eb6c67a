// Drives the WIA and RVZ reader with arbitrary file bytes: the heads, the tables and the groups
// they point to, then reads across the disc. Each input is tried as it is, which the SHA-1s of
// its heads almost always refuse, and again with those SHA-1s made to match, so that mutations
// reach the tables and the groups behind them.

#include "disc/wia_group_codec.h"
#include "disc/wia_image.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr size_t kHeadHashed = 0x34;
constexpr size_t kDisc = 0x48;

std::uint64_t field(const std::string& bytes, size_t at, size_t size)
{
    std::uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) value = value << 8 | std::uint8_t(bytes[at + i]);
    return value;
}

void putDigest(std::string& bytes, size_t at, size_t from, size_t size)
{
    const bq::Sha1Digest digest =
        bq::sha1Of(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()) + from, size));
    std::copy(digest.begin(), digest.end(), bytes.begin() + std::ptrdiff_t(at));
}

// The input with the SHA-1s of its partition entries, disc header and file head recomputed,
// where they lie within it.
std::string rehashed(std::string bytes)
{
    if (bytes.size() < kDisc) return bytes;
    const std::uint64_t discSize = field(bytes, 0x0C, 4);
    if (discSize >= 0xDC && discSize <= bytes.size() - kDisc) {
        const std::uint64_t partitions = field(bytes, kDisc + 0x90, 4) * field(bytes, kDisc + 0x94, 4);
        const std::uint64_t partitionOffset = field(bytes, kDisc + 0x98, 8);
        if (partitionOffset <= bytes.size() && partitions <= bytes.size() - partitionOffset)
            putDigest(bytes, kDisc + 0xA0, size_t(partitionOffset), size_t(partitions));
        putDigest(bytes, 0x10, kDisc, size_t(discSize));
    }
    putDigest(bytes, kHeadHashed, 0, kHeadHashed);
    return bytes;
}

void readThrough(const std::string& bytes)
{
    const bq::MemoryByteSource file(bytes);
    const auto image = bq::WiaImage::open(file);
    if (!image) {
        if (image.failure().empty()) __builtin_trap();
        return;
    }
    const std::uint64_t discSize = (*image)->size();
    std::vector<std::uint8_t> out(4096);
    for (std::uint64_t offset :
         {std::uint64_t(0), std::uint64_t(0x7C), discSize / 3, discSize / 2, discSize - (discSize > 0 ? 1 : 0)}) {
        const size_t read = (*image)->readAt(offset, out);
        const std::uint64_t wanted = offset < discSize ? std::min<std::uint64_t>(out.size(), discSize - offset) : 0;
        // A read cut short always says why.
        if (read > wanted || (read < wanted && (*image)->readFailure().empty())) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    readThrough(bytes);
    readThrough(rehashed(bytes));
    return 0;
}
