// Drives the compact ISO reader with arbitrary file bytes: the header and block map, then reads
// across the disc it describes, each of which must stay within the file.

#include "disc/ciso_image.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const bq::MemoryByteSource file(std::string(reinterpret_cast<const char*>(data), size));
    const auto image = bq::CisoImage::open(file);
    if (!image) {
        if (image.failure().empty()) __builtin_trap();
        return 0;
    }
    const std::uint64_t discSize = (*image)->size();
    std::vector<std::uint8_t> out(4096);
    for (std::uint64_t offset : {std::uint64_t(0), discSize / 3, discSize / 2, discSize - (discSize > 0 ? 1 : 0)}) {
        const size_t read = (*image)->readAt(offset, out);
        if (read > out.size() || (offset < discSize && read == 0)) __builtin_trap();
    }
    return 0;
}
