/*
 * Builds plain GameCube images in memory and runs dolphin-tool to convert an image file into
 * another container. The conversion works on paths, so a built image has to be written to a file
 * first. A missing tool is reported in the result, not by an exception.
 */
#include "support/dolphin_tool.h"

#include "support/archive_builder.h"
#include "support/temp_folder.h"

#include <system_error>

namespace bq::test {

// Each resize pads with zeros up to a fixed offset: the magic word sits at 0x1C and the name
// starts at 0x20. A size of 4096 leaves 3008 bytes of noise; a size below 0x440 still gives the
// whole header.
std::string gameCubeDisc(std::string_view codeAndMaker, std::string_view name, size_t size, std::uint32_t seed)
{
    constexpr size_t kHeaderSize = 0x440;
    std::string disc(codeAndMaker);
    disc.resize(0x1C, '\0');
    disc += "\xC2\x33\x9F\x3D";
    disc += name;
    disc.resize(kHeaderSize, '\0');
    disc += noiseBytes(size > kHeaderSize ? size - kHeaderSize : 0, seed);
    return disc;
}

std::optional<std::filesystem::path> dolphinTool()
{
    // Debian installs games outside the usual PATH.
    const std::filesystem::path games = "/usr/games/dolphin-tool";
    // With an error_code a failed lookup yields false instead of throwing, and the search goes on
    // to PATH.
    std::error_code error;
    if (std::filesystem::is_regular_file(games, error)) return games;
    return programOnPath("dolphin-tool");
}

ProgramResult dolphinConvert(const std::filesystem::path& input, const std::filesystem::path& output,
                             const DolphinConversion& conversion)
{
    const auto tool = dolphinTool();
    if (!tool) return {-1, 0, "", "dolphin-tool is not installed"};
    // The tool writes its settings and caches into the user folder; none of that is kept.
    const TempFolder user;
    std::vector<std::string> arguments{"convert",
                                       "-u",
                                       user.path().string(),
                                       "-i",
                                       input.string(),
                                       "-o",
                                       output.string(),
                                       "-f",
                                       conversion.format,
                                       "-b",
                                       std::to_string(conversion.blockSize)};
    // gcz gets no compression arguments, and a level goes only with a real compression.
    if (conversion.format != "gcz") {
        arguments.insert(arguments.end(), {"-c", conversion.compression});
        if (conversion.compression != "none")
            arguments.insert(arguments.end(), {"-l", std::to_string(conversion.level)});
    }
    return runProgram(*tool, input.parent_path(), arguments);
}

}  // namespace bq::test
