/*
 * Compares the CRC-32 functions for buffers and files with well-known check values and with the
 * results of zlibCrc and zlibFileCrc. Most inputs are summed in memory by the oracle and read back
 * from a file in a temporary folder by the tested code. The id functions append to a list and
 * return whether they did; lists that start with "earlier" also show that existing entries are
 * kept.
 */
#include "platform/crc32.h"
#include "support/archive_builder.h"
#include "support/crc_oracle.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bq {
namespace {

using test::TempFolder;
using test::writeBytes;

using test::zlibCrc;
using test::zlibFileCrc;

std::string hex(std::uint32_t value)
{
    // Eight digits and the closing zero. The width pads small values: 0x1A2B gives "00001A2B".
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
    return text;
}

// Only a view: the text must outlive the span.
std::span<const std::uint8_t> asBytes(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

using test::noiseBytes;

TEST(CrcText, StandardCheckValuesFromBufferAndFile)
{
    struct Case {
        std::string_view bytes;
        const char* text;
    };
    const std::vector<Case> cases = {{"", "00000000"}, {"abc", "352441C2"}, {"123456789", "CBF43926"}};
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bytes));
        EXPECT_EQ(crcText(asBytes(c.bytes)), c.text);
        writeBytes(folder / "f.bin", c.bytes);
        EXPECT_EQ(fileCrcText(folder / "f.bin"), c.text);

        std::vector<std::string> ids = {"earlier"};
        EXPECT_TRUE(addBufferCrcId(ids, asBytes(c.bytes)));
        EXPECT_TRUE(addFileCrcId(folder / "f.bin", ids));
        // Both calls append the same text, so a value already in the list is not dropped.
        EXPECT_EQ(ids, (std::vector<std::string>{"earlier", c.text, c.text}));
    }
}

TEST(CrcText, LeadingZeroDigitsAreKept)
{
    // A four-byte input whose checksum has at least four leading zero digits: about one in 65536.
    std::string bytes(4, '\0');
    std::uint32_t expected = 0;
    // The loop needs no bound: CRC-32 maps the four-byte inputs one to one onto the 32-bit values,
    // so exactly 65536 of them qualify.
    for (std::uint32_t n = 0;; ++n) {
        // Lowest byte first: n = 0x01020304 gives the bytes 04 03 02 01.
        for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(n >> (8 * i));
        expected = zlibCrc(bytes);
        if (expected < 0x10000) break;
    }
    EXPECT_EQ(crcText(asBytes(bytes)), hex(expected));
    EXPECT_EQ(crcText(asBytes(bytes)).substr(0, 4), "0000");
    TempFolder folder;
    writeBytes(folder / "f.bin", bytes);
    EXPECT_EQ(fileCrcText(folder / "f.bin"), hex(expected));
}

TEST(CrcText, ContinuesFromAnEarlierValue)
{
    const std::string first = noiseBytes(1000, 1);
    const std::string second = noiseBytes(777, 2);
    // The first sum is handed in as the start value, and the result must equal one pass over all
    // 1777 bytes.
    EXPECT_EQ(crc32(asBytes(second), crc32(asBytes(first))), zlibCrc(first + second));
}

TEST(CrcText, GenuineFFFFFFFFIsNeverAnId)
{
    const std::string allOnes(4, '\xFF');
    ASSERT_EQ(zlibCrc(allOnes), 0xFFFFFFFFu);  // the input really has this checksum
    EXPECT_EQ(crcText(asBytes(allOnes)), "FFFFFFFF");

    TempFolder folder;
    writeBytes(folder / "f.bin", allOnes);
    std::vector<std::string> ids = {"earlier"};
    // crcText gives this value like any other, but as an id it is refused: the call returns false
    // and leaves the list alone.
    EXPECT_FALSE(addBufferCrcId(ids, asBytes(allOnes)));
    EXPECT_FALSE(addFileCrcId(folder / "f.bin", ids));
    EXPECT_EQ(ids, (std::vector<std::string>{"earlier"}));
}

TEST(CrcFile, UnreadableFileGivesMissingTextAndNoId)
{
    TempFolder folder;
    // A folder can be opened for reading on Linux and fails only at the read, so the two names
    // cover both kinds of failure.
    std::filesystem::create_directory(folder / "folder.bin");
    for (const char* name : {"absent.bin", "folder.bin"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fileCrcText(folder / name), kMissingCrc);
        EXPECT_EQ(fileCrcText(folder / name, 16), kMissingCrc);
        std::vector<std::string> ids = {"earlier"};
        EXPECT_FALSE(addFileCrcId(folder / name, ids));
        EXPECT_FALSE(addFileCrcIdFrom(folder / name, 16, ids));
        EXPECT_EQ(ids, (std::vector<std::string>{"earlier"}));
    }
}

TEST(CrcFile, MatchesZlibForSizesSpanningSeveralReads)
{
    // Several MiB, so that the file is summed in more than one piece.
    TempFolder folder;
    // One byte, then one below, at and one above 4 MiB (4194303, 4194304, 4194305), and 9437191,
    // which leaves a partial piece at the end.
    for (const size_t size :
         {size_t{1}, size_t{4 << 20} - 1, size_t{4 << 20}, size_t{4 << 20} + 1, size_t{9 << 20} + 7}) {
        SCOPED_TRACE(size);
        const std::string bytes = noiseBytes(size, static_cast<unsigned>(size));
        writeBytes(folder / "f.bin", bytes);
        EXPECT_EQ(fileCrcText(folder / "f.bin"), hex(zlibCrc(bytes)));
    }
}

TEST(CrcFile, FromAnOffsetOn)
{
    TempFolder folder;
    const std::string bytes = noiseBytes(1000, 7);
    writeBytes(folder / "f.bin", bytes);
    // From the whole file at 0 down to its last single byte at 999.
    for (const std::uint64_t offset : {0u, 1u, 16u, 512u, 999u}) {
        SCOPED_TRACE(offset);
        const std::string expected = hex(zlibCrc(std::string_view(bytes).substr(offset)));
        EXPECT_EQ(fileCrcText(folder / "f.bin", offset), expected);
        std::vector<std::string> ids;
        EXPECT_TRUE(addFileCrcIdFrom(folder / "f.bin", offset, ids));
        EXPECT_EQ(ids, (std::vector<std::string>{expected}));
    }
    // The first offset equals the file size, so nothing is left to read. That counts as an empty
    // input with checksum 0, not as an unreadable file.
    for (const std::uint64_t offset : {std::uint64_t{1000}, std::uint64_t{1001}, std::uint64_t{1} << 40}) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(fileCrcText(folder / "f.bin", offset), "00000000");
    }
}

TEST(CrcFile, OffsetBeyondAnyFileSizeGivesTheChecksumOfNoBytes)
{
    // An offset too large for the system's file offsets is still past the end of the file.
    TempFolder folder;
    writeBytes(folder / "f.bin", "abc");
    // Converted to a signed 64-bit offset, this value would be -1.
    EXPECT_EQ(fileCrcText(folder / "f.bin", std::numeric_limits<std::uint64_t>::max()), "00000000");
}

TEST(CrcFile, FileLargerThan4GiB)
{
    // Sparse, so it costs no disk; the marks sit at the start, across the 4 GiB line and at the
    // end, where 32-bit sizes or offsets would lose them.
    constexpr std::uint64_t k4GiB = std::uint64_t{1} << 32;
    // This is 4294971395; cut to 32 bits it would be just 4099.
    constexpr std::uint64_t size = k4GiB + 4099;
    TempFolder folder;
    const auto file = folder / "big.bin";
    {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        // Extends the file without writing; the gaps read as zeros.
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
        // "across" begins three bytes before the line, so "acr" lies below 4 GiB and "oss" from it
        // on.
        const struct {
            std::uint64_t at;
            std::string_view bytes;
        } marks[] = {{5, "head"}, {k4GiB - 3, "across"}, {size - 4, "tail"}};
        for (const auto& mark : marks) {
            ASSERT_EQ(::pwrite(fd, mark.bytes.data(), mark.bytes.size(), static_cast<off_t>(mark.at)),
                      static_cast<ssize_t>(mark.bytes.size()));
        }
        ::close(fd);
    }
    // Makes sure the file really has its full size before the sums are compared.
    ASSERT_EQ(std::filesystem::file_size(file), size);
    EXPECT_EQ(fileCrcText(file), hex(zlibFileCrc(file, 0)));
    // Starts inside "across", at its final "ss", with 4098 bytes left. An offset cut to 32 bits
    // would be 1 and take in nearly the whole file.
    EXPECT_EQ(fileCrcText(file, k4GiB + 1), hex(zlibFileCrc(file, k4GiB + 1)));
}

}  // namespace
}  // namespace bq
