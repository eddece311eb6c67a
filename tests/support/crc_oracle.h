#pragma once

// Expected checksums, computed by zlib: never by the code under test.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace bq::test {

std::uint32_t zlibCrc(std::string_view bytes);
// The CRC-32 of the bytes as 8 upper-case hex digits.
std::string zlibCrcText(std::string_view bytes);
// The CRC-32 of a file from the offset on, read back in pieces.
std::uint32_t zlibFileCrc(const std::filesystem::path& file, std::uint64_t offset = 0);

}  // namespace bq::test
