#pragma once

// Header fields read from the first kilobyte of an image file, shared by the cartridge readers
// and the disc readers that read fixed header bytes.

#include "disc/byte_source.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

namespace bq {

// A header file shorter than this is no image.
inline constexpr size_t kMinimumHeaderFileSize = 1024;

using HeaderBlock = std::array<char, kMinimumHeaderFileSize>;

// The first kilobyte of bytes at least that long; none for shorter ones, a failed read or no
// bytes at all.
inline std::optional<HeaderBlock> readHeaderBlock(const ByteSource* bytes)
{
    HeaderBlock head;
    if (!bytes || !bytes->readExactly(0, std::span(reinterpret_cast<std::uint8_t*>(head.data()), head.size())))
        return std::nullopt;
    return head;
}

// A field of the header block in a zero-filled buffer one byte longer than the field, so that
// a text in it always ends.
template <size_t Size>
std::array<char, Size + 1> headerField(const HeaderBlock& head, size_t offset)
{
    static_assert(Size <= kMinimumHeaderFileSize);
    std::array<char, Size + 1> buffer{};
    if (offset < head.size()) std::copy_n(head.begin() + offset, std::min(Size, head.size() - offset), buffer.begin());
    return buffer;
}

// The bytes up to the first zero byte.
inline std::string_view textAt(const char* bytes)
{
    return std::string_view(bytes, std::strlen(bytes));
}

}  // namespace bq
