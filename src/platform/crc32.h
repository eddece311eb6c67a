#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bq {

// Stands for a checksum that could not be computed; never an identifier, even when genuine.
inline constexpr std::string_view kMissingCrc = "FFFFFFFF";

// The CRC-32 of zip and PNG (reflected 0x04C11DB7), continued from an earlier value.
std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t previous = 0);

// Eight upper-case hexadecimal digits.
std::string crcText(std::uint32_t crc);
std::string crcText(std::span<const std::uint8_t> bytes);

// The text of every byte of the file from the offset on, streamed; "FFFFFFFF" when it cannot
// be read. A file no longer than the offset gives the checksum of no bytes.
std::string fileCrcText(const std::filesystem::path& file, std::uint64_t offset = 0);

// Reads up to out.size() bytes at the offset: the count read, fewer only where the bytes end; none
// when the read fails. Called from several threads at once.
using PositionedRead = std::function<std::optional<size_t>(std::uint64_t offset, std::span<std::uint8_t> out)>;

// The text of the bytes from offset up to size, read in large blocks, a large range in parts on
// several cores; "FFFFFFFF" when a read fails. Bytes that end early (a file cut meanwhile) are
// summed as far as they go; nothing to sum gives the checksum of no bytes.
std::string streamedCrcText(const PositionedRead& read, std::uint64_t offset, std::uint64_t size);

// Append the text to ids unless it is "FFFFFFFF"; true when appended.
bool addCrcText(std::vector<std::string>& ids, std::string text);
bool addFileCrcId(const std::filesystem::path& file, std::vector<std::string>& ids);
bool addFileCrcIdFrom(const std::filesystem::path& file, std::uint64_t offset, std::vector<std::string>& ids);
bool addBufferCrcId(std::vector<std::string>& ids, std::span<const std::uint8_t> bytes);

}  // namespace bq
