// Any bytes as the text of a SYSTEM.CNF boot line and as a Dreamcast image: the boot name must
// keep to what it was cut from, and the product number search must stay inside the image.

#include "disc/byte_source.h"
#include "ident/disc_ids.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const bq::BootName name = bq::bootNameId(bytes);
    // A name comes from the part after the first ":" of the first line, never from further on.
    const std::string_view line = std::string_view(bytes).substr(0, bytes.find('\n'));
    if (const auto* path = std::get_if<bq::BootPath>(&name)) {
        if (path->path.size() > line.size() || path->path.find('\n') != std::string::npos) __builtin_trap();
    } else if (const auto* code = std::get_if<bq::BootProductCode>(&name)) {
        if (code->code.size() > line.size() || code->code.find(';') != std::string::npos) __builtin_trap();
    } else if (line.find(':') != std::string_view::npos) {
        __builtin_trap();
    }
    const std::uint64_t start = size > 0 ? data[0] * 97u : 0;
    const std::string number = bq::dcProductNumber(bq::MemoryByteSource(bytes), start);
    if (number.size() > 8 * 3) __builtin_trap();  // eight bytes, each at most three in UTF-8
    return 0;
}
