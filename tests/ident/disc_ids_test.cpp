/*
 * Checks what is identified from a disc's boot line and from its boot area. Boot lines go in as
 * plain text, and the result must match in kind as well as in text. Product numbers are looked up
 * in small images from imageWithMark, which vary the size, the place of the mark and the start of
 * the track. The last test swaps the image for a generated source that counts delivered bytes,
 * limiting how much a fruitless search may read.
 */
#include "ident/disc_ids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace bq {
namespace {

TEST(BootNameId, ProductCodesPathsAndNothing)
{
    struct Case {
        const char* line;
        BootName expected;
    };
    // A code needs "_" after four characters and "." four past it: SLUS_201.23 has them at 4 and 8
    // and becomes SLUS20123, while SLPS_0123.4 has its "." at 9 and stays a path. Paths lose the
    // leading backslash and the ";1". An empty path after ":" differs from std::monostate, the
    // result without a ":" on the line.
    const std::vector<Case> cases = {
        {"BOOT2 = cdrom0:\\SLUS_201.23;1", BootProductCode{"SLUS20123"}},
        {"BOOT = cdrom:\\SLPS_012.34;1\nTCB = 4\n", BootProductCode{"SLPS01234"}},
        {"BOOT = cdrom:\\slps_012.34;1", BootProductCode{"SLPS01234"}},     // a lower-case name
        {"BOOT=cdrom:\\DIR\\SCES_123.45;1", BootProductCode{"SCES12345"}},  // four characters before "_"
        {"BOOT = cdrom:\\MAIN.EXE;1", BootPath{"MAIN.EXE"}},
        {"BOOT = cdrom:\\DIR\\MAIN.EXE;1", BootPath{"DIR\\MAIN.EXE"}},
        {"BOOT = cdrom:\\MAIN.EXE\r\nTCB=4", BootPath{"MAIN.EXE"}},  // a line ended by CR LF
        {"BOOT = cdrom:\\MAIN.EXE", BootPath{"MAIN.EXE"}},           // the last line, no line feed
        {"BOOT = cdrom:\\A_123.45;1", BootPath{"A_123.45"}},         // too short for a code
        {"BOOT = cdrom:\\SLPS_0123.4;1", BootPath{"SLPS_0123.4"}},   // "." not 4 past "_"
        {"BOOT = cdrom:", BootPath{""}},
        {"BOOT = SLPS_012.34", std::monostate{}},           // no ":"
        {"BOOT\ncdrom:\\SLPS_012.34;1", std::monostate{}},  // the ":" is on the next line
    };
    for (const Case& c : cases) EXPECT_EQ(bootNameId(c.line), c.expected) << c.line;
}

// An image of the given size, zero bytes, with the mark and its number written at offset.
std::string imageWithMark(size_t size, size_t markAt, std::string_view number = "T-1234M ")
{
    // The mark and number must end within size: replace throws for a position past the end and
    // lengthens the string when its text runs over.
    std::string bytes(size, '\0');
    bytes.replace(markAt, 4, "SEGA");
    bytes.replace(markAt + 64, number.size(), number);
    return bytes;
}

TEST(DcProductNumber, TheNumberOfTheBootAreaWhereTheSectorsUserDataBegins)
{
    constexpr size_t kRawSector = 2352;
    struct Case {
        const char* what;
        std::string bytes;
        std::uint64_t start;
        std::string expected;
    };
    // Marks count only 0, 8, 16 or 24 bytes past start: with start 2352 the mark at 2368 is 16
    // past it. In the last case the mark is at 1030 and the number at 1094, leaving 6 bytes of the
    // 1100.
    const std::vector<Case> cases = {
        {"2048-byte sectors: first dash removed, cut at the space", imageWithMark(4096, 0), 0, "T1234M"},
        {"2336-byte sectors", imageWithMark(4096, 8, "AB-0012 "), 0, "AB0012"},
        {"raw mode 1", imageWithMark(4096, 16, "12345678"), 0, "12345678"},
        {"raw mode 2", imageWithMark(4096, 24, "MK-5100 "), 0, "MK5100"},
        {"a track's sector past the start", imageWithMark(3 * kRawSector, kRawSector + 16), kRawSector, "T1234M"},
        {"a mark before the start is not the track's", imageWithMark(3 * kRawSector, 16), kRawSector, ""},
        {"a mark inside the sector is no boot area", imageWithMark(4096, 100), 0, ""},
        {"a mark in the next sector is no boot area", imageWithMark(3 * kRawSector, kRawSector + 16), 0, ""},
        {"no mark", std::string(4096, 'x'), 0, ""},
        {"shorter than 1024 bytes", imageWithMark(1000, 0), 0, ""},
        {"a start past the end", imageWithMark(4096, 0), 10000, ""},
        {"a number cut by the end", imageWithMark(1100, 1100 - 70, "T-1"), 1100 - 70, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dcProductNumber(MemoryByteSource(c.bytes), c.start), c.expected) << c.what;
    }
}

// Zeros of any size, counting the bytes read of it.
class CountedZeros : public ByteSource {
public:
    explicit CountedZeros(std::uint64_t size) : size_(size) {}
    std::uint64_t size() const override { return size_; }
    size_t readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override
    {
        if (offset >= size_) return 0;
        // The minimum is taken in 64 bits before narrowing, so a remainder of many GiB cannot be
        // truncated where size_t is smaller.
        const size_t got = static_cast<size_t>(std::min<std::uint64_t>(out.size(), size_ - offset));
        std::fill_n(out.begin(), got, std::uint8_t{0});
        read += got;
        return got;
    }
    // Mutable because readAt is const; it adds up over the object's whole life and is not reset
    // between lookups.
    mutable std::uint64_t read = 0;

private:
    std::uint64_t size_;
};

TEST(DcProductNumber, AnImageWithoutABootAreaIsReadNoFurtherThanItsFirstSector)
{
    // 20 GiB that take no memory, as the zeros are made on request.
    const CountedZeros image(std::uint64_t{20} << 30);
    EXPECT_EQ(dcProductNumber(image, 0), "");
    EXPECT_EQ(dcProductNumber(image, std::uint64_t{1} << 30), "");
    // Both lookups share the counter, so together they may take 2 * 2352 = 4704 bytes, one raw
    // sector each on average.
    EXPECT_LE(image.read, 2 * 2352u);
}

}  // namespace
}  // namespace bq
