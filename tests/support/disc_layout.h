#pragma once

// A disc stored as the set of files a user keeps of it: one file system (or any data track)
// laid out as a plain image, raw sectors, a cue sheet and its bin, a CloneCD, DiscJuggler,
// Nero, Alcohol or BlindWrite image. Every file takes the set's base name, so that only the cue
// sheet and the .mds table name other files; a set made under a new base name is what a rename
// to that name must leave.

#include <map>
#include <string>
#include <string_view>

namespace bq::test {

// What the disc holds: an optional audio track, then one data track.
struct DiscContent {
    std::string audio = {};  // raw 2352-byte sectors; empty for none
    std::string data = {};   // the data track's user data in 2048-byte sectors
    int dataMode = 1;        // 1, or 2 (form 1)
    // DiscJuggler only: the audio track in a session of its own before the data track's, as
    // in a Dreamcast dump.
    bool separateSessions = false;
};

enum class DiscLayout {
    Iso,          // X.iso: the user data alone (data track only)
    PlainBin,     // X.bin: the same under the other name
    RawBin,       // X.bin: raw 2352-byte sectors (data track only)
    RawImg,       // X.img: the same
    CueBin,       // X.cue and X.bin, every track raw in the one bin
    CloneCd,      // X.ccd, X.img (every track raw) and X.sub
    CloneCdCue,   // the same and X.cue naming X.img
    DiscJuggler,  // X.cdi: mode-1 data in 2048-byte sectors, mode-2 data and audio raw
    Nero,         // X.nrg: one mode-1 track in 2048-byte sectors
    Alcohol,      // X.mds naming X.mdf, which holds the data track as .iso or .bin would
    BlindWrite,   // X.b5t and X.b5i, the latter as X.mdf
};

const char* layoutName(DiscLayout layout);

// The files of the set by name; throws std::invalid_argument for a disc the layout cannot hold.
std::map<std::string, std::string> discSetFiles(std::string_view baseName, DiscLayout layout, const DiscContent& disc);

}  // namespace bq::test
