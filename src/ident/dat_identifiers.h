#pragma once

// What a machine's reader can find of a DAT file's game: the serials brought to the form the
// reader reads from an image, or ROM checksums. One row per machine, beside the machine table.

#include "database/dat_game.h"
#include "ident/machine_table.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bq {

enum class DatIdSource {
    Serial,  // the reader reads a code or product number the DAT's serials name
    RomCrc,  // the reader sums the ROM as the DAT lists it (SFC, FC, WS)
    M1Crc,   // the reader sums the m1 ROM of a set (Neo Geo)
    None,    // the reader sums something no DAT lists; only whole-file checksums serve
};

DatIdSource datIdSource(MachineKind machine);

// The identifier the machine's reader gives for an image of that serial; none when the serial
// cannot be one (the wrong shape for the machine, or a machine that reads no serial).
std::optional<std::string> serialIdentifier(MachineKind machine, std::string_view serial);

// Eight hexadecimal digits in upper case, as the readers write checksums; none for any other
// text, and for FFFFFFFF, which stands for a missing checksum and is never an identifier.
std::optional<std::string> crcIdentifier(std::string_view crc);

// The serials one DAT field names: several are separated by commas or semicolons.
std::vector<std::string> splitSerials(std::string_view field);

// What kept a game's entry from giving an identifier.
struct DatIdProblem {
    enum Kind { BadSerial, BadCrc } kind;
    std::string value;  // the serial or checksum as written
};

struct DatGameIds {
    std::vector<std::string> ids;  // each once, in the order the DAT gives them
    std::vector<DatIdProblem> problems;
};

// The identifiers of a game for the machine: its serials or ROM checksums as datIdSource says,
// and with wholeFileCrcs every ROM's checksum as well (what rename --crc tries first).
DatGameIds datGameIds(MachineKind machine, const DatGame& game, bool wholeFileCrcs);

}  // namespace bq
