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

// Orders two UTF-8 texts by their CP932 bytes, as unsigned bytes, a prefix first.
// Texts whose CP932 forms are equal (two characters that both become "?") fall back to
// their UTF-8 bytes, so the result is zero only for equal texts.
int compareCp932(std::string_view a, std::string_view b);

struct Cp932Less {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return compareCp932(a, b) < 0; }
};

bool isAscii(std::string_view text);

}  // namespace bq
