#include "platform/json_value.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <limits>

// nlohmann's JSON reads and writes the text; it takes only valid UTF-8 and no lone surrogate, so
// two exact passes carry the raw bytes through it. Inside nlohmann a string marks them with NUL:
// "\0" then U+0080..U+00FF stands for that one byte, and "\0\0" for a NUL of the string. In the
// text the byte is \udc80..\udcff (or, when read, the raw byte itself where it is no valid UTF-8),
// and a NUL is \u0000 as ever; the passes below turn the one form into the other.

namespace bq {
namespace {

// The length of the valid UTF-8 sequence that starts at the text's front, or 0.
size_t validSequenceLength(std::string_view text)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    size_t length = 0;
    char32_t point = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        point = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        point = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        point = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80) return 0;
        point = (point << 6) | (byte(i) & 0x3f);
    }
    const bool overlong = (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
    if (overlong || (point >= 0xd800 && point <= 0xdfff) || point > 0x10ffff) return 0;
    return length;
}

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
        } else if (const size_t length = validSequenceLength(text.substr(at)); length > 0) {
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

// --- Writing: bytes -> marked strings -> nlohmann's text -> the text with the marks as escapes.

std::string markedString(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const size_t length = validSequenceLength(bytes);
        if (length == 0) {
            const auto byte = static_cast<unsigned char>(bytes.front());  // 0x80..0xff
            out += '\0';
            out += static_cast<char>(0xc0 | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3f));
            bytes.remove_prefix(1);
            continue;
        }
        if (bytes.front() == '\0') out += '\0';
        out.append(bytes.substr(0, length));
        bytes.remove_prefix(length);
    }
    return out;
}

// An ordered_json, so that members go out in the order of the bytes of their own names.
nlohmann::ordered_json markedValue(const JsonValue& value)
{
    if (const std::string* text = value.string()) return markedString(*text);
    if (const std::int64_t* number = value.integer()) return *number;
    if (const bool* flag = value.boolean()) return *flag;
    if (const JsonValue::Array* array = value.array()) {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const JsonValue& item : *array) out.push_back(markedValue(item));
        return out;
    }
    if (const JsonValue::Object* object = value.object()) {
        nlohmann::ordered_json out = nlohmann::ordered_json::object();
        auto& members = out.get_ref<nlohmann::ordered_json::object_t&>();
        // The names are distinct already: appended straight, with no search of those before.
        for (const auto& [key, member] : *object) members.emplace_back(markedString(key), markedValue(member));
        return out;
    }
    return nullptr;
}

// nlohmann's text with each mark "\u0000" then U+0080..U+00FF made \udc80..\udcff, each
// "\u0000\u0000" made \u0000, and the short escapes of controls written \u00XX as ever.
std::string unmarkedText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        if (text[at] != '\\') {
            out += text[at++];
            continue;
        }
        const char escaped = text[at + 1];
        const std::string_view controls = "b\bt\tn\nf\fr\r";
        if (const size_t found = controls.find(escaped); found != std::string_view::npos && found % 2 == 0) {
            appendEscape(out, static_cast<unsigned char>(controls[found + 1]));
            at += 2;
        } else if (text.substr(at, 6) != "\\u0000") {
            out.append(text.substr(at, escaped == 'u' ? 6 : 2));
            at += escaped == 'u' ? 6 : 2;
        } else if (text.substr(at + 6, 6) == "\\u0000") {
            out += "\\u0000";
            at += 12;
        } else {
            const auto lead = static_cast<unsigned char>(text[at + 6]);
            const auto trail = static_cast<unsigned char>(text[at + 7]);
            appendEscape(out, 0xdc00u | ((lead & 0x03u) << 6) | (trail & 0x3fu));
            at += 8;
        }
    }
    return out;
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
    // Every marked string is valid UTF-8, so the strict handler never finds a byte to refuse.
    return unmarkedText(markedValue(*this).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict));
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
