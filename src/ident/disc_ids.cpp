#include "ident/disc_ids.h"

#include "platform/text_codec.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace bq {
namespace {

constexpr std::string_view kSegaMark = "SEGA";
constexpr std::uint64_t kProductNumberAfterMark = 64;
constexpr size_t kProductNumberSize = 8;
constexpr std::uint64_t kMinimumImageSize = 1024;
constexpr size_t kBlockSize = 1 << 20;
// Characters of a product code before its "_" and between "_" and ".".
constexpr size_t kCodePrefix = 4;
constexpr size_t kCodeMiddle = 4;

std::string withoutFirst(std::string text, char c)
{
    const size_t at = text.find(c);
    if (at != std::string::npos) text.erase(at, 1);
    return text;
}

std::string asciiUpper(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

}  // namespace

BootName bootNameId(std::string_view line)
{
    line = line.substr(0, line.find('\n'));
    // A carriage return before the line feed is no part of a name either.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return std::monostate{};
    std::string_view part = line.substr(colon);
    part = part.substr(0, part.find(';'));
    const size_t underscore = part.find('_');
    const size_t dot = part.find('.');
    const bool codeShaped = underscore != std::string_view::npos && dot != std::string_view::npos &&
                            dot == underscore + kCodeMiddle && underscore >= kCodePrefix;
    if (codeShaped) {
        std::string code(part.substr(underscore - kCodePrefix));
        return BootProductCode{asciiUpper(withoutFirst(withoutFirst(std::move(code), '_'), '.'))};
    }
    return BootPath{std::string(part.substr(std::min<size_t>(2, part.size())))};
}

std::string dcProductNumber(const ByteSource& image, std::uint64_t start)
{
    if (image.size() < kMinimumImageSize) return {};
    std::vector<std::uint8_t> block(kBlockSize + kSegaMark.size() - 1);
    // Each block after the first repeats the last bytes of the one before, so that a mark
    // across the boundary is seen whole.
    for (std::uint64_t at = start; at < image.size(); at += kBlockSize) {
        const size_t got = image.readAt(at, block);
        const auto end = block.begin() + static_cast<std::ptrdiff_t>(got);
        const auto mark = std::search(block.begin(), end, kSegaMark.begin(), kSegaMark.end());
        if (mark == end) {
            if (got < block.size()) break;
            continue;
        }
        std::array<std::uint8_t, kProductNumberSize> number{};
        image.readAt(at + static_cast<std::uint64_t>(mark - block.begin()) + kProductNumberAfterMark, number);
        std::string text(number.begin(), std::find(number.begin(), number.end(), std::uint8_t{0}));
        text = text.substr(0, text.find(' '));
        return cp932ToUtf8(withoutFirst(std::move(text), '-'));
    }
    return {};
}

}  // namespace bq
