// Drives the Logiqx XML reader (libxml2's streaming reader with the program's options and checks),
// and what a game becomes for each machine, with arbitrary bytes.

#include "dat_fuzz_check.h"
#include "database/logiqx_reader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    size_t games = 0;
    const bq::DatReadResult result = bq::readLogiqxDatBytes(bytes, [&](bq::DatGame&& game) {
        ++games;
        bq::fuzz::checkDatGame(game, bytes);
    });
    // A document refused as hostile or found no DAT hands over nothing after the refusal; a
    // document that is no DAT never handed over a game at all.
    if (result.status == bq::DatStatus::NotADat && games != 0) __builtin_trap();
    return 0;
}
