// Drives the GCZ reader with arbitrary file bytes: the header and block table, then reads across
// the disc they describe, each of which must stay within the file and never overrun the buffer.

#include "disc/gcz_image.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const bq::MemoryByteSource file(std::string(reinterpret_cast<const char*>(data), size));
    const auto image = bq::GczImage::open(file);
    if (!image) {
        if (image.failure().empty()) __builtin_trap();
        return 0;
    }
    const std::uint64_t discSize = (*image)->size();
    if (discSize == 0) __builtin_trap();
    std::vector<std::uint8_t> out(4096);
    for (std::uint64_t offset : {std::uint64_t(0), discSize / 3, discSize / 2, discSize - 1, discSize}) {
        const size_t read = (*image)->readAt(offset, out);
        if (read > out.size() || read > discSize - offset) __builtin_trap();
    }
    return 0;
}
