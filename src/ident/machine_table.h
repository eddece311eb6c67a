#pragma once

// The fifteen machines: one row each drives the selector, the database code, the image search,
// the reader and the way a set is renamed. Adding a machine is adding a row.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace bq {

class IdReader;
struct ImageContext;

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

// How an identified set is renamed.
enum class RenameKind {
    Plain,           // every file of the set
    WithCompanions,  // every file, and its cue sheet and .mds table kept naming the moved files
    ArchiveOnly,     // only an archive is renamed, as a whole; loose files keep their names
};

struct MachineInfo;
using ReaderFactory = std::unique_ptr<IdReader> (*)(const ImageContext&, const MachineInfo&);

struct MachineInfo {
    MachineKind kind;
    std::string_view label;       // what the selector shows
    std::string_view code;        // what the database, owned lists and generated lines use
    std::string_view extensions;  // space-separated, lower case, no dots; "*" means any
    bool usesVirtualDrive;        // gets the virtual-drive program and drive
    ReaderFactory createReader;   // null while the machine has no reader
    RenameKind renameKind;
    // No image of the machine is larger, with a margin: a larger file is never checksummed whole.
    std::uint64_t largestImage;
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
bool hasReader(MachineKind kind);

// A machine by its label or code in any case ("sfc", "SNES"); none when no row matches.
std::optional<MachineKind> machineKindFromName(std::string_view name);

// The reader of a machine; none for None or a machine without a reader.
std::unique_ptr<IdReader> createReader(MachineKind kind, const ImageContext& context);

}  // namespace bq
