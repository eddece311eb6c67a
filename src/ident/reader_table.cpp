/*
 * Picks the reader for a machine's images by looking its kind up in a constant table and calling
 * the factory found there.
 */
#include "ident/cartridge_readers.h"
#include "ident/id_reader.h"

#include <array>

namespace bq {
namespace {

using ReaderFactory = std::unique_ptr<IdReader> (*)(const ImageContext&);

// Each instantiation is a plain function of the ReaderFactory type, so its address can stand in
// the constexpr table.
template <typename Reader>
std::unique_ptr<IdReader> make(const ImageContext& context)
{
    return std::make_unique<Reader>(context);
}

struct ReaderRow {
    MachineKind kind;
    ReaderFactory create;
};

// The machines whose readers exist; the disc machines join as their readers arrive.
constexpr std::array<ReaderRow, 7> kReaders{{
    {MachineKind::Gba, &make<GbaReader>},
    {MachineKind::N64, &make<N64Reader>},
    {MachineKind::Sfc, &make<SfcReader>},
    {MachineKind::Fc, &make<FcReader>},
    {MachineKind::Fds, &make<FdsReader>},
    {MachineKind::NeoGeo, &make<NeoGeoReader>},
    {MachineKind::Ws, &make<WsReader>},
}};

}  // namespace

std::unique_ptr<IdReader> createReader(MachineKind kind, const ImageContext& context)
{
    // The first matching row wins; a second row for the same kind would never be reached.
    for (const ReaderRow& row : kReaders) {
        if (row.kind == kind) return row.create(context);
    }
    // A kind without a row gives null, which callers must expect.
    return nullptr;
}

}  // namespace bq
