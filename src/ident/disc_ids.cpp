/*
 * Turns raw disc bytes into the texts that identify a disc. bootNameId sorts a boot line into
 * nothing, a product code or a path, by the shape of the name alone. dcProductNumber reads the
 * head of one sector once and tries each place where user data can begin until the mark is found.
 */
#include "ident/disc_ids.h"

#include "disc/cd_sector.h"
#include "platform/text_codec.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <span>

namespace bq {
namespace {

constexpr std::string_view kSegaMark = "SEGA";
constexpr size_t kProductNumberAfterMark = 64;
constexpr size_t kProductNumberSize = 8;
constexpr std::uint64_t kMinimumImageSize = 1024;
// Where a sector's user data, and so a boot area, begins in each way of storing it.
constexpr std::array<size_t, 4> kUserDataOffsets{0, kCdSubheaderBytes, kCdSyncHeaderBytes, kCdRawMode2DataOffset};
// The furthest user data offset plus the number's end, 24 + 64 + 8 = 96 bytes, so one read covers
// all four layouts.
constexpr size_t kBootAreaHead = kCdRawMode2DataOffset + kProductNumberAfterMark + kProductNumberSize;
// Characters of a product code before its "_" and between "_" and ".".
constexpr size_t kCodePrefix = 4;
// Counted from the "_" to the ".", which leaves three characters between them.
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
    // In ":\SLUS_201.23" the "_" is at 6 and the "." at 10, so the code starts at 2 and becomes
    // SLUS20123. The lower bound on underscore keeps the subtraction below from wrapping.
    const bool codeShaped = underscore != std::string_view::npos && dot != std::string_view::npos &&
                            dot == underscore + kCodeMiddle && underscore >= kCodePrefix;
    if (codeShaped) {
        std::string code(part.substr(underscore - kCodePrefix));
        return BootProductCode{asciiUpper(withoutFirst(withoutFirst(std::move(code), '_'), '.'))};
    }
    // Drops the colon and the backslash. The minimum matters for a lone ":", where substr(2) would
    // throw; it gives an empty path instead.
    return BootPath{std::string(part.substr(std::min<size_t>(2, part.size())))};
}

std::string dcProductNumber(const ByteSource& image, std::uint64_t start)
{
    if (image.size() < kMinimumImageSize || start >= image.size()) return {};
    std::array<std::uint8_t, kBootAreaHead> head{};
    const size_t got = image.readAt(start, head);
    for (const size_t at : kUserDataOffsets) {
        // The offsets rise, so when one no longer fits into the bytes read, the later ones cannot
        // fit either.
        if (at + kProductNumberAfterMark + kProductNumberSize > got) break;
        if (!std::equal(kSegaMark.begin(), kSegaMark.end(), head.begin() + static_cast<std::ptrdiff_t>(at))) continue;
        const auto number = std::span(head).subspan(at + kProductNumberAfterMark, kProductNumberSize);
        // A NUL ends the number just as the first space does below, so a field that begins with
        // either gives an empty text.
        std::string text(number.begin(), std::find(number.begin(), number.end(), std::uint8_t{0}));
        text = text.substr(0, text.find(' '));
        return cp932ToUtf8(withoutFirst(std::move(text), '-'));
    }
    return {};
}

}  // namespace bq
