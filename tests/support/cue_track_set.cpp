/*
 * Generates cue sheets with one file per track, and reads the file names out of a sheet.
 * sheetUnder and filesUnder both take their names from trackFileName, so the sheet and the map of
 * files agree for the same base. cueFileNames works on the sheet's text alone, line by line.
 */
#include "support/cue_track_set.h"

#include <cstdio>
#include <string_view>
#include <utility>

namespace bq::test {
namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

std::string trackNumber(size_t index)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02zu", index + 1);
    return text;
}

}  // namespace

CueTrackSet::CueTrackSet(std::vector<CueTrack> tracks, std::string preamble)
    : tracks_(std::move(tracks)), preamble_(std::move(preamble))
{
}

std::string CueTrackSet::trackFileName(size_t track, const std::string& base) const
{
    const CueTrack& file = tracks_.at(track);
    return file.afterBase ? base + file.name : file.name;
}

std::string CueTrackSet::sheetUnder(const std::string& base) const
{
    std::string sheet = preamble_;
    for (size_t i = 0; i < tracks_.size(); ++i) {
        // afterFile goes in verbatim between the keyword and the opening quote, so it has to bring
        // the blank that cueFileNames looks for.
        sheet += "FILE" + tracks_[i].afterFile + "\"" + trackFileName(i, base) + "\" BINARY\r\n";
        sheet += "  TRACK " + trackNumber(i) + " " + tracks_[i].type + "\r\n";
        sheet += "    INDEX 01 00:00:00\r\n";
    }
    return sheet;
}

std::map<std::string, std::string> CueTrackSet::filesUnder(const std::string& base) const
{
    std::map<std::string, std::string> files{{base + ".cue", sheetUnder(base)}};
    // Tracks that share a name share one map entry, and the later bytes win.
    for (size_t i = 0; i < tracks_.size(); ++i) files[trackFileName(i, base)] = tracks_[i].bytes;
    return files;
}

std::vector<std::string> cueFileNames(const std::string& sheet)
{
    std::vector<std::string> names;
    size_t lineBegin = 0;
    while (lineBegin < sheet.size()) {
        size_t lineEnd = sheet.find('\n', lineBegin);
        if (lineEnd == std::string::npos) lineEnd = sheet.size();
        std::string_view line = std::string_view(sheet).substr(lineBegin, lineEnd - lineBegin);
        lineBegin = lineEnd + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        size_t at = 0;
        while (at < line.size() && isBlank(line[at])) ++at;
        // Five characters are the keyword and the blank after it, both read below without further
        // checks.
        if (line.size() < at + 5) continue;
        std::string keyword(line.substr(at, 4));
        for (char& c : keyword) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        if (keyword != "FILE" || !isBlank(line[at + 4])) continue;
        at += 4;
        while (at < line.size() && isBlank(line[at])) ++at;
        if (at == line.size()) continue;
        size_t end = 0;
        if (line[at] == '"') {
            // Steps past the opening quote; without a closing one the name runs to the end of the
            // line.
            end = line.find('"', ++at);
        } else {
            // An unquoted name ends at the first blank: FILE a b.bin BINARY gives a.
            end = at;
            while (end < line.size() && !isBlank(line[end])) ++end;
        }
        if (end == std::string_view::npos) end = line.size();
        names.emplace_back(line.substr(at, end - at));
    }
    return names;
}

}  // namespace bq::test
