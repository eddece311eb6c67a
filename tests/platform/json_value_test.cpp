// The JSON of the journals: strings of any bytes come back exactly, the text is as it always was
// (old journals read back the same), and a text from elsewhere is either a value or refused.

#include "platform/json_value.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace bq {

// GoogleTest calls this to print a value in a failed check. It looks the function up by the
// argument's type, so it has to stand in bq beside JsonValue and not in the unnamed namespace
// below. A failure then shows the JSON text.
void PrintTo(const JsonValue& value, std::ostream* out)
{
    *out << value.serialized();
}

namespace {

using namespace std::string_literals;

// Wraps the inner text in depth arrays: nested(2) gives "[[0]]". The brackets balance at any
// depth, so a refusal of the result can only come from its depth.
std::string nested(size_t depth, std::string_view inner = "0")
{
    // Round parentheses pick the constructor that takes a count and a character; with braces the
    // two would become a list of characters.
    return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

// Sends each name through serialized() and parse() as an object's member, then pins the exact
// escape of a stray byte, two refusals and the range of integers.
TEST(JsonValueText, ANameOfAnyBytesComesBackExactly)
{
    // The name with a NUL is given its length, 8, because a plain literal would end at the NUL and
    // leave only "nul". The last three look like UTF-8 but are not valid: an encoded surrogate, a
    // sequence missing its last byte, and an overlong form.
    const std::vector<std::string> names = {"plain.gba",
                                            "伝説の剣.gba",
                                            "\xff\xfe name.gba",
                                            "a\"b\\c\nd\x01.gba",
                                            std::string("nul\0byte", 8),
                                            "\xed\xa0\x80 surrogate bytes",
                                            "\xe3\x81 cut sequence",
                                            "\xc0\xaf overlong"};
    for (const std::string& name : names) {
        const std::string line = JsonValue(JsonValue::Object{{"name", name}}).serialized();
        // A value must stay on one line, so the line feed inside the fourth name has to go out as
        // an escape.
        EXPECT_EQ(line.find('\n'), std::string::npos);
        const auto parsed = JsonValue::parse(line);
        // Stops here on a refusal, since the next check looks into the parsed value.
        ASSERT_TRUE(parsed) << line;
        EXPECT_EQ(parsed->stringOr("name"), name) << line;
    }
    // Valid UTF-8 stays readable; a stray byte becomes a lone low surrogate escape.
    EXPECT_EQ(JsonValue("伝\xff").serialized(), "\"伝\\udcff\"");
    // A text cut inside a string is refused whole; the part before the cut is not handed back.
    EXPECT_FALSE(JsonValue::parse("{\"name\":\"cut"));
    EXPECT_FALSE(JsonValue::parse("\"\\udc10\""));
    // Times in nanoseconds since 1970 take nineteen digits; past the range is no number.
    const auto time = JsonValue::parse("1797332905799242366");
    ASSERT_TRUE(time && time->integer());
    // The number lies far above 2^53, so a detour through a double would round it and this exact
    // comparison would fail.
    EXPECT_EQ(*time->integer(), 1797332905799242366);
    // This is 2^63, one more than the largest signed 64-bit integer.
    EXPECT_FALSE(JsonValue::parse("9223372036854775808"));
}

// The text written is the one the hand-written writer before nlohmann wrote, byte for byte.
TEST(JsonValueText, WritesTheTextItAlwaysWrote)
{
    // A value and its one exact text; each pair is checked in both directions.
    struct Case {
        const char* what;
        JsonValue value;
        std::string text;
    };
    // The raw strings show the text as it is written, backslashes included. The least integer is
    // spelled as a subtraction because 9223372036854775808 fits no signed 64-bit literal. Members
    // are given out of order on purpose: b, a, 0xff, 0x01, é must come out as 0x01, a, b, é, 0xff,
    // sorted by the raw bytes of the names and not by their escaped text.
    const std::vector<Case> cases = {
        {"valid UTF-8 as it is", "é伝😀\x7f", "\"é伝😀\x7f\""},
        {"quote and backslash", "a\"b\\c/", R"("a\"b\\c/")"},
        {"controls as \\u00XX", "\n\t\b\f\r\x01\x1f", R"("\u000a\u0009\u0008\u000c\u000d\u0001\u001f")"},
        {"a NUL", "\0"s, R"("\u0000")"},
        {"bytes of no UTF-8 as lone low surrogates", "\xff\xfe\x80", R"("\udcff\udcfe\udc80")"},
        {"a NUL before a byte", "\0\xff"s, R"("\u0000\udcff")"},
        {"a NUL before U+0080", "\0\xc2\x80"s, "\"\\u0000\xc2\x80\""},
        {"a NUL before U+00FF", "\0\xc3\xbf"s, "\"\\u0000\xc3\xbf\""},
        {"two NULs", "\0\0"s, R"("\u0000\u0000")"},
        {"escape-like text", R"(\udc80\u0000)", R"("\\udc80\\u0000")"},
        {"a cut sequence and an encoded surrogate", "\xe3\x81\xed\xa0\x80", R"("\udce3\udc81\udced\udca0\udc80")"},
        {"integers", JsonValue::Array{0, -1, std::int64_t{9223372036854775807}, std::int64_t{-9223372036854775807 - 1}},
         "[0,-1,9223372036854775807,-9223372036854775808]"},
        {"the other values", JsonValue::Array{true, false, JsonValue(), JsonValue::Array{}, JsonValue::Object{}},
         "[true,false,null,[],{}]"},
        {"members in the order of their names' bytes",
         JsonValue::Object{{"b", 3}, {"a", 2}, {"\xff", 5}, {"\x01", 1}, {"\xc3\xa9", 4}},
         "{\"\\u0001\":1,\"a\":2,\"b\":3,\"\xc3\xa9\":4,\"\\udcff\":5}"},
        {"a record",
         JsonValue::Object{{"record", "set-begin"},
                           {"set", 1},
                           {"moves", JsonValue::Array{JsonValue::Object{{"from", "X"}, {"to", "Y"}}}}},
         R"({"moves":[{"from":"X","to":"Y"}],"record":"set-begin","set":1})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.value.serialized(), c.text);
        // parse() returns an optional, and an empty one equals no value, so a refusal fails here
        // without being dereferenced.
        EXPECT_EQ(JsonValue::parse(c.text), c.value);
    }
}

// Covers texts the writer itself would not produce as well as its own: each must give exactly the
// value listed, or nothing.
TEST(JsonValueText, ReadsEachTextAsItAlwaysDidOrRefusesIt)
{
    struct Case {
        const char* what;
        std::string text;
        // An empty optional differs from a JSON null, which would be a value that was read.
        std::optional<JsonValue> value;  // none: refused
    };
    const std::vector<Case> cases = {
        // Escapes.
        {"short escapes", R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {"\\u escapes in either case", R"("\u00e9\u00E9\u4F1D")", "éé伝"},
        {"\\u0000", R"("a\u0000b")", "a\0b"s},
        {"\\u0000 then \\u0080", R"("\u0000\u0080")", "\0\xc2\x80"s},
        {"\\u0000 then a byte", R"("\u0000\udc80")", "\0\x80"s},
        {"an escaped backslash before escape-like text", R"("\\udc80\\u0000")", R"(\udc80\u0000)"},
        {"three backslashes", R"("\\\udc80")", "\\\x80"},
        {"an unknown escape", R"("\x41")", std::nullopt},
        {"a short \\u", R"("\u00")", std::nullopt},
        {"a \\u of no hex", R"("\u00g0")", std::nullopt},
        // Surrogates.
        {"a surrogate pair", R"("\ud83d\ude00")", "😀"},
        {"a surrogate pair in upper case", R"("\uD83D\uDE00")", "😀"},
        {"a pair whose low half could be a byte", R"("\ud800\udc80")", "\xf0\x90\x82\x80"},
        {"a pair then a byte", R"("\udbff\udcff\udcff")", "\xf4\x8f\xb3\xbf\xff"},
        {"lone low surrogates stand for bytes", R"("\udc80\uDCff")", "\x80\xff"},
        {"a lone low surrogate below dc80", R"("\udc7f")", std::nullopt},
        {"a lone low surrogate above dcff", R"("\udd00")", std::nullopt},
        {"a lone high surrogate", R"("\ud800")", std::nullopt},
        {"a high surrogate before text", R"("\ud800x")", std::nullopt},
        {"a high surrogate before another escape", R"("\ud800\u0041")", std::nullopt},
        {"a high surrogate before \\u0000", R"("\ud800\u0000")", std::nullopt},
        {"two high surrogates", R"("\ud800\udbff\udc80")", std::nullopt},
        // Raw bytes, as some other writer may leave them.
        {"raw bytes of no UTF-8", "\"\xff\xfe\"", "\xff\xfe"},
        {"an encoded surrogate, raw", "\"\xed\xa0\x80\"", "\xed\xa0\x80"},
        {"a cut sequence, raw", "\"\xe3\x81 x\"", "\xe3\x81 x"},
        {"an overlong, raw", "\"\xc0\xaf\"", "\xc0\xaf"},
        {"DEL, raw", "\"\x7f\"", "\x7f"},
        {"a raw byte after a backslash", "\"\\\xff\"", std::nullopt},
        {"a raw line feed in a string", "\"a\nb\"", std::nullopt},
        {"a raw NUL in a string", "\"a\0b\""s, std::nullopt},
        {"a raw byte outside a string", "[\xff]", std::nullopt},
        // Nesting.
        {"as deep as allowed", nested(kMaxJsonDepth),
         [] {
             JsonValue value = 0;
             // Each round puts the value so far into one more array, so the result has the same
             // depth as the text from nested(kMaxJsonDepth).
             for (size_t i = 0; i < kMaxJsonDepth; ++i) value = JsonValue::Array{value};
             return value;
         }()},
        {"one deeper", nested(kMaxJsonDepth + 1), std::nullopt},
        {"a hundred thousand deep", nested(100000), std::nullopt},
        {"objects too deep",
         [] {
             std::string text;
             // The <= makes one round more than the limit, and the closing braces below match that
             // count, so the text is well formed and only too deep.
             for (size_t i = 0; i <= kMaxJsonDepth; ++i) text += "{\"a\":";
             return text + "1" + std::string(kMaxJsonDepth + 1, '}');
         }(),
         std::nullopt},
        // Garbage and cut texts.
        {"nothing", "", std::nullopt},
        {"only space", " \n", std::nullopt},
        {"a word", "x", std::nullopt},
        {"single quotes", "'a'", std::nullopt},
        {"a trailing comma", "[1,]", std::nullopt},
        {"a member with no value", R"({"a"})", std::nullopt},
        {"a name of no string", "{1:2}", std::nullopt},
        {"a word cut", "tru", std::nullopt},
        {"a word run on", "truex", std::nullopt},
        {"two values", "1 2", std::nullopt},
        {"text after the value", "{} x", std::nullopt},
        {"a NUL after the value", "{}\0"s, std::nullopt},
        {"a NUL before the value", "\0{}"s, std::nullopt},
        {"a byte order mark", "\xef\xbb\xbf{}", std::nullopt},
        {"a comment", "/**/1", std::nullopt},
        {"NaN", "NaN", std::nullopt},
        {"a cut object", R"({"a":1)", std::nullopt},
        {"a cut name", R"({"a)", std::nullopt},
        {"a cut string", R"("abc)", std::nullopt},
        {"a cut escape", R"("\)", std::nullopt},
        {"a cut array", "[1,2", std::nullopt},
        {"space around", " \t\r\n{ \"a\" : [ 1 , 2 ] }\n", JsonValue::Object{{"a", JsonValue::Array{1, 2}}}},
        {"a member named twice: the last counts", R"({"a":1,"b":2,"a":3})", JsonValue::Object{{"a", 3}, {"b", 2}}},
        // Numbers: only 64-bit integers; any other number refuses the whole text.
        {"zero", "0", 0},
        {"minus zero", "-0", 0},
        {"the least", "-9223372036854775808", std::int64_t{-9223372036854775807 - 1}},
        {"the most", "9223372036854775807", std::int64_t{9223372036854775807}},
        {"past the most", "9223372036854775808", std::nullopt},
        {"past the least", "-9223372036854775809", std::nullopt},
        {"past 64 bits", "18446744073709551616", std::nullopt},
        {"a fraction", "1.5", std::nullopt},
        {"a fraction in a record", R"({"set":1.0})", std::nullopt},
        {"an exponent", "1e3", std::nullopt},
        {"a plus", "+1", std::nullopt},
        {"a minus alone", "-", std::nullopt},
        {"hex", "0x10", std::nullopt},
        {"a leading zero", "01", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both sides are optionals: two empty ones are equal, so this one check covers the values
        // and the refusals.
        EXPECT_EQ(JsonValue::parse(c.text), c.value);
    }
}

// The second argument is the largest size in bytes that is still read.
TEST(JsonValueText, RefusesATextLongerThanTheLimit)
{
    // Three bytes against a limit of 3: the limit itself is allowed.
    EXPECT_EQ(JsonValue::parse("[1]", 3), JsonValue(JsonValue::Array{1}));
    EXPECT_FALSE(JsonValue::parse("[1]", 2));
    // The empty text is within a limit of 0, but it still holds no value.
    EXPECT_FALSE(JsonValue::parse("", 0));
}

// Random strings built of raw bytes and of the pieces the passes around nlohmann look for: each
// goes out and comes back byte for byte, as a string, as a member's name and inside an array.
TEST(JsonValueText, RandomBytesComeBackExactly)
{
    const std::vector<std::string> pieces = {"\\",  "\"",       "\\u0000",  "\\udc80",  "\\udcff",      "\\ud800",
                                             "\0"s, "\0\0"s,    "\xc2\x80", "\xc3\xbf", "\xed\xa0\x80", "é",
                                             "😀",   "\xf0\x9f", "u",        "dc"};
    // The seed is fixed and the generator's sequence is set by the standard, so a failing round
    // comes back on every run.
    std::mt19937 random(20240601);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        // Counts additions, not bytes: 0 to 23 of them, so the empty string turns up too.
        const int length = static_cast<int>(random() % 24);
        for (int i = 0; i < length; ++i) {
            // About a third of the additions are pieces; the rest are single bytes of any value.
            if (random() % 3 == 0) bytes += pieces[random() % pieces.size()];
            else bytes += static_cast<char>(random() % 256);
        }
        const JsonValue value(JsonValue::Array{bytes, JsonValue::Object{{bytes, bytes}}});
        const std::string line = value.serialized();
        // The s suffix matters: adding '\0' to a plain literal would only move a pointer by zero,
        // and the NUL would not be searched for.
        ASSERT_EQ(line.find_first_of("\n\r"s + '\0'), std::string::npos) << line;
        const auto parsed = JsonValue::parse(line);
        ASSERT_TRUE(parsed) << line;
        ASSERT_EQ(*parsed, value) << line;
        // Compares with the original bytes directly, so the test does not rest on JsonValue's own
        // equality alone.
        ASSERT_EQ(*(*parsed->array())[0].string(), bytes) << line;
    }
}

}  // namespace
}  // namespace bq
