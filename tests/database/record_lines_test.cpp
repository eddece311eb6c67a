#include "database/record_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace bq {
namespace {

TitleRecord numbered(size_t n)
{
    TitleRecord record;
    record.id = n == 0 ? std::string() : "SLPS" + std::to_string(n);
    // Lengths that vary, so that lines end at every place of a block, and one line larger than
    // any block, which must get one of its own.
    record.title = n == 7 ? std::string(3 * 1024 * 1024, 'x') : "Game " + std::string(n % 97, 'g') + ", Part " + "伝説";
    record.machineCode = "PS";
    return record;
}

// The views handed out must stay on their own bytes while more are added, files are appended and
// the whole is moved (the sanitizer catches a view left on freed or overwritten memory).
TEST(RecordLines, KeepEveryKeyAndLineInOrderAcrossBlocksAppendsAndMoves)
{
    constexpr size_t kFirstFile = 3000, kSecondFile = 20000;
    RecordLines first;
    for (size_t n = 0; n < kFirstFile; ++n) first.add(numbered(n));
    RecordLines second;
    for (size_t n = kFirstFile; n < kFirstFile + kSecondFile; ++n) second.add(numbered(n));
    RecordLines all;
    all.append(std::move(first));
    all.append(std::move(second));
    const RecordLines moved = std::move(all);

    ASSERT_EQ(moved.size(), kFirstFile + kSecondFile);
    size_t n = 0;
    for (const RecordLines::Line& line : moved) {
        const TitleRecord record = numbered(n++);
        ASSERT_EQ(line.key, record.id) << n;
        ASSERT_EQ(line.text, record.toLine()) << n;
    }
}

}  // namespace
}  // namespace bq
