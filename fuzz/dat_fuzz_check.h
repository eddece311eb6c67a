#pragma once

// What every game a DAT reader hands over must satisfy, whatever the bytes: values within the
// readers' bound, a line inside the input, identifiers without separators, and a database line
// made of it that reads back as the record it was written from.

#include "database/dat_game.h"
#include "database/dat_record.h"
#include "database/title_database.h"
#include "ident/dat_identifiers.h"

#include <cstddef>
#include <string_view>

namespace bq::fuzz {

inline void checkDatGame(const DatGame& game, std::string_view input)
{
    const auto lines = static_cast<std::uint64_t>(std::count(input.begin(), input.end(), '\n')) + 1;
    if (game.line > lines) __builtin_trap();
    for (std::string_view value : {std::string_view(game.name), std::string_view(game.description)}) {
        if (value.size() > kLongestDatValue) __builtin_trap();
    }
    for (const MachineKind machine : {MachineKind::Gba, MachineKind::Ps, MachineKind::Dc, MachineKind::Ss,
                                      MachineKind::Fds, MachineKind::Fc, MachineKind::NeoGeo}) {
        const DatGameIds found = datGameIds(machine, game, machine == MachineKind::Ps);
        for (const std::string& id : found.ids) {
            if (id.empty() || withoutIdSeparators(id) != id) __builtin_trap();
            const TitleRecord record = datRecord(game, id, machineCode(machine));
            if (TitleRecord::parse(record.toLine()) != record) __builtin_trap();
        }
    }
}

}  // namespace bq::fuzz
