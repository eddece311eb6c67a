#include "platform/line_reader.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace bq {
namespace {

using test::TempFolder;
using test::writeBytes;

// What a read delivered: the lines kept, and the numbers of the lines read past.
struct ReadLines {
    std::vector<std::string> lines;
    std::vector<std::uint64_t> longLines;
    size_t longestDelivered = 0;
    size_t peakHeld = 0;
};

ReadLines readLines(const std::filesystem::path& file, size_t limit)
{
    ReadLines result;
    LineReader reader(
        limit,
        [&](std::string_view line) {
            result.longestDelivered = std::max(result.longestDelivered, line.size());
            // Lines near the limit are kept by their size only, so that a failure prints short.
            result.lines.push_back(line.size() > 64 ? "<" + std::to_string(line.size()) + " bytes>"
                                                    : std::string(line));
        },
        [&](std::uint64_t number) { result.longLines.push_back(number); });
    EXPECT_TRUE(reader.read(file));
    result.peakHeld = reader.peakHeldBytes();
    return result;
}

TEST(LineReaderLimit, LinesOverTheLimitAreNumberedAndSkippedAndTheOthersArrive)
{
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::string> lines;
        std::vector<std::uint64_t> longLines;
    };
    const std::vector<Case> cases = {
        {"at the limit, with and without CR", "12345678\r\n12345678\nok", {"12345678", "12345678", "ok"}, {}},
        {"one byte over", "a\r\n123456789\r\nb\r\n", {"a", "b"}, {2}},
        {"several in a row", "123456789\n123456789\r\n\nc", {"", "c"}, {1, 2}},
        {"the last line, without line end", "a\n1234567890", {"a"}, {2}},
        {"a last line's CR is no line end", "a\n12345678\r", {"a"}, {2}},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(folder / "lines.txt", c.content);
        const ReadLines read = readLines(folder / "lines.txt", 8);
        EXPECT_EQ(read.lines, c.lines);
        EXPECT_EQ(read.longLines, c.longLines);
    }
}

TEST(LineReaderLimit, A64MiBLineIsReadPastWithoutBeingHeld)
{
    TempFolder folder;
    const auto file = folder / "huge.txt";
    {
        std::ofstream out(file, std::ios::binary);
        out << "before\r\n";
        const std::string chunk(1024 * 1024, 'x');
        for (int i = 0; i < 64; ++i) out << chunk;
        out << "\r\n" << std::string(kLongLineBytes, 'y') << "\r\nafter\r\n";
        // A line that runs across read blocks but stays under the limit is still held whole.
        out << std::string(kLongLineBytes + 1, 'z') << "\r\n" << std::string(300 * 1024, 'w') << "\n";
    }
    const ReadLines read = readLines(file, kLongLineBytes);
    EXPECT_EQ(read.lines, (std::vector<std::string>{"before", "<1048576 bytes>", "after", "<307200 bytes>"}));
    EXPECT_EQ(read.longLines, (std::vector<std::uint64_t>{2, 5}));
    EXPECT_LE(read.longestDelivered, kLongLineBytes);
    // The buffer for lines across blocks never grew past the limit and a CR.
    EXPECT_LE(read.peakHeld, kLongLineBytes + 1);
    EXPECT_GE(read.peakHeld, kLongLineBytes);
}

TEST(LineReaderLimit, MissingFileIsAFailedRead)
{
    TempFolder folder;
    LineReader reader(
        8, [](std::string_view) {}, [](std::uint64_t) {});
    EXPECT_FALSE(reader.read(folder / "missing.txt"));
}

}  // namespace
}  // namespace bq
