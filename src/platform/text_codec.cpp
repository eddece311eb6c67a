#include "platform/text_codec.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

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

// ICU converters carry state, so each thread keeps its own pair.
class Codec {
public:
    Codec() : cp932_(open("windows-932")), utf8_(open("UTF-8"))
    {
        UErrorCode status = U_ZERO_ERROR;
        ucnv_setSubstChars(cp932_.get(), "?", 1, &status);
        ucnv_setToUCallBack(cp932_.get(), escapeInvalidBytes, nullptr, nullptr, nullptr, &status);
        ucnv_setFromUCallBack(cp932_.get(), restoreEscapedBytes, nullptr, nullptr, nullptr, &status);
    }

    std::string convert(UConverter* to, UConverter* from, std::string_view source, size_t sizeHint)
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
            if (U_FAILURE(status)) return {};
            out.resize(static_cast<size_t>(target - out.data()));
            return out;
        }
    }

    UConverter* cp932() const { return cp932_.get(); }
    UConverter* utf8() const { return utf8_.get(); }

private:
    static ConverterHandle open(const char* name)
    {
        UErrorCode status = U_ZERO_ERROR;
        ConverterHandle handle(ucnv_open(name, &status));
        if (U_FAILURE(status) || !handle) std::abort();  // ICU's data ships with the library; absence is fatal
        return handle;
    }

    ConverterHandle cp932_;
    ConverterHandle utf8_;
};

Codec& codec()
{
    thread_local Codec instance;
    return instance;
}

// ICU's table for this code page swaps three control characters (0x1A, 0x1C, 0x7F), where
// Microsoft's keeps all of 0x00-0x7F as ASCII; so only runs of other bytes go through ICU.
// A unit is one byte, or a lead byte with its trail byte, which may itself be below 0x80.
size_t cp932UnitLength(std::string_view text, size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    const bool isLead = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
    if (!isLead || at + 1 >= text.size()) return 1;
    const auto trail = static_cast<unsigned char>(text[at + 1]);
    return trail >= 0x40 && trail <= 0xFC && trail != 0x7F ? 2 : 1;
}

// Text without those three bytes goes through ICU in one piece; they never occur inside a
// multi-byte character of either encoding.
bool holdsSwappedControl(std::string_view text)
{
    return text.find_first_of("\x1A\x1C\x7F") != std::string_view::npos;
}

int compareBytes(std::string_view a, std::string_view b)
{
    const int c = a.compare(b);  // char_traits<char>::compare orders as unsigned char
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string cp932ToUtf8(std::string_view cp932)
{
    if (isAscii(cp932)) return std::string(cp932);
    if (!holdsSwappedControl(cp932)) return codec().convert(codec().utf8(), codec().cp932(), cp932, cp932.size() * 3 / 2);
    std::string out;
    out.reserve(cp932.size() * 3 / 2);
    Codec& c = codec();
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
            out += c.convert(c.utf8(), c.cp932(), run, run.size() * 3);
        }
        i = end;
    }
    return out;
}

std::string utf8ToCp932(std::string_view utf8)
{
    if (isAscii(utf8)) return std::string(utf8);
    if (!holdsSwappedControl(utf8)) return codec().convert(codec().cp932(), codec().utf8(), utf8, utf8.size());
    std::string out;
    out.reserve(utf8.size());
    Codec& c = codec();
    for (size_t i = 0; i < utf8.size();) {
        const bool ascii = static_cast<unsigned char>(utf8[i]) < 0x80;
        size_t end = i;
        while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) < 0x80) == ascii) ++end;
        const std::string_view run = utf8.substr(i, end - i);
        if (ascii) {
            out += run;
        } else {
            out += c.convert(c.cp932(), c.utf8(), run, run.size());
        }
        i = end;
    }
    return out;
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
