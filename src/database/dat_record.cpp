/*
 * Turns a parsed DatGame into a database line. datRecord takes the title first, then reads the
 * region and language tags out of that same title and reduces the DAT's date to eight digits or
 * nothing. The functions keep no state, and a detail that does not fit its expected form is left
 * out without an error.
 */
#include "database/dat_record.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace bq {
namespace {

// The region names of the usual DAT naming conventions.
constexpr std::array<std::string_view, 33> kRegions = {
    "Argentina",   "Asia",    "Australia", "Austria",     "Belgium",     "Brazil",    "Canada", "China",    "Denmark",
    "Europe",      "Finland", "France",    "Germany",     "Greece",      "Hong Kong", "India",  "Ireland",  "Italy",
    "Japan",       "Korea",   "Mexico",    "Netherlands", "New Zealand", "Norway",    "Poland", "Portugal", "Russia",
    "Scandinavia", "Spain",   "Sweden",    "Taiwan",      "UK",          "USA",
};

// The comparison is exact, including case.
bool isRegion(std::string_view part)
{
    return part == "World" || part == "Unknown" || std::find(kRegions.begin(), kRegions.end(), part) != kRegions.end();
}

// A language code as the conventions write it: En, Ja, Zh-Hant, Pt-BR.
bool isLanguage(std::string_view part)
{
    const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
    // Checks the form only, not a list of languages: two letters, or two letters, a hyphen and at
    // least two more. "Zh-Hant" passes; "Rev 1" fails at its third character.
    if (part.size() < 2 || !upper(part[0]) || !lower(part[1])) return false;
    if (part.size() == 2) return true;
    if (part[2] != '-' || part.size() < 5) return false;
    return std::all_of(part.begin() + 3, part.end(), [&](char c) { return upper(c) || lower(c); });
}

// Every comma-separated part of the group passes the test.
template <typename Test>
bool allParts(std::string_view group, Test test)
{
    while (true) {
        const size_t comma = group.find(',');
        std::string_view part = group.substr(0, comma);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        if (!test(part)) return false;
        // Tested after the part, so the last or only part is checked too. An empty part, as in
        // "En,", fails both tests used here.
        if (comma == std::string_view::npos) return true;
        group.remove_prefix(comma + 1);
    }
}

bool isDigits(std::string_view text)
{
    // True for empty text, so the caller checks the length first.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string datTitle(const DatGame& game)
{
    return game.description.empty() ? game.name : game.description;
}

std::string regionAndLanguageTags(std::string_view title)
{
    std::string tags;
    size_t at = 0;
    // In "Game (Japan) (En,Ja) (Rev 1)" the first bracket is at 5 and closes at 11, giving
    // "Japan"; the search resumes at 12 and finds "En,Ja", while "Rev 1" passes neither test.
    while ((at = title.find('(', at)) != std::string_view::npos) {
        const size_t close = title.find(')', at);
        if (close == std::string_view::npos) break;
        const std::string_view group = title.substr(at + 1, close - at - 1);
        // The whole group must be of one sort, so "(Japan,En)" is left out.
        if (allParts(group, isRegion) || allParts(group, isLanguage)) {
            if (!tags.empty()) tags += ' ';
            tags += group;
        }
        at = close + 1;
    }
    return tags;
}

std::string datReleaseDate(std::string_view date)
{
    std::string digits;
    // The length is tested before characters 4 and 7 are touched. Both separators must agree:
    // 1998-07-08 becomes 19980708, but 1998-07/08 gives nothing.
    if (date.size() == 10 && (date[4] == '-' || date[4] == '/') && date[7] == date[4]) {
        digits = std::string(date.substr(0, 4)) + std::string(date.substr(5, 2)) + std::string(date.substr(8, 2));
    } else if (date.size() == 8) {
        digits = date;
    }
    if (digits.size() != 8 || !isDigits(digits)) return {};
    // Eight digits can still name no day, such as 19980230, so a throwaway record lends its
    // calendar check.
    TitleRecord probe;
    probe.releaseDate = digits;
    // Only a real calendar day is a date; stampTime refuses anything else.
    return probe.stampTime() ? digits : std::string();
}

TitleRecord datRecord(const DatGame& game, std::string id, std::string_view machineCode)
{
    TitleRecord record;
    record.id = std::move(id);
    record.title = datTitle(game);
    // Needs record.title to be set already. The tags are copied, so they also stay in the title.
    record.columnL = regionAndLanguageTags(record.title);
    record.releaseDate = datReleaseDate(game.date);
    record.machineCode = machineCode;
    return record;
}

}  // namespace bq
