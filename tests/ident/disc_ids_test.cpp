#include "ident/disc_ids.h"

#include <gtest/gtest.h>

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
    std::string bytes(size, '\0');
    bytes.replace(markAt, 4, "SEGA");
    bytes.replace(markAt + 64, number.size(), number);
    return bytes;
}

TEST(DcProductNumber, TheNumberAfterTheFirstMarkFromTheStartOn)
{
    constexpr size_t kBlock = 1 << 20;
    struct Case {
        const char* what;
        std::string bytes;
        std::uint64_t start;
        std::string expected;
    };
    std::string twoMarks = imageWithMark(4096, 100, "AB-0012 ");
    twoMarks.replace(2000, 4, "SEGA");
    twoMarks.replace(2064, 8, "MK-5100");
    const std::vector<Case> cases = {
        {"first dash removed, cut at the space", imageWithMark(4096, 0), 0, "T1234M"},
        {"AB-0012", imageWithMark(4096, 16, "AB-0012 "), 0, "AB0012"},
        {"eight bytes without a space", imageWithMark(4096, 16, "12345678"), 0, "12345678"},
        {"the start skips an earlier mark", twoMarks, 1000, "MK5100"},
        {"in the second block", imageWithMark(kBlock + 4096, kBlock + 10), 0, "T1234M"},
        {"across two blocks", imageWithMark(kBlock + 4096, kBlock - 2), 0, "T1234M"},
        {"no mark", std::string(4096, 'x'), 0, ""},
        {"shorter than 1024 bytes", imageWithMark(1000, 0), 0, ""},
        {"a start past the end", imageWithMark(4096, 0), 10000, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dcProductNumber(MemoryByteSource(c.bytes), c.start), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace bq
