#pragma once

// GameCube images in the compressed containers, made by Debian's dolphin-tool (package
// dolphin-emu, in /usr/games) from plain images the tests build.

#include "support/rom_builder.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace bq::test {

struct DolphinConversion {
    std::string format;                 // "rvz", "wia" or "gcz"
    std::string compression = "none";   // "none", "zstd", "bzip", "lzma" or "lzma2"; not for gcz
    int level = 0;                      // the compression's level; ignored for none
    std::uint32_t blockSize = 0x20000;  // WIA wants a multiple of 2 MiB
};

// A plain GameCube disc of size bytes (at least 4 KiB): its header with the game code and maker,
// the disc's magic word and the name, then bytes of noise drawn from seed, so that every block a
// container stores differs.
std::string gameCubeDisc(std::string_view codeAndMaker, std::string_view name, size_t size, std::uint32_t seed);

// dolphin-tool in /usr/games or on PATH; none when it is not installed.
std::optional<std::filesystem::path> dolphinTool();

// dolphin-tool convert of the plain image input to output; exit status -1 and a note when the
// tool is missing. Its user folder is a temporary one, removed afterwards.
ProgramResult dolphinConvert(const std::filesystem::path& input, const std::filesystem::path& output,
                             const DolphinConversion& conversion);

}  // namespace bq::test
