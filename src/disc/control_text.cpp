/*
 * Cuts control text into the pieces a fixed line buffer would yield and reads numbers much as the
 * C library does, but with none in place of an overflowing value. forEachLinePiece splits at line
 * feeds and emitPieces cuts each line to the buffer's size. The number readers skip blanks, take
 * one sign and stop at the first character that is no digit; without digits readDecimal gives 0
 * and readHex none. The pieces are views into the caller's text, so they last only as long as it
 * does.
 */
#include "disc/control_text.h"

#include "platform/text_file.h"

#include <algorithm>
#include <filesystem>
#include <limits>

namespace bq {
namespace {

constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

void emitPieces(std::string_view line, bool endsWithLineFeed, const std::function<void(const LinePiece&)>& onPiece)
{
    // The buffer holds the line feed too: a line of exactly 510 bytes leaves it for an empty piece.
    const size_t total = line.size() + (endsWithLineFeed ? 1 : 0);
    for (size_t at = 0; at < total; at += kLinePieceSize) {
        const size_t end = std::min(total, at + kLinePieceSize);
        const bool lastHasFeed = endsWithLineFeed && end == total;
        const size_t from = std::min(at, line.size());
        std::string_view piece = line.substr(from, std::min(end, line.size()) - from);
        const size_t nul = piece.find('\0');
        if (nul != std::string_view::npos) {
            // The rest of this piece is lost, and a line feed with it, so the flag is false; the
            // next piece still starts at its own 510-byte step.
            onPiece(LinePiece{piece.substr(0, nul), false});
        } else {
            onPiece(LinePiece{piece, lastHasFeed});
        }
    }
}

}  // namespace

void forEachLinePiece(std::string_view text, const std::function<void(const LinePiece&)>& onPiece)
{
    size_t begin = 0;
    while (begin < text.size()) {
        const size_t feed = text.find('\n', begin);
        // A last line without a feed keeps a trailing CR. Text that ends in a feed adds no empty
        // line after it.
        if (feed == std::string_view::npos) {
            emitPieces(text.substr(begin), false, onPiece);
            return;
        }
        std::string_view line = text.substr(begin, feed - begin);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        emitPieces(line, true, onPiece);
        begin = feed + 1;
    }
}

bool isControlBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

char upperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::optional<std::int64_t> readDecimal(std::string_view text)
{
    size_t at = 0;
    while (at < text.size() && isControlBlank(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    std::int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        value = value * 10 + (text[at] - '0');
        // One past the maximum is let through so that -2147483648 can still be formed; the check
        // after the sign refuses +2147483648. Stopping here also keeps a long run of digits from
        // overflowing 64 bits.
        if (value > kInt32Max + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < kInt32Min || value > kInt32Max) return std::nullopt;
    return value;
}

std::optional<std::uint32_t> readHex(std::string_view text)
{
    size_t at = 0;
    while (at < text.size() && isControlBlank(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    const auto digitOf = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // "0x" is a prefix only when a hex digit follows it; otherwise the 0 is the number.
    if (at + 2 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X') &&
        digitOf(text[at + 2]) >= 0)
        at += 2;
    std::uint64_t value = 0;
    size_t digits = 0;
    for (; at < text.size() && digitOf(text[at]) >= 0; ++at, ++digits) {
        value = value * 16 + static_cast<std::uint64_t>(digitOf(text[at]));
        // Checked at each digit, so value stays small enough for the next multiplication by 16.
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    // "%x" takes a minus as the two's complement, as the reference then saw it.
    return static_cast<std::uint32_t>(negative ? (0 - value) : value);
}

ParseResult<std::string> readControlFile(const std::string& path, size_t maxSize, std::string_view what)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    // Asked first so an oversized file gets its own reason; if the size cannot be had, the read
    // below decides.
    if (!error && size > maxSize)
        return Refusal{"the " + std::string(what) + " is larger than " + std::to_string(maxSize) + " bytes"};
    auto bytes = readFileBytes(path, maxSize);
    if (!bytes) return Refusal{"the " + std::string(what) + " cannot be read"};
    return std::move(*bytes);
}

}  // namespace bq
