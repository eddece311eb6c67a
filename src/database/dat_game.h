#pragma once

// What a DAT file says of one game, as the file gives it: nothing here is checked or brought to
// any machine's form, so that both DAT readers hand over the same thing and one place judges it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bq {

struct DatRom {
    std::string name;
    std::string crc;     // as written; empty when the DAT gives none (a ROM not dumped)
    std::string serial;  // a serial given on the ROM line, as some DATs do
};

struct DatGame {
    std::uint64_t line = 0;   // where the game starts in its file, from 1
    std::string name;         // the game's name attribute or entry
    std::string description;  // empty when the DAT has none
    std::string date;         // a release date or year, as written; empty when none
    std::vector<std::string> serials;
    std::vector<DatRom> roms;
};

enum class DatStatus {
    Read,        // every game of the file was handed over
    Broken,      // the file ends early or is malformed at `line`: the games before it were handed over
    Refused,     // hostile or too deeply nested at `line`: nothing of it is to be used
    NotADat,     // neither a Logiqx XML nor a clrmamepro text file
    Unreadable,  // the file could not be opened or read
};

struct DatReadResult {
    DatStatus status = DatStatus::Read;
    std::uint64_t line = 0;
    std::string message;  // why, for Broken and Refused
};

using DatGameSink = std::function<void(DatGame&& game)>;

// The longest single value either reader keeps: a name or serial past it is no title, and an
// unbounded one would let one line of the file take all memory.
inline constexpr size_t kLongestDatValue = 64 * 1024;

// Deeper nesting than any DAT uses is refused, so that a hostile file cannot exhaust the stack
// of a reader or the patience of the user.
inline constexpr int kDeepestDatNesting = 32;

}  // namespace bq
