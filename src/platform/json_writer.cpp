#include "platform/json_writer.h"

#include "platform/utf8.h"

#include <array>
#include <charconv>

namespace bq {
namespace {

void appendEscape(std::string& out, unsigned value)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    const char escape[6] = {'\\',
                            'u',
                            kDigits[(value >> 12) & 0xf],
                            kDigits[(value >> 8) & 0xf],
                            kDigits[(value >> 4) & 0xf],
                            kDigits[value & 0xf]};
    out.append(escape, sizeof escape);
}

// The ASCII bytes that go out as they are: printable ones but the quote and the backslash, and DEL.
constexpr std::array<bool, 128> kAsciiAsIs = [] {
    std::array<bool, 128> asIs{};
    for (size_t c = 0x20; c < asIs.size(); ++c) asIs[c] = c != '"' && c != '\\';
    return asIs;
}();

}  // namespace

void appendJsonString(std::string& out, std::string_view text)
{
    out += '"';
    // Runs of what goes out as it is (printable ASCII but the quote and the backslash, DEL, valid
    // UTF-8) are copied whole; a control, quote, backslash or byte of no UTF-8 ends a run.
    const char* run = text.data();
    const char* at = run;
    const char* const end = run + text.size();
    while (at != end) {
        while (at != end && static_cast<unsigned char>(*at) < 0x80 && kAsciiAsIs[static_cast<unsigned char>(*at)]) ++at;
        if (at == end) break;
        const auto c = static_cast<unsigned char>(*at);
        if (c >= 0x80) {
            if (const size_t length = validUtf8SequenceLength(std::string_view(at, static_cast<size_t>(end - at)))) {
                at += length;
                continue;
            }
        }
        out.append(run, at);
        if (c >= 0x80) {
            appendEscape(out, 0xdc00u | c);
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else {
            appendEscape(out, c);
        }
        run = ++at;
    }
    out.append(run, end);
    out += '"';
}

void JsonWriter::startValue()
{
    if (afterKey_) {
        afterKey_ = false;
    } else if (!first_) {
        out_ += ',';
    }
    first_ = false;
}

void JsonWriter::open(char bracket)
{
    startValue();
    out_ += bracket;
    first_ = true;
}

void JsonWriter::close(char bracket)
{
    out_ += bracket;
    first_ = false;
}

void JsonWriter::key(std::string_view name)
{
    if (!first_) out_ += ',';
    first_ = false;
    appendJsonString(out_, name);
    out_ += ':';
    afterKey_ = true;
}

void JsonWriter::string(std::string_view text)
{
    startValue();
    appendJsonString(out_, text);
}

void JsonWriter::integer(std::int64_t number)
{
    startValue();
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out_.append(digits, end);
}

void JsonWriter::boolean(bool flag)
{
    startValue();
    out_ += flag ? "true" : "false";
}

void JsonWriter::null()
{
    startValue();
    out_ += "null";
}

}  // namespace bq
