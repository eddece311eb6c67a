#include "database/title_record.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <ctime>

namespace bq {
namespace {

std::optional<int> decimalPart(std::string_view text)
{
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

struct CalendarDay {
    int year = 2000, month = 1, day = 1;
};

std::optional<CalendarDay> releaseDay(std::string_view date)
{
    if (date.size() != 6 && date.size() != 8) return CalendarDay{};
    const size_t yearDigits = date.size() - 4;
    const auto year = decimalPart(date.substr(0, yearDigits));
    const auto month = decimalPart(date.substr(yearDigits, 2));
    const auto day = decimalPart(date.substr(yearDigits + 2, 2));
    if (!year || !month || !day) return std::nullopt;
    int fullYear = *year;
    if (yearDigits == 2) fullYear += fullYear < 70 ? 2000 : 1900;
    return CalendarDay{fullYear, *month, *day};
}

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

bool isRealDay(const CalendarDay& day)
{
    constexpr std::array<int, 12> kDaysInMonth{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (day.month < 1 || day.month > 12 || day.day < 1) return false;
    const int last = kDaysInMonth[static_cast<size_t>(day.month - 1)] + (day.month == 2 && isLeapYear(day.year));
    return day.day <= last;
}

std::optional<std::int64_t> localMidnight(const CalendarDay& day)
{
    std::tm local{};
    local.tm_year = day.year - 1900;
    local.tm_mon = day.month - 1;  // mktime normalises months and days out of range
    local.tm_mday = day.day;
    local.tm_isdst = -1;
    const std::time_t time = std::mktime(&local);
    if (time < 0) return std::nullopt;  // before 1970, or not representable (mktime gives -1)
    return static_cast<std::int64_t>(time);
}

// A quoted piece after its opening quote: up to the closing quote, "" standing for one ".
// Leaves `rest` just after the closing quote; a quote never closed takes all of `rest`.
std::string takeQuoted(std::string_view& rest)
{
    std::string text;
    for (;;) {
        const size_t quote = rest.find('"');
        text += rest.substr(0, quote);
        if (quote == std::string_view::npos) {
            rest = {};
            return text;
        }
        const bool doubled = quote + 1 < rest.size() && rest[quote + 1] == '"';
        rest.remove_prefix(quote + (doubled ? 2 : 1));
        if (!doubled) return text;
        text += '"';
    }
}

// The next piece of a line into `field`; leaves `line` after the comma that ends it.
void takeField(std::string_view& line, std::string& field)
{
    const bool quoted = line.starts_with('"');
    if (quoted) {
        line.remove_prefix(1);
        field = takeQuoted(line);
    }
    const size_t comma = line.find(',');
    if (quoted) {
        field += line.substr(0, comma);
    } else {
        field.assign(line.substr(0, comma));
    }
    line = comma == std::string_view::npos ? std::string_view{} : line.substr(comma + 1);
}

// Only what parse would otherwise split or unquote is quoted, so every other line stays
// byte for byte as programs without quoting wrote and read it.
void appendField(std::string& line, std::string_view field)
{
    const bool quoted = field.find(',') != std::string_view::npos || (!field.empty() && field.front() == '"');
    if (!quoted) {
        line += field;
        return;
    }
    line += '"';
    for (const char c : field) {
        if (c == '"') line += '"';
        line += c;
    }
    line += '"';
}

}  // namespace

TitleRecord TitleRecord::parse(std::string_view line)
{
    TitleRecord record;
    const std::array<std::string*, 9> fields{&record.id,          &record.title,       &record.columnL,
                                             &record.columnS,     &record.columnP,     &record.columnG,
                                             &record.releaseDate, &record.machineCode, &record.columnR};
    for (std::string* field : fields) {
        if (line.empty()) break;
        takeField(line, *field);
    }
    return record;
}

std::string TitleRecord::toLine() const
{
    std::string line;
    for (const std::string* field :
         {&id, &title, &columnL, &columnS, &columnP, &columnG, &releaseDate, &machineCode, &columnR}) {
        appendField(line, *field);
        line += ',';
    }
    return line;
}

std::optional<std::int64_t> TitleRecord::releaseTime() const
{
    const auto day = releaseDay(releaseDate);
    return day ? localMidnight(*day) : std::nullopt;
}

std::optional<std::int64_t> TitleRecord::stampTime() const
{
    if (releaseDate.size() != 6 && releaseDate.size() != 8) return std::nullopt;
    const auto day = releaseDay(releaseDate);
    return day && isRealDay(*day) ? localMidnight(*day) : std::nullopt;
}

}  // namespace bq
