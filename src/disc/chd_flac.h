#pragma once

// CHD's FLAC hunks: bare FLAC frames of 16-bit stereo at 44.1 kHz, with no stream header of
// their own.

#include <cstdint>
#include <optional>
#include <span>

namespace bq {

// Decodes out.size() / 4 stereo samples into out, each 16-bit sample big- or little-endian;
// the bytes of in the frames took, or none when they do not decode to exactly that.
std::optional<size_t> decodeChdFlac(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, bool bigEndian);

}  // namespace bq
