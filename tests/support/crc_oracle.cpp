/*
 * Lets zlib compute CRC-32 values, over bytes in memory at once or over a file in blocks of one
 * mebibyte, carrying the running value along.
 */
#include "support/crc_oracle.h"

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <vector>

namespace bq::test {

std::uint32_t zlibCrc(std::string_view bytes)
{
    return static_cast<std::uint32_t>(
        ::crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<z_size_t>(bytes.size())));
}

std::string zlibCrcText(std::string_view bytes)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(zlibCrc(bytes)));
    return text;
}

std::uint32_t zlibFileCrc(const std::filesystem::path& file, std::uint64_t offset)
{
    std::ifstream in(file, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::vector<char> block(1 << 20);
    uLong crc = 0;
    // The last, short read sets the fail state yet still delivers bytes, so gcount decides whether
    // a tail remains.
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        crc = ::crc32(crc, reinterpret_cast<const Bytef*>(block.data()), static_cast<uInt>(in.gcount()));
    }
    return static_cast<std::uint32_t>(crc);
}

}  // namespace bq::test
