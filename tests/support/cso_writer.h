#pragma once

// Writes PlayStation 2 CSO (versions 1 and 2) and ZSO images of a disc's bytes with Debian's
// zlib and liblz4, so that the reader is checked against files it did not make.

#include <cstdint>
#include <string>
#include <vector>

namespace bq::test {

enum class CsoVariant { CsoV1, CsoV2, Zso };
enum class CsoCoding { Plain, Deflate, Lz4 };

struct CsoOptions {
    CsoVariant variant = CsoVariant::CsoV1;
    std::uint32_t blockSize = 2048;
    std::uint8_t indexShift = 0;  // every block starts on a multiple of 2^indexShift, zeros between
};

struct CsoFile {
    std::string bytes;
    std::vector<CsoCoding> codings;  // how each block of the disc was stored
};

// Each block is compressed as the variant allows (version 2 alternates deflate and LZ4 from
// block to block, so that both occur) and stored plain when that comes out no smaller. Version 2
// stores a plain block a whole block long, padding the disc's short last block with zeros.
CsoFile csoFile(const std::string& disc, const CsoOptions& options);

// The index entry of a block (the top bit included) and the file offset it names.
std::uint32_t csoIndexEntry(const std::string& file, size_t block);
std::uint64_t csoBlockOffset(const std::string& file, size_t block);

}  // namespace bq::test
