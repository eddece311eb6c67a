#pragma once

// The hunk codecs of CHD version 5, by their FourCC. The general ones (zlib, lzma, zstd, huff,
// flac) turn the compressed bytes into the hunk; the CD ones (cdzl, cdlz, cdzs, cdfl) rebuild
// 2448-byte frames from separately compressed sector data and subcode.

#include <cstdint>
#include <span>

namespace bq {

bool isKnownChdCodec(std::uint32_t codec);

// Fills out (the whole hunk) from the compressed bytes; false when the codec is unknown or the
// bytes do not decode to exactly out.size() bytes.
bool decompressChdHunk(std::uint32_t codec, std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

}  // namespace bq
