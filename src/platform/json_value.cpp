#include "platform/json_value.h"

#include "platform/json_writer.h"
#include "platform/utf8.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <limits>

// nlohmann's JSON reads the text, which may come from anyone; it takes only valid UTF-8 and no
// lone surrogate, so an exact pass carries the raw bytes through it. Inside nlohmann a string
// marks them with NUL: "\0" then U+0080..U+00FF stands for that one byte, and "\0\0" for a NUL of
// the string. In the text the byte is \udc80..\udcff (or the raw byte itself where it is no valid
// UTF-8), and a NUL is \u0000 as ever; the pass turns the one form into the other.

namespace bq {
namespace {

std::optional<unsigned> hex4(std::string_view digits)
{
    if (digits.size() < 4) return std::nullopt;
    unsigned value = 0;
    for (const char c : digits.substr(0, 4)) {
        value <<= 4;
        if (c >= '0' && c <= '9') value |= static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f') value |= static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') value |= static_cast<unsigned>(c - 'A' + 10);
        else return std::nullopt;
    }
    return value;
}

void appendEscape(std::string& out, unsigned value)
{
    char digits[8];
    std::snprintf(digits, sizeof digits, "\\u%04x", value);
    out += digits;
}

// --- Reading: text -> text nlohmann takes -> strings of bytes.

// The text with each \udc80..\udcff escape that is no second half of a pair, and each raw byte
// that is no part of valid UTF-8, made the escapes \u0000\u0080..\u00ff, and each \u0000 made
// \u0000\u0000. An escape's second character is kept as it is, so "\\udc80" stays a backslash and
// text; the marks land only where a string may hold them, anywhere else the text stays no JSON.
std::string markedText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    bool afterHighSurrogate = false;
    for (size_t at = 0; at < text.size();) {
        const bool wasAfterHigh = afterHighSurrogate;
        afterHighSurrogate = false;
        if (text[at] == '\\' && at + 1 < text.size() && text[at + 1] == 'u') {
            const auto value = hex4(text.substr(at + 2));
            if (value && *value >= 0xdc80 && *value <= 0xdcff && !wasAfterHigh) {
                out += "\\u0000";
                appendEscape(out, *value & 0xff);
            } else if (value && *value == 0 && !wasAfterHigh) {
                out += "\\u0000\\u0000";
            } else {
                out.append(text.substr(at, value ? 6 : 2));
                afterHighSurrogate = value && *value >= 0xd800 && *value <= 0xdbff;
            }
            at += value ? 6 : 2;
        } else if (text[at] == '\\') {
            out.append(text.substr(at, 2));
            at += 2;
        } else if (const size_t length = validUtf8SequenceLength(text.substr(at)); length > 0) {
            out.append(text.substr(at, length));
            at += length;
        } else {
            out += "\\u0000";
            appendEscape(out, static_cast<unsigned char>(text[at]));
            ++at;
        }
    }
    return out;
}

// The bytes of a string nlohmann read from markedText; none when a NUL is no mark.
std::optional<std::string> unmarked(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\0') {
            out += text[at];
        } else if (text.substr(at + 1, 1) == std::string_view("\0", 1)) {
            out += '\0';
            at += 1;
        } else {
            const auto lead = static_cast<unsigned char>(at + 2 < text.size() ? text[at + 1] : 0);
            if (lead != 0xc2 && lead != 0xc3) return std::nullopt;
            out += static_cast<char>(((lead & 0x03) << 6) | (static_cast<unsigned char>(text[at + 2]) & 0x3f));
            at += 2;
        }
    }
    return out;
}

// Builds the value from nlohmann's events; any event it refuses ends the whole parse.
class ValueBuilder {
public:
    std::optional<JsonValue> result;

    bool null() { return put(JsonValue()); }
    bool boolean(bool value) { return put(JsonValue(value)); }
    bool number_integer(std::int64_t value) { return put(JsonValue(value)); }
    bool number_unsigned(std::uint64_t value)
    {
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
        return put(JsonValue(static_cast<std::int64_t>(value)));
    }
    bool number_float(double, const std::string&) { return false; }  // only integers are numbers
    bool string(std::string& text)
    {
        auto bytes = unmarked(text);
        return bytes && put(JsonValue(std::move(*bytes)));
    }
    bool binary(nlohmann::json::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(true); }
    bool key(std::string& text)
    {
        auto bytes = unmarked(text);
        if (!bytes) return false;
        open_.back().key = std::move(*bytes);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(false); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    struct Open {
        bool isObject = false;
        JsonValue::Array items;
        JsonValue::Object members;
        std::string key;
    };

    bool open(bool isObject)
    {
        if (open_.size() >= kMaxJsonDepth) return false;
        open_.emplace_back().isObject = isObject;
        return true;
    }
    bool close()
    {
        Open done = std::move(open_.back());
        open_.pop_back();
        return put(done.isObject ? JsonValue(std::move(done.members)) : JsonValue(std::move(done.items)));
    }
    bool put(JsonValue value)
    {
        if (open_.empty()) {
            result = std::move(value);
        } else if (open_.back().isObject) {
            open_.back().members.insert_or_assign(open_.back().key, std::move(value));  // the last one counts
        } else {
            open_.back().items.push_back(std::move(value));
        }
        return true;
    }

    std::vector<Open> open_;
};

// --- Writing. A journal takes a line per set of a run; building the library's own tree for
// each and dumping it cost more than the rest of the set's work together, so lines are written
// by JsonWriter, directly: the form is small (strings, integers, booleans, arrays, objects), and
// every line is read back by the library above, whose parse of each written form the tests check.

void writeValue(JsonWriter& out, const JsonValue& value)
{
    if (const std::string* text = value.string()) {
        out.string(*text);
    } else if (const std::int64_t* number = value.integer()) {
        out.integer(*number);
    } else if (const bool* flag = value.boolean()) {
        out.boolean(*flag);
    } else if (const JsonValue::Array* array = value.array()) {
        out.beginArray();
        for (const JsonValue& item : *array) writeValue(out, item);
        out.endArray();
    } else if (const JsonValue::Object* object = value.object()) {
        out.beginObject();
        for (const auto& [key, member] : *object) {
            out.key(key);
            writeValue(out, member);
        }
        out.endObject();
    } else {
        out.null();
    }
}

}  // namespace

const JsonValue& JsonValue::operator[](std::string_view key) const
{
    static const JsonValue kNull;
    const Object* members = object();
    if (!members) return kNull;
    const auto found = members->find(std::string(key));
    return found == members->end() ? kNull : found->second;
}

std::string JsonValue::stringOr(std::string_view key, std::string_view fallback) const
{
    const std::string* text = (*this)[key].string();
    return text ? *text : std::string(fallback);
}

std::int64_t JsonValue::integerOr(std::string_view key, std::int64_t fallback) const
{
    const std::int64_t* number = (*this)[key].integer();
    return number ? *number : fallback;
}

std::string JsonValue::serialized() const
{
    std::string out;
    JsonWriter writer(out);
    writeValue(writer, *this);
    return out;
}

std::optional<JsonValue> JsonValue::parse(std::string_view text)
{
    return parse(text, std::numeric_limits<std::size_t>::max());
}

std::optional<JsonValue> JsonValue::parse(std::string_view text, std::size_t maxLength)
{
    // nlohmann would pass over a byte order mark and stop at a NUL as at the end; as ever a text
    // holding either is no JSON.
    if (text.size() > maxLength || text.starts_with("\xef\xbb\xbf") || text.find('\0') != text.npos)
        return std::nullopt;
    try {
        const std::string marked = markedText(text);
        ValueBuilder builder;
        if (!nlohmann::json::sax_parse(marked.begin(), marked.end(), &builder)) return std::nullopt;
        return std::move(builder.result);
    } catch (...) {  // no memory for a long text, or an error nlohmann throws all the same
        return std::nullopt;
    }
}

}  // namespace bq
