#include "platform/json_value.h"

#include <charconv>
#include <cstdio>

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

void appendHex4(std::string& out, unsigned value)
{
    char digits[8];
    std::snprintf(digits, sizeof digits, "\\u%04x", value);
    out += digits;
}

void appendString(std::string& out, std::string_view text)
{
    out += '"';
    while (!text.empty()) {
        const size_t length = validSequenceLength(text);
        if (length == 0) {
            appendHex4(out, 0xdc00u | static_cast<unsigned char>(text.front()));
            text.remove_prefix(1);
            continue;
        }
        const char c = text.front();
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            appendHex4(out, static_cast<unsigned char>(c));
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    out += '"';
}

void appendValue(std::string& out, const JsonValue& value)
{
    if (const std::string* text = value.string()) {
        appendString(out, *text);
    } else if (const std::int64_t* number = value.integer()) {
        out += std::to_string(*number);
    } else if (const bool* flag = value.boolean()) {
        out += *flag ? "true" : "false";
    } else if (const JsonValue::Array* array = value.array()) {
        out += '[';
        for (size_t i = 0; i < array->size(); ++i) {
            if (i > 0) out += ',';
            appendValue(out, (*array)[i]);
        }
        out += ']';
    } else if (const JsonValue::Object* object = value.object()) {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : *object) {
            if (!first) out += ',';
            first = false;
            appendString(out, key);
            out += ':';
            appendValue(out, member);
        }
        out += '}';
    } else {
        out += "null";
    }
}

std::string utf8Of(char32_t point)
{
    std::string out;
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xc0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3f));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xe0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (point & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (point & 0x3f));
    }
    return out;
}

// A recursive descent over one text; every failure makes the whole parse fail.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    std::optional<JsonValue> whole()
    {
        auto value = parseValue(0);
        skipSpace();
        if (!value || at_ != text_.size()) return std::nullopt;
        return value;
    }

private:
    static constexpr int kMaxDepth = 32;

    void skipSpace()
    {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n'))
            ++at_;
    }
    bool take(char c)
    {
        skipSpace();
        if (at_ >= text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }
    bool takeWord(std::string_view word)
    {
        if (text_.substr(at_, word.size()) != word) return false;
        at_ += word.size();
        return true;
    }

    std::optional<JsonValue> parseValue(int depth)
    {
        if (depth > kMaxDepth) return std::nullopt;
        skipSpace();
        if (at_ >= text_.size()) return std::nullopt;
        const char c = text_[at_];
        if (c == '{') return parseObject(depth);
        if (c == '[') return parseArray(depth);
        if (c == '"') {
            auto text = parseString();
            if (!text) return std::nullopt;
            return JsonValue(std::move(*text));
        }
        if (takeWord("true")) return JsonValue(true);
        if (takeWord("false")) return JsonValue(false);
        if (takeWord("null")) return JsonValue();
        return parseInteger();
    }

    std::optional<JsonValue> parseInteger()
    {
        const size_t begin = at_;
        if (at_ < text_.size() && text_[at_] == '-') ++at_;
        const size_t digits = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        if (at_ == digits) return std::nullopt;
        std::int64_t value = 0;
        const char* end = text_.data() + at_;
        const auto [stop, error] = std::from_chars(text_.data() + begin, end, value);
        if (error != std::errc() || stop != end) return std::nullopt;  // out of range
        return JsonValue(value);
    }

    std::optional<JsonValue> parseArray(int depth)
    {
        ++at_;
        JsonValue::Array items;
        if (take(']')) return JsonValue(std::move(items));
        do {
            auto item = parseValue(depth + 1);
            if (!item) return std::nullopt;
            items.push_back(std::move(*item));
        } while (take(','));
        if (!take(']')) return std::nullopt;
        return JsonValue(std::move(items));
    }

    std::optional<JsonValue> parseObject(int depth)
    {
        ++at_;
        JsonValue::Object members;
        if (take('}')) return JsonValue(std::move(members));
        do {
            skipSpace();
            auto key = parseString();
            if (!key || !take(':')) return std::nullopt;
            auto member = parseValue(depth + 1);
            if (!member) return std::nullopt;
            members[*key] = std::move(*member);
        } while (take(','));
        if (!take('}')) return std::nullopt;
        return JsonValue(std::move(members));
    }

    std::optional<unsigned> hex4()
    {
        if (at_ + 4 > text_.size()) return std::nullopt;
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            value <<= 4;
            if (c >= '0' && c <= '9') value |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') value |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') value |= static_cast<unsigned>(c - 'A' + 10);
            else return std::nullopt;
        }
        return value;
    }

    // The bytes a \u escape stands for: a lone \udc80..\udcff is one raw byte.
    std::optional<std::string> unicodeEscape()
    {
        const auto first = hex4();
        if (!first) return std::nullopt;
        if (*first >= 0xdc80 && *first <= 0xdcff) return std::string(1, static_cast<char>(*first & 0xff));
        if (*first >= 0xdc00 && *first <= 0xdfff) return std::nullopt;
        if (*first < 0xd800 || *first > 0xdbff) return utf8Of(*first);
        if (!takeWord("\\u")) return std::nullopt;
        const auto second = hex4();
        if (!second || *second < 0xdc00 || *second > 0xdfff) return std::nullopt;
        return utf8Of(0x10000 + ((*first - 0xd800) << 10) + (*second - 0xdc00));
    }

    std::optional<std::string> parseString()
    {
        if (at_ >= text_.size() || text_[at_] != '"') return std::nullopt;
        ++at_;
        std::string out;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') return out;
            if (c != '\\') {
                if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
                out += c;
                continue;
            }
            if (at_ >= text_.size()) return std::nullopt;
            const char escaped = text_[at_++];
            switch (escaped) {
                case '"':
                case '\\':
                case '/':
                    out += escaped;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    auto bytes = unicodeEscape();
                    if (!bytes) return std::nullopt;
                    out += *bytes;
                    break;
                }
                default:
                    return std::nullopt;
            }
        }
        return std::nullopt;
    }

    std::string_view text_;
    size_t at_ = 0;
};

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
    appendValue(out, *this);
    return out;
}

std::optional<JsonValue> JsonValue::parse(std::string_view text)
{
    return Parser(text).whole();
}

}  // namespace bq
