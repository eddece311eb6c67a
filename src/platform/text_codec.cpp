#include "platform/text_codec.h"

#include "platform/utf8.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace bq {
namespace {

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterHandle = std::unique_ptr<UConverter, ConverterCloser>;

// Bytes that are no CP932 character travel as U+F700 + byte, so that a file read and written
// again keeps every byte: nothing the user owns is lost to a stray byte.
constexpr UChar32 kEscapedByteBase = 0xF700;

void escapeInvalidBytes(const void*, UConverterToUnicodeArgs* args, const char* bytes, int32_t length,
                        UConverterCallbackReason reason, UErrorCode* status)
{
    if (reason > UCNV_IRREGULAR) return;
    *status = U_ZERO_ERROR;
    for (int32_t i = 0; i < length && U_SUCCESS(*status); ++i) {
        const auto escaped = static_cast<UChar>(kEscapedByteBase + static_cast<unsigned char>(bytes[i]));
        ucnv_cbToUWriteUChars(args, &escaped, 1, 0, status);
    }
}

void restoreEscapedBytes(const void*, UConverterFromUnicodeArgs* args, const UChar* units, int32_t length,
                         UChar32 codePoint, UConverterCallbackReason reason, UErrorCode* status)
{
    if (reason <= UCNV_IRREGULAR && codePoint >= kEscapedByteBase && codePoint <= kEscapedByteBase + 0xFF) {
        *status = U_ZERO_ERROR;
        const char byte = static_cast<char>(codePoint - kEscapedByteBase);
        ucnv_cbFromUWriteBytes(args, &byte, 1, 0, status);
        return;
    }
    UCNV_FROM_U_CALLBACK_SUBSTITUTE(nullptr, args, units, length, codePoint, reason, status);
}

bool isLeadByte(unsigned char byte)
{
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

bool isTrailByte(unsigned char byte)
{
    return byte >= 0x40 && byte <= 0xFC && byte != 0x7F;
}

// ICU's table for this code page swaps three control characters (0x1A, 0x1C, 0x7F), where
// Microsoft's keeps all of 0x00-0x7F as ASCII; so only runs of other bytes go through ICU.
// A unit is one byte, or a lead byte with its trail byte, which may itself be below 0x80.
size_t cp932UnitLength(std::string_view text, size_t at)
{
    if (!isLeadByte(static_cast<unsigned char>(text[at])) || at + 1 >= text.size()) return 1;
    return isTrailByte(static_cast<unsigned char>(text[at + 1])) ? 2 : 1;
}

// Text without those three bytes goes through ICU in one piece; they never occur inside a
// multi-byte character of either encoding.
bool holdsSwappedControl(std::string_view text)
{
    return text.find_first_of("\x1A\x1C\x7F") != std::string_view::npos;
}

constexpr std::uint64_t kHighBits = 0x8080808080808080u;

// Where in a word loaded from memory the first byte with its high bit is; `high` holds only
// high bits, at least one.
size_t firstHighByte(std::uint64_t high)
{
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<size_t>(std::countr_zero(high)) / 8;
    } else {
        return static_cast<size_t>(std::countl_zero(high)) / 8;
    }
}

// The first byte from `at` that is not ASCII, or `end`. Lines are mostly ASCII: eight bytes at a time.
const unsigned char* skipAscii(const unsigned char* at, const unsigned char* end)
{
    for (std::uint64_t word; end - at >= 8; at += 8) {
        std::memcpy(&word, at, 8);
        if (const std::uint64_t high = word & kHighBits) return at + firstHighByte(high);
    }
    while (at < end && *at < 0x80) ++at;
    return at;
}

// Copies the ASCII bytes from `source` on, as skipAscii finds them; `target` has room for them
// and for 8 bytes past the last one.
void copyAscii(const unsigned char*& source, const unsigned char* end, char*& target)
{
    for (std::uint64_t word; end - source >= 8; source += 8, target += 8) {
        std::memcpy(&word, source, 8);
        std::memcpy(target, &word, 8);  // the bytes past the ASCII ones are written over later
        if (const std::uint64_t high = word & kHighBits) {
            const size_t ascii = firstHighByte(high);
            source += ascii;
            target += ascii;
            return;
        }
    }
    while (source < end && *source < 0x80) *target++ = static_cast<char>(*source++);
}

// ICU's answer for one CP932 unit, as UTF-8. A character is at most 3 bytes in the BMP, an
// escaped pair 6.
constexpr size_t kDecodedUnitCapacity = 7;
struct DecodedUnit {
    std::uint8_t size = 0;  // 0: not asked yet
    std::array<char, kDecodedUnitCapacity> bytes{};
};
// ICU gave something a unit entry cannot hold (an error, nothing, or more than 7 bytes): texts
// holding that unit take the whole-text way.
constexpr std::uint8_t kDecodeUnanswerable = 0xFF;

constexpr size_t kLeadByteCount = (0x9F - 0x81 + 1) + (0xFC - 0xE0 + 1);

size_t leadIndex(unsigned char lead)
{
    return lead <= 0x9F ? lead - 0x81u : lead - 0xE0u + (0x9F - 0x81 + 1);
}

struct DecodeTables {
    std::array<DecodedUnit, kLeadByteCount * 256> pairs;  // by lead byte, then trail byte
    std::array<DecodedUnit, 0x80> singles;                // bytes 0x80-0xFF alone
};

// ICU's answer for one BMP character, as CP932: 0 not asked yet, 0x100 | byte for one byte,
// lead << 8 | trail for two (leads are never below 0x02).
using EncodedChar = std::uint16_t;
constexpr EncodedChar kEncodeUnanswerable = 1;  // anything else: texts holding it take the whole-text way
// ICU's substitution drops the default-ignorable characters CP932 lacks (a soft hyphen).
constexpr EncodedChar kEncodesToNothing = 2;
using EncodeTable = std::array<EncodedChar, 0x10000>;

// ICU converters carry state, so each thread keeps its own pair. Most texts are short lines,
// where one ICU call costs far more than the text's characters: so each thread also remembers
// ICU's answer for every unit it has met. This code page maps each unit on its own, with no
// state between units, so a text converted unit by unit gives what ICU gives for the whole.
class Codec {
public:
    Codec() : cp932_(open("windows-932")), utf8_(open("UTF-8"))
    {
        UErrorCode status = U_ZERO_ERROR;
        ucnv_setSubstChars(cp932_.get(), "?", 1, &status);
        ucnv_setToUCallBack(cp932_.get(), escapeInvalidBytes, nullptr, nullptr, nullptr, &status);
        ucnv_setFromUCallBack(cp932_.get(), restoreEscapedBytes, nullptr, nullptr, nullptr, &status);
    }

    // `ascii` bytes at the start are known to be ASCII.
    std::string decode(std::string_view cp932, size_t ascii)
    {
        if (!decodeTables_) decodeTables_ = std::make_unique<DecodeTables>();
        DecodeTables& tables = *decodeTables_;
        std::string out(cp932.size() + cp932.size() / 2 + 8, '\0');
        std::memcpy(out.data(), cp932.data(), ascii);
        char* target = out.data() + ascii;
        char* targetEnd = out.data() + out.size();
        const auto* source = reinterpret_cast<const unsigned char*>(cp932.data()) + ascii;
        const auto* sourceEnd = reinterpret_cast<const unsigned char*>(cp932.data()) + cp932.size();
        while (source < sourceEnd) {
            // Room for the rest of the source as ASCII, and then for the longest unit or the 8
            // bytes copyAscii writes at once: the buffer starts at 1.5 times the source.
            if (targetEnd - target < static_cast<std::ptrdiff_t>(8 + (sourceEnd - source))) {
                const auto written = static_cast<size_t>(target - out.data());
                out.resize(out.size() * 2 + static_cast<size_t>(sourceEnd - source));
                target = out.data() + written;
                targetEnd = out.data() + out.size();
            }
            // All of 0x00-0x7F stays as it is: ICU maps the bytes to themselves but for the three
            // swapped control bytes, which the whole-text way keeps as they are.
            if (*source < 0x80) {
                copyAscii(source, sourceEnd, target);
                if (source == sourceEnd) break;
            }
            const unsigned char byte = *source;
            const bool pair = isLeadByte(byte) && sourceEnd - source >= 2 && isTrailByte(source[1]);
            DecodedUnit& unit = pair ? tables.pairs[leadIndex(byte) * 256 + source[1]] : tables.singles[byte - 0x80];
            const size_t length = pair ? 2 : 1;
            if (unit.size == 0) unit = askDecode({reinterpret_cast<const char*>(source), length});
            if (unit.size == kDecodeUnanswerable) return decodeWhole(cp932);
            std::memcpy(target, unit.bytes.data(), kDecodedUnitCapacity);  // the unused tail is overwritten
            target += unit.size;
            source += length;
        }
        out.resize(static_cast<size_t>(target - out.data()));
        return out;
    }

    // `ascii` bytes at the start are known to be ASCII.
    std::string encode(std::string_view utf8, size_t ascii)
    {
        if (!encodeTable_) encodeTable_ = std::make_unique<EncodeTable>();
        EncodeTable& table = *encodeTable_;
        // Each character the table answers takes at most as many bytes as its UTF-8 form, so
        // the target never passes the source, and copyAscii's 8 bytes fit where the source's do.
        std::string out(utf8.size(), '\0');
        std::memcpy(out.data(), utf8.data(), ascii);
        char* target = out.data() + ascii;
        const auto* source = reinterpret_cast<const unsigned char*>(utf8.data()) + ascii;
        const auto* sourceEnd = reinterpret_cast<const unsigned char*>(utf8.data()) + utf8.size();
        while (source < sourceEnd) {
            if (*source < 0x80) {
                copyAscii(source, sourceEnd, target);  // the target is never ahead of the source
                if (source == sourceEnd) break;
            }
            // Invalid UTF-8 and characters beyond the BMP are left to ICU with the whole text,
            // which decides how many "?" an invalid sequence is worth.
            size_t length = 0;
            const char32_t codePoint = bmpCharacter(source, sourceEnd, length);
            if (length == 0) return encodeWhole(utf8);
            EncodedChar encoded = table[codePoint];
            if (encoded == 0) encoded = table[codePoint] = askEncode({reinterpret_cast<const char*>(source), length});
            if (encoded == kEncodeUnanswerable) return encodeWhole(utf8);
            if (encoded >= 0x200) *target++ = static_cast<char>(encoded >> 8);
            if (encoded >= 0x100) *target++ = static_cast<char>(encoded & 0xFF);
            source += length;
        }
        out.resize(static_cast<size_t>(target - out.data()));
        return out;
    }

    // ICU over the whole text, all of it in one call unless it holds a swapped control byte.
    std::string decodeWhole(std::string_view cp932)
    {
        if (!holdsSwappedControl(cp932)) return convert(utf8(), this->cp932(), cp932, cp932.size() * 3 / 2);
        std::string out;
        out.reserve(cp932.size() * 3 / 2);
        for (size_t i = 0; i < cp932.size();) {
            const bool ascii = static_cast<unsigned char>(cp932[i]) < 0x80;
            size_t end = i;
            while (end < cp932.size() && (static_cast<unsigned char>(cp932[end]) < 0x80) == ascii) {
                end += cp932UnitLength(cp932, end);
            }
            const std::string_view run = cp932.substr(i, end - i);
            if (ascii) {
                out += run;
            } else {
                out += convert(utf8(), this->cp932(), run, run.size() * 3);
            }
            i = end;
        }
        return out;
    }

    std::string encodeWhole(std::string_view utf8)
    {
        if (!holdsSwappedControl(utf8)) return convert(cp932(), this->utf8(), utf8, utf8.size());
        std::string out;
        out.reserve(utf8.size());
        for (size_t i = 0; i < utf8.size();) {
            const bool ascii = static_cast<unsigned char>(utf8[i]) < 0x80;
            size_t end = i;
            while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) < 0x80) == ascii) ++end;
            const std::string_view run = utf8.substr(i, end - i);
            if (ascii) {
                out += run;
            } else {
                out += convert(cp932(), this->utf8(), run, run.size());
            }
            i = end;
        }
        return out;
    }

private:
    std::string convert(UConverter* to, UConverter* from, std::string_view source, size_t sizeHint)
    {
        return tryConvert(to, from, source, sizeHint).value_or(std::string());
    }

    std::optional<std::string> tryConvert(UConverter* to, UConverter* from, std::string_view source, size_t sizeHint)
    {
        std::string out(sizeHint + 16, '\0');
        for (;;) {
            UErrorCode status = U_ZERO_ERROR;
            std::array<UChar, 1024> pivot;  // ICU fills it
            UChar* pivotSource = pivot.data();
            UChar* pivotTarget = pivot.data();
            char* target = out.data();
            const char* input = source.data();
            ucnv_convertEx(to, from, &target, out.data() + out.size(), &input, source.data() + source.size(),
                           pivot.data(), &pivotSource, &pivotTarget, pivot.data() + pivot.size(), true, true, &status);
            if (status == U_BUFFER_OVERFLOW_ERROR) {
                out.assign(out.size() * 2, '\0');
                continue;
            }
            if (U_FAILURE(status)) return std::nullopt;
            out.resize(static_cast<size_t>(target - out.data()));
            return out;
        }
    }

    // The character of two or three bytes at `at`, if well-formed UTF-8: `length` is 0 if not.
    static char32_t bmpCharacter(const unsigned char* at, const unsigned char* end, size_t& length)
    {
        length = 0;
        const auto isContinuation = [](unsigned char byte) { return (byte & 0xC0) == 0x80; };
        if ((at[0] & 0xE0) == 0xC0) {
            if (end - at < 2 || !isContinuation(at[1])) return 0;
            const char32_t c = ((at[0] & 0x1Fu) << 6) | (at[1] & 0x3Fu);
            if (c >= 0x80) length = 2;  // else overlong
            return c;
        }
        if ((at[0] & 0xF0) == 0xE0) {
            if (end - at < 3 || !isContinuation(at[1]) || !isContinuation(at[2])) return 0;
            const char32_t c = ((at[0] & 0x0Fu) << 12) | ((at[1] & 0x3Fu) << 6) | (at[2] & 0x3Fu);
            if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) length = 3;  // else overlong, or a surrogate
            return c;
        }
        return 0;
    }

    DecodedUnit askDecode(std::string_view unit)
    {
        const std::string utf8 = convert(utf8_.get(), cp932_.get(), unit, unit.size() * 3);
        DecodedUnit answer;
        if (utf8.empty() || utf8.size() > answer.bytes.size()) {
            answer.size = kDecodeUnanswerable;
            return answer;
        }
        answer.size = static_cast<std::uint8_t>(utf8.size());
        std::memcpy(answer.bytes.data(), utf8.data(), utf8.size());
        return answer;
    }

    EncodedChar askEncode(std::string_view character)
    {
        const std::optional<std::string> answer = tryConvert(cp932_.get(), utf8_.get(), character, character.size());
        if (!answer) return kEncodeUnanswerable;
        const std::string& cp932 = *answer;
        if (cp932.empty()) return kEncodesToNothing;
        if (cp932.size() == 1) return static_cast<EncodedChar>(0x100 | static_cast<unsigned char>(cp932[0]));
        if (cp932.size() != 2) return kEncodeUnanswerable;
        const auto lead = static_cast<unsigned char>(cp932[0]);
        if (lead < 0x02) return kEncodeUnanswerable;
        return static_cast<EncodedChar>((lead << 8) | static_cast<unsigned char>(cp932[1]));
    }

    UConverter* cp932() const { return cp932_.get(); }
    UConverter* utf8() const { return utf8_.get(); }

    static ConverterHandle open(const char* name)
    {
        UErrorCode status = U_ZERO_ERROR;
        ConverterHandle handle(ucnv_open(name, &status));
        if (U_FAILURE(status) || !handle) std::abort();  // ICU's data ships with the library; absence is fatal
        return handle;
    }

    ConverterHandle cp932_;
    ConverterHandle utf8_;
    // Filled on the thread's first text that is not all ASCII: together some 250 KB.
    std::unique_ptr<DecodeTables> decodeTables_;
    std::unique_ptr<EncodeTable> encodeTable_;
};

Codec& codec()
{
    thread_local Codec instance;
    return instance;
}

size_t asciiPrefixLength(std::string_view text)
{
    const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
    return static_cast<size_t>(skipAscii(begin, begin + text.size()) - begin);
}

int compareBytes(std::string_view a, std::string_view b)
{
    const int c = a.compare(b);  // char_traits<char>::compare orders as unsigned char
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

bool isAscii(std::string_view text)
{
    return asciiPrefixLength(text) == text.size();
}

std::string cp932ToUtf8(std::string_view cp932)
{
    const size_t ascii = asciiPrefixLength(cp932);
    if (ascii == cp932.size()) return std::string(cp932);
    return codec().decode(cp932, ascii);
}

std::string utf8ToCp932(std::string_view utf8)
{
    const size_t ascii = asciiPrefixLength(utf8);
    if (ascii == utf8.size()) return std::string(utf8);
    return codec().encode(utf8, ascii);
}

namespace {

// Whether the decoded text holds an escaped byte: its bytes were no CP932 characters.
bool holdsEscapedByte(std::string_view utf8)
{
    // U+F700..U+F7FF is EF 9C 80 .. EF 9F BF.
    for (size_t at = utf8.find('\xEF'); at != std::string_view::npos; at = utf8.find('\xEF', at + 1)) {
        if (at + 1 < utf8.size()) {
            const auto second = static_cast<unsigned char>(utf8[at + 1]);
            if (second >= 0x9C && second <= 0x9F) return true;
        }
    }
    return false;
}

bool isCp932Name(std::string_view name)
{
    return !isValidUtf8(name) && !holdsEscapedByte(cp932ToUtf8(name));
}

// Applies `convert` to each component of the path that is not UTF-8, keeping the separators.
template <typename Convert>
std::string convertComponents(std::string_view path, Convert convert)
{
    if (isValidUtf8(path)) return std::string(path);
    std::string out;
    out.reserve(path.size() * 2);
    size_t start = 0;
    while (true) {
        const size_t end = path.find('/', start);
        const std::string_view component = path.substr(start, end == std::string_view::npos ? end : end - start);
        if (isValidUtf8(component)) {
            out += component;
        } else {
            out += convert(component);
        }
        if (end == std::string_view::npos) return out;
        out += '/';
        start = end + 1;
    }
}

std::string escapedBytes(std::string_view bytes)
{
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            // U+F700 + byte in UTF-8: EF, 9C | byte >> 6, 80 | byte & 3F.
            out += '\xEF';
            out += static_cast<char>(0x9C | (byte >> 6));
            out += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return out;
}

}  // namespace

std::string nameForCp932(std::string_view path)
{
    return convertComponents(
        path, [](std::string_view name) { return isCp932Name(name) ? escapedBytes(name) : std::string(name); });
}

std::string nameAsUtf8(std::string_view path)
{
    return convertComponents(path, [](std::string_view name) { return cp932ToUtf8(name); });
}

bool cp932HoldsName(std::string_view name)
{
    if (!isValidUtf8(name)) return isCp932Name(name);
    return cp932ToUtf8(utf8ToCp932(name)) == name;
}

int compareCp932From(std::string_view a, std::string_view b, size_t at)
{
    size_t i = at;
    // The common prefix encodes alike; restart at the first differing character.
    const auto isContinuation = [](std::string_view s, size_t at) {
        return at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80;
    };
    while (i > 0 && (isContinuation(a, i) || isContinuation(b, i))) --i;
    const std::string_view tailA = a.substr(i);
    const std::string_view tailB = b.substr(i);
    if (tailA.empty() || tailB.empty()) return tailA.empty() ? -1 : 1;
    const auto firstA = static_cast<unsigned char>(tailA[0]);
    const auto firstB = static_cast<unsigned char>(tailB[0]);
    if (firstA < 0x80 && firstB < 0x80 && firstA != firstB) return firstA < firstB ? -1 : 1;
    const int byCp932 = compareBytes(utf8ToCp932(tailA), utf8ToCp932(tailB));
    return byCp932 != 0 ? byCp932 : compareBytes(tailA, tailB);
}

}  // namespace bq
