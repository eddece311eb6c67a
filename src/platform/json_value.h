#pragma once

// The little JSON the program writes and reads back for its own records (one object a line),
// through nlohmann's JSON. A journal may come from elsewhere, so a text read is untrusted.
// Strings hold bytes: valid UTF-8 goes out as it is, and each byte that is no part of valid
// UTF-8 goes out as the escape of a lone low surrogate, \udc80 to \udcff, which no UTF-8 text
// can hold; reading turns those escapes back into the bytes, so any name comes back exactly.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace bq {

// The most arrays and objects a parsed text may hold one inside another; a record of the journal
// takes 3. A deeper text is refused whole, and the parse recurses on nothing, however deep it is.
inline constexpr std::size_t kMaxJsonDepth = 16;

class JsonValue {
public:
    using Array = std::vector<JsonValue>;
    using Object = std::map<std::string, JsonValue>;

    JsonValue() = default;
    JsonValue(bool value) : value_(value) {}
    JsonValue(std::int64_t value) : value_(value) {}
    JsonValue(int value) : value_(static_cast<std::int64_t>(value)) {}
    JsonValue(std::string value) : value_(std::move(value)) {}
    JsonValue(const char* value) : value_(std::string(value)) {}
    JsonValue(Array value) : value_(std::move(value)) {}
    JsonValue(Object value) : value_(std::move(value)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
    const std::string* string() const { return std::get_if<std::string>(&value_); }
    const std::int64_t* integer() const { return std::get_if<std::int64_t>(&value_); }
    const bool* boolean() const { return std::get_if<bool>(&value_); }
    const Array* array() const { return std::get_if<Array>(&value_); }
    const Object* object() const { return std::get_if<Object>(&value_); }

    // A member of an object; null when this is no object or has no such member.
    const JsonValue& operator[](std::string_view key) const;
    // The member as text or number, or the fallback.
    std::string stringOr(std::string_view key, std::string_view fallback = {}) const;
    std::int64_t integerOr(std::string_view key, std::int64_t fallback) const;

    // One line of JSON, without a line end.
    std::string serialized() const;
    // The value of the whole text; none when it is not JSON (or holds more after the value),
    // nests deeper than kMaxJsonDepth, or holds a number that is no 64-bit integer (a fraction,
    // an exponent, one out of range): such a text is refused whole. Of a member named twice the
    // last counts. Never throws.
    static std::optional<JsonValue> parse(std::string_view text);
    // The same, refusing too a text of more than maxLength bytes.
    static std::optional<JsonValue> parse(std::string_view text, std::size_t maxLength);

    friend bool operator==(const JsonValue&, const JsonValue&) = default;

private:
    std::variant<std::monostate, bool, std::int64_t, std::string, Array, Object> value_;
};

}  // namespace bq
