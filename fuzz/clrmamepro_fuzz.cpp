// Drives the clrmamepro text reader, and what a game becomes for each machine, with arbitrary text.

#include "dat_fuzz_check.h"
#include "database/clrmamepro_reader.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    const bq::DatReadResult result =
        bq::readClrMameProDat(in, [&](bq::DatGame&& game) { bq::fuzz::checkDatGame(game, text); });
    if (result.status == bq::DatStatus::Unreadable) __builtin_trap();
    return 0;
}
