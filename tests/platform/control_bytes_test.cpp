/*
 * Checks with one table that control bytes, 0x7F among them, become \x and two upper-case hex
 * digits, while other bytes stay.
 */
#include "platform/control_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bq {
namespace {

TEST(ControlBytes, EachIsEscapedAndEverythingElseKept)
{
    struct Case {
        std::string text;
        std::string escaped;
    };
    // Texts with zero bytes need an explicit length; a bare literal would end at the first one.
    const std::vector<Case> cases = {
        {"", ""},
        {"plain name.gba", "plain name.gba"},
        {std::string("a\0b", 3), "a\\x00b"},
        {std::string("\0\0", 2), "\\x00\\x00"},
        {"line\r\nbreak", "line\\x0D\\x0Abreak"},
        {"\tx\x1F", "\\x09x\\x1F"},
        {"red\x1B[31m", "red\\x1B[31m"},
        {"del\x7F", "del\\x7F"},
        {"space ~ and 日本 \xFF", "space ~ and 日本 \xFF"},  // only control bytes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escapeControlBytes(c.text), c.escaped) << testing::PrintToString(c.text);
        // Escaping changes a text exactly when it holds a control byte.
        EXPECT_EQ(holdsControlByte(c.text), c.text != c.escaped) << testing::PrintToString(c.text);
    }
}

}  // namespace
}  // namespace bq
