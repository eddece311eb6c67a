#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace bq {

// The machines in the order of the machine selector; the value is the selector position + 1.
enum class MachineKind : int {
    None = 0,
    Ngc,
    Gba,
    Ps,
    Ps2,
    Dc,
    N64,
    Sfc,
    Fc,
    Fds,
    Ss,
    MegaCd,
    NeoGeoCd,
    NeoGeo,
    PceCd,
    Ws,
};

struct MachineInfo {
    MachineKind kind;
    std::string_view label;       // what the selector shows
    std::string_view code;        // what the database, owned lists and generated lines use
    std::string_view extensions;  // space-separated, lower case, no dots; "*" means any
    bool usesVirtualDrive;        // gets the virtual-drive program and drive
};

// The fifteen machines, in selector order.
std::span<const MachineInfo> machineTable();

// The row of a machine; none for MachineKind::None.
const MachineInfo* machineInfo(MachineKind kind);

// Selector index 0..14 gives the machine at that position; anything else gives None.
MachineKind machineKindFromIndex(std::int32_t index);

std::string_view machineCode(MachineKind kind);
std::string_view extensionList(MachineKind kind);
bool usesVirtualDrive(MachineKind kind);

// A machine by its label or code in any case ("sfc", "SNES"); none when no row matches.
std::optional<MachineKind> machineKindFromName(std::string_view name);

}  // namespace bq
