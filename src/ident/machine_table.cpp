/*
 * Holds what is known of each machine in one constant table and answers lookups in it. Most
 * lookups go through machineInfo(), which turns a kind straight into a row position, while a
 * lookup by name scans the rows. That only works while the rows stand in the order of the enum,
 * which is checked when the program is compiled. A kind outside the table gives a null row, which
 * the small accessors turn into empty text, false or no reader.
 */
#include "ident/machine_table.h"

#include "ident/cartridge_readers.h"
#include "ident/disc_readers.h"
#include "ident/id_reader.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace bq {
namespace {

// Each instantiation is a plain function of the ReaderFactory type, so its address can stand in a
// constexpr row.
template <typename Reader>
std::unique_ptr<IdReader> make(const ImageContext& context, const MachineInfo& machine)
{
    return std::make_unique<Reader>(context, machine);
}

// The largest images, with a margin: cartridges of 128 Mbit (WonderSwan) or 512 Mbit (N64) and
// ROMs with a copier header are far below the first; a CD holds about 1 GB even as raw sectors
// with subchannels; a dual-layer DVD 8.5 GB.
constexpr std::uint64_t kLargestCartridge = std::uint64_t{512} << 20;
// The shift has to start from 64 bits: 2 << 30 is 2,147,483,648, one more than a 32-bit int holds.
constexpr std::uint64_t kLargestCd = std::uint64_t{2} << 30;
constexpr std::uint64_t kLargestDvd = std::uint64_t{16} << 30;

// Label and code differ in two rows, SFC/SNES and FC/NES, so one cannot stand in for the other. A
// new row needs the array size raised and an enum value at the same position.
constexpr std::array<MachineInfo, 15> kMachines{{
    {MachineKind::Ngc, "NGC", "NGC", "gcm iso rvz wia gcz ciso", false, &make<NgcReader>, RenameKind::Plain,
     kLargestDvd},
    {MachineKind::Gba, "GBA", "GBA", "gba", false, &make<GbaReader>, RenameKind::Plain, kLargestCartridge},
    {MachineKind::Ps, "PS", "PS", "img bin iso cue cdi ccd chd", true, &make<PsReader>, RenameKind::WithCompanions,
     kLargestCd},
    {MachineKind::Ps2, "PS2", "PS2", "img bin iso cue bwt cdi b5t ccd mds nrg pdi chd cso zso", true, &make<Ps2Reader>,
     RenameKind::WithCompanions, kLargestDvd},
    {MachineKind::Dc, "DC", "DC", "cdi gdi chd", true, &make<DcReader>, RenameKind::Plain, kLargestCd},
    {MachineKind::N64, "N64", "N64", "v64 z64 n64", false, &make<N64Reader>, RenameKind::Plain, kLargestCartridge},
    {MachineKind::Sfc, "SFC", "SNES", "smc sfc", false, &make<SfcReader>, RenameKind::Plain, kLargestCartridge},
    {MachineKind::Fc, "FC", "NES", "nes", false, &make<FcReader>, RenameKind::Plain, kLargestCartridge},
    {MachineKind::Fds, "FDS", "FDS", "fds", false, &make<FdsReader>, RenameKind::Plain, kLargestCartridge},
    {MachineKind::Ss, "SS", "SS", "bin chd", false, &make<SsReader>, RenameKind::WithCompanions, kLargestCd},
    {MachineKind::MegaCd, "MEGACD", "MEGACD", "cue ccd cdi iso img bin chd", false, &make<MegaCdReader>,
     RenameKind::WithCompanions, kLargestCd},
    {MachineKind::NeoGeoCd, "NEOGEOCD", "NEOGEOCD", "img iso cue cdi ccd chd", true, &make<NeoGeoCdReader>,
     RenameKind::WithCompanions, kLargestCd},
    {MachineKind::NeoGeo, "NEOGEO", "NEOGEO", "*", false, &make<NeoGeoReader>, RenameKind::ArchiveOnly,
     kLargestCartridge},
    {MachineKind::PceCd, "PCECD", "PCECD", "cue ccd cdi iso img bin chd", false, &make<PceCdReader>,
     RenameKind::WithCompanions, kLargestCd},
    {MachineKind::Ws, "WS", "WS", "ws wsc", false, &make<WsReader>, RenameKind::Plain, kLargestCartridge},
}};

// Each row's kind must be its position plus one: Sfc is 7 and stands at index 6. A swapped row
// fails to compile, and so does a missing one, since the array's unfilled last row would have kind
// 0. machineInfo() and machineKindFromIndex() rely on this.
static_assert(std::all_of(kMachines.begin(), kMachines.end(), [](const MachineInfo& row) {
    return static_cast<size_t>(row.kind) == static_cast<size_t>(&row - kMachines.data()) + 1;
}));

bool equalsAsciiNoCase(std::string_view a, std::string_view b)
{
    // Sizes are compared first because std::equal reads as many characters of b as a has. The
    // casts are needed because toupper is undefined for a negative char.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

}  // namespace

// The span views the static table, so it and pointers to its rows stay valid for the whole run.
std::span<const MachineInfo> machineTable()
{
    return kMachines;
}

const MachineInfo* machineInfo(MachineKind kind)
{
    const auto value = static_cast<int>(kind);
    // None is 0 and falls out here, as does any number cast to a kind that has no row; Ws is 15
    // and reads index 14.
    if (value < 1 || value > static_cast<int>(kMachines.size())) return nullptr;
    return &kMachines[static_cast<size_t>(value - 1)];
}

MachineKind machineKindFromIndex(std::int32_t index)
{
    // The test comes before the addition: 0 gives Ngc and 14 gives Ws, while -1 and 15 give None.
    if (index < 0 || index >= static_cast<std::int32_t>(kMachines.size())) return MachineKind::None;
    return static_cast<MachineKind>(index + 1);
}

std::string_view machineCode(MachineKind kind)
{
    const MachineInfo* row = machineInfo(kind);
    return row ? row->code : std::string_view{};
}

std::string_view extensionList(MachineKind kind)
{
    const MachineInfo* row = machineInfo(kind);
    return row ? row->extensions : std::string_view{};
}

bool usesVirtualDrive(MachineKind kind)
{
    const MachineInfo* row = machineInfo(kind);
    return row && row->usesVirtualDrive;
}

bool hasReader(MachineKind kind)
{
    const MachineInfo* row = machineInfo(kind);
    // Every row names a factory at present, so this is false just for a kind without a row.
    return row && row->createReader;
}

std::optional<MachineKind> machineKindFromName(std::string_view name)
{
    for (const MachineInfo& row : kMachines) {
        // Either column will do: "sfc" matches the label and "snes" the code of the same row.
        if (equalsAsciiNoCase(name, row.label) || equalsAsciiNoCase(name, row.code)) return row.kind;
    }
    return std::nullopt;
}

std::unique_ptr<IdReader> createReader(MachineKind kind, const ImageContext& context)
{
    const MachineInfo* row = machineInfo(kind);
    // The reader is handed its own row, which outlives it because the table is static.
    return row && row->createReader ? row->createReader(context, *row) : nullptr;
}

}  // namespace bq
