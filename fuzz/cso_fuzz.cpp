// Drives the CSO and ZSO reader with arbitrary file bytes: the header and index, then reads
// across the disc they describe. A read never hands over more than was asked or lies past the
// disc's end, and a block read again reads the same, whatever failed in between.

#include "disc/cso_image.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto image = bq::CsoImage::open(
        std::make_unique<bq::MemoryByteSource>(std::string(reinterpret_cast<const char*>(data), size)));
    if (!image) {
        if (image.failure().empty()) __builtin_trap();
        return 0;
    }
    const bq::ByteSource& disc = **image;
    const std::uint64_t discSize = disc.size();
    std::vector<std::uint8_t> first(4096);
    const size_t firstRead = disc.readAt(0, first);
    std::vector<std::uint8_t> out(4096);
    for (std::uint64_t offset : {discSize / 3, discSize / 2, discSize - 1, discSize}) {
        const size_t read = disc.readAt(offset, out);
        if (read > out.size() || read > discSize - offset) __builtin_trap();
    }
    std::vector<std::uint8_t> again(4096);
    if (disc.readAt(0, again) != firstRead || first != again) __builtin_trap();
    return 0;
}
