#pragma once

// A disc dumped as one file per track and a cue sheet naming each in a FILE line of its own, as
// disc dumps are commonly published: X.cue, "X (Track 1).bin", "X (Track 2).bin". The set can be
// written out under any base name, so that the set a rename must leave is the same bytes under
// the new base name with the sheet naming the new files.

#include <map>
#include <string>
#include <vector>

namespace bq::test {

// One track file of the set.
struct CueTrack {
    std::string name;  // the part after the set's base name, or the whole name when fixed
    std::string type;  // as the TRACK line gives it: MODE1/2352, MODE2/2352, AUDIO
    std::string bytes;
    bool afterBase = true;        // false: a file named otherwise, which keeps its name
    std::string afterFile = " ";  // what stands between the FILE keyword and the name
};

class CueTrackSet {
public:
    // preamble comes first in the sheet as it is (REM, CATALOG lines).
    explicit CueTrackSet(std::vector<CueTrack> tracks, std::string preamble = {});

    // The sheet base.cue and the track files, named after base.
    std::map<std::string, std::string> filesUnder(const std::string& base) const;
    // The sheet's text when the set bears that base name.
    std::string sheetUnder(const std::string& base) const;
    std::string trackFileName(size_t track, const std::string& base) const;
    size_t trackCount() const { return tracks_.size(); }

private:
    std::vector<CueTrack> tracks_;
    std::string preamble_;
};

// The names the FILE lines of a sheet give, read as any reader would: the keyword in any case,
// followed by any blank (space, tab, vertical tab, form feed), the name in double quotes or up to
// the next blank.
std::vector<std::string> cueFileNames(const std::string& sheet);

}  // namespace bq::test
