#pragma once

#include <cstdint>
#include <string>

namespace bq::test {

// The compact ISO of a disc's bytes: the 32 KiB header (magic, block size, one byte a block),
// then every block that holds anything but zeros, in order. The disc is padded with zeros to
// whole blocks, as the format stores it.
std::string compactIso(std::string disc, std::uint32_t blockSize);

}  // namespace bq::test
