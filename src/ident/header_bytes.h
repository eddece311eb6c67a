#pragma once

// Header fields read from the first kilobyte of an image file, shared by the cartridge readers
// and the disc readers that read fixed header bytes.

#include "platform/file_system.h"
#include "platform/folder_index.h"
#include "platform/unique_fd.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace bq {

// A header file shorter than this is no image.
inline constexpr size_t kMinimumHeaderFileSize = 1024;

// The first kilobyte of a file of at least that size; none for a shorter file or one that
// cannot be opened. Reading it whole shows whether the file is long enough without asking for
// the file's size.
inline std::optional<std::array<char, kMinimumHeaderFileSize>> readHeaderBlock(const std::string& path,
                                                                               FolderIndex& folders)
{
    const UniqueFd fd = folders.openFile(path, O_RDONLY);
    std::array<char, kMinimumHeaderFileSize> head;
    if (!fd || !readAllAt(fd.get(), head.data(), head.size(), 0)) return std::nullopt;
    return head;
}

// A field of the header block in a zero-filled buffer one byte longer than the field, so that
// a text in it always ends.
template <size_t Size>
std::array<char, Size + 1> headerField(const std::array<char, kMinimumHeaderFileSize>& head, size_t offset)
{
    static_assert(Size <= kMinimumHeaderFileSize);
    std::array<char, Size + 1> buffer{};
    if (offset < head.size()) std::copy_n(head.begin() + offset, std::min(Size, head.size() - offset), buffer.begin());
    return buffer;
}

// A header field of a file of at least 1024 bytes; none for a shorter file.
template <size_t Size>
std::optional<std::array<char, Size + 1>> readHeaderField(const std::string& path, size_t offset, FolderIndex& folders)
{
    const auto head = readHeaderBlock(path, folders);
    if (!head) return std::nullopt;
    return headerField<Size>(*head, offset);
}

// The bytes up to the first zero byte.
inline std::string_view textAt(const char* bytes)
{
    return std::string_view(bytes, std::strlen(bytes));
}

}  // namespace bq
