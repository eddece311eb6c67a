// Drives the journals' JSON with arbitrary text, as a folder from elsewhere may hold it. A text it
// reads is written again as a line that reads back to the same value and the same line; the input
// taken as the bytes of one string comes back byte for byte; nothing nests past the limit.

#include "platform/json_value.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

size_t depthOf(const bq::JsonValue& value)
{
    size_t inner = 0;
    if (const auto* array = value.array()) {
        for (const bq::JsonValue& item : *array) inner = std::max(inner, depthOf(item));
        return inner + 1;
    }
    if (const auto* object = value.object()) {
        for (const auto& [key, member] : *object) inner = std::max(inner, depthOf(member));
        return inner + 1;
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto value = bq::JsonValue::parse(text)) {
        if (depthOf(*value) > bq::kMaxJsonDepth) __builtin_trap();
        if (size > 0 && bq::JsonValue::parse(text, size - 1)) __builtin_trap();
        const std::string line = value->serialized();
        if (line.find_first_of(std::string_view("\n\r\0", 3)) != std::string::npos) __builtin_trap();
        const auto again = bq::JsonValue::parse(line);
        if (!again || !(*again == *value) || again->serialized() != line) __builtin_trap();
    }
    const bq::JsonValue bytes{std::string(text)};
    const auto back = bq::JsonValue::parse(bytes.serialized());
    if (!back || !back->string() || *back->string() != text) __builtin_trap();
    return 0;
}
