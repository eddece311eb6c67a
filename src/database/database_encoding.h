#pragma once

// How a database file holds its text. Databases are CP932 by tradition, but users also keep
// them in UTF-8; Japanese CP932 text is almost never valid UTF-8, so the bytes tell them apart.
// The decision is made once per file, over all of it, never per line.

#include "platform/line_reader.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace bq {

enum class TextEncoding { Cp932, Utf8 };

// What a rewrite needs to give a file back the form it had.
struct DatabaseTextForm {
    // UTF-8 when every byte of the file is valid UTF-8 and at least one character is not ASCII;
    // otherwise CP932. An all-ASCII file reads the same either way and counts as CP932.
    TextEncoding encoding = TextEncoding::Cp932;
    // A UTF-8 file that begins with U+FEFF, as spreadsheets save it. The mark is no part of the
    // first line.
    bool byteOrderMark = false;

    bool operator==(const DatabaseTextForm&) const = default;
};

// Tells whether a raw line (file bytes, without line end) may be wanted. Must not depend on the
// encoding beyond ASCII: it may let through more than wanted, never less; the exact choice is made
// on the UTF-8 line.
using RawLineFilter = std::function<bool(std::string_view rawLine)>;
using TextLineSink = std::function<void(std::string&& line)>;
// A kept line's bytes as the file holds them (without line end and without a UTF-8 file's byte
// order mark) and the encoding they are in.
using RawLineSink = std::function<void(std::string_view rawLine, TextEncoding encoding)>;

// Streams the file and hands every line that passes `keep` to `onLine` as UTF-8, in file order.
// A kept line is held back only while the encoding is still open (a CP932 file is usually known
// by its first Japanese line; a UTF-8 file only at its end), so memory is bounded by the lines kept.
// None when the file cannot be read whole; the lines read before the failure are still delivered.
// A line longer than kLongLineBytes is no title line: it is read past, and only its number is
// told to `onLongLine`; the rest of the file is read. Its bytes take no part in telling the encoding.
std::optional<DatabaseTextForm> forEachDatabaseLine(const std::filesystem::path& file, const RawLineFilter& keep,
                                                    const TextLineSink& onLine, const LongLineSink& onLongLine = {});

// The same, each kept line in the bytes the file holds, for a rewrite that must give them back.
std::optional<DatabaseTextForm> forEachRawDatabaseLine(const std::filesystem::path& file, const RawLineFilter& keep,
                                                       const RawLineSink& onLine, const LongLineSink& onLongLine);

// The form of the file's text without keeping any line; none when it cannot be read.
std::optional<DatabaseTextForm> databaseTextForm(const std::filesystem::path& file,
                                                 const LongLineSink& onLongLine = {});

// One UTF-8 line in the file's encoding, without line end. CP932 writes "?" for a character it
// cannot hold.
std::string encodeDatabaseLine(std::string_view line, TextEncoding encoding);

}  // namespace bq
