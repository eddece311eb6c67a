#pragma once

// The one place where text changes encoding. Inside the program every text is UTF-8;
// the program's own files are CP932 (Microsoft's table), converted here at the file boundary.

#include <string>
#include <string_view>

namespace bq {

// A byte that is no CP932 character becomes U+F700 + byte, which utf8ToCp932 writes back as
// that byte: any bytes read and written again stay as they were.
std::string cp932ToUtf8(std::string_view cp932);

// A character CP932 cannot hold (and any invalid UTF-8 sequence) becomes "?".
std::string utf8ToCp932(std::string_view utf8);

// The order of two texts that differ first at byte `at`, where a byte of either is not ASCII.
int compareCp932From(std::string_view a, std::string_view b, size_t at);

// Orders two UTF-8 texts by their CP932 bytes, as unsigned bytes, a prefix first.
// Texts whose CP932 forms are equal (two characters that both become "?") fall back to
// their UTF-8 bytes, so the result is zero only for equal texts. Where the texts first differ
// in ASCII bytes, those decide at once: the common part before them encodes alike. Keys of
// maps and sets are compared this way millions of times, so that case stays inline.
inline int compareCp932(std::string_view a, std::string_view b)
{
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    size_t at = 0;
    while (at < common && a[at] == b[at]) ++at;
    if (at == common) return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    const auto x = static_cast<unsigned char>(a[at]);
    const auto y = static_cast<unsigned char>(b[at]);
    if (x < 0x80 && y < 0x80) return x < y ? -1 : 1;
    return compareCp932From(a, b, at);
}

struct Cp932Less {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return compareCp932(a, b) < 0; }
};

bool isAscii(std::string_view text);

// File names are bytes. A name (each component of a path on its own) in UTF-8 is text as it
// is; one that is no UTF-8 but whole CP932 characters (written on a Japanese Windows) is CP932.

// A name as text bound for one of the program's CP932 files: a CP932 name keeps its very bytes,
// each non-ASCII one escaped as U+F700 + byte, which utf8ToCp932 writes back as that byte (so
// characters CP932 holds twice keep the form the name has). Any other name stays as it is.
std::string nameForCp932(std::string_view path);

// A name as UTF-8 text: a CP932 name decoded. Bytes that neither encoding takes become U+F700 +
// byte, so the text is always valid UTF-8.
std::string nameAsUtf8(std::string_view path);

// Whether a CP932 file can name the file: a CP932 name, or a UTF-8 one every character of which
// CP932 holds, and as itself (not as a twin character that would name another file).
bool cp932HoldsName(std::string_view name);

}  // namespace bq
