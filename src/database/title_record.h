#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bq {

// One database line: nine comma-separated columns. A column may be written in double quotes, as
// spreadsheets export CSV, so that it can hold commas; "" inside the quotes stands for one ".
struct TitleRecord {
    std::string id;           // %i, the lookup key
    std::string title;        // %n
    std::string columnL;      // %l
    std::string columnS;      // %s
    std::string columnP;      // %p
    std::string columnG;      // %g
    std::string releaseDate;  // %d, %D: YYMMDD or YYYYMMDD
    std::string machineCode;  // %m
    std::string columnR;      // %r

    // Nine pieces, each up to the next comma outside quotes; missing trailing fields stay empty
    // and anything after a ninth comma is ignored. A piece that starts with " is unquoted: it ends
    // at the closing quote, text between that quote and the next comma is kept as it stands, and
    // a quote never closed takes the rest of the line. A " anywhere else is an ordinary character.
    static TitleRecord parse(std::string_view line);
    // Every field followed by ",". A field that holds a comma or starts with " is written in
    // quotes so that parse gives it back whole; any other field is written exactly as it is,
    // which keeps lines readable by programs that know no quoting.
    std::string toLine() const;
    // Local midnight of the release date in seconds since 1970 (UTC). A date of another
    // length stands for 2000-01-01. None when a part is not a decimal number or the day lies
    // before 1970, so that callers leave the time stamps alone.
    std::optional<std::int64_t> releaseTime() const;
    // The same for time stamps, which must never be invented: none unless the date is six or
    // eight digits naming a real calendar day.
    std::optional<std::int64_t> stampTime() const;

    bool operator==(const TitleRecord&) const = default;
};

}  // namespace bq
