#pragma once

// The compressions of WIA and RVZ files, each applied to one group of disc bytes (or one of the
// file's tables) on its own: none, purge (runs of zeros left out, a SHA-1 after), bzip2, LZMA,
// LZMA2 and, in RVZ only, Zstandard.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace bq {

enum class WiaCompression : std::uint32_t { None = 0, Purge = 1, Bzip2 = 2, Lzma = 3, Lzma2 = 4, Zstandard = 5 };

using Sha1Digest = std::array<std::uint8_t, 20>;

Sha1Digest sha1Of(std::span<const std::uint8_t> bytes);

class WiaGroupCodec {
public:
    static constexpr size_t kPropertiesSize = 7;

    // The codec of bytes stored as they are.
    WiaGroupCodec() : WiaGroupCodec(WiaCompression::None, {}) {}

    // The codec of compression with the compressor data of the disc header (LZMA's five bytes
    // of properties, LZMA2's dictionary byte); why not when the data cannot be those.
    static std::optional<WiaGroupCodec> make(WiaCompression compression, std::span<const std::uint8_t> properties,
                                             std::string& why);

    WiaCompression compression() const { return compression_; }

    // The stored bytes decoded to exactly expected bytes; none when they do not decode, decode
    // to another size or fail the check sum they carry.
    std::optional<std::vector<std::uint8_t>> decode(std::span<const std::uint8_t> stored, size_t expected) const;

private:
    struct LzmaProperties {
        std::uint32_t literalContext = 0;
        std::uint32_t literalPosition = 0;
        std::uint32_t positionBits = 0;
        std::uint32_t dictionary = 0;
    };

    WiaGroupCodec(WiaCompression compression, LzmaProperties lzma) : compression_(compression), lzma_(lzma) {}

    WiaCompression compression_;
    LzmaProperties lzma_;
};

// RVZ's packing undone: runs of bytes, each a big-endian size and the bytes, or, when the size's
// top bit is set, the 68-byte seed of the generator that makes the disc's filler again from
// discOffset, where the first byte belongs on the disc. None unless the runs make exactly
// expected bytes.
std::optional<std::vector<std::uint8_t>> rvzUnpack(std::span<const std::uint8_t> packed, std::uint64_t discOffset,
                                                   size_t expected);

}  // namespace bq
