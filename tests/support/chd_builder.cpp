/*
 * Makes CHD images in two ways: by running chdman, for the two make functions in the input's own
 * folder, or by joining the fields of an uncompressed DVD image in memory. The outcome of chdman
 * comes back as a ProgramResult, which the caller has to check.
 */
#include "support/chd_builder.h"

#include "support/disc_builder.h"

namespace bq::test {

ProgramResult runChdman(const std::filesystem::path& workFolder, const std::vector<std::string>& arguments)
{
    const auto chdman = programOnPath("chdman");
    if (!chdman) return {-1, 0, "", "chdman is not installed"};
    return runProgram(*chdman, workFolder, arguments);
}

ProgramResult makeCdChd(const std::filesystem::path& input, const std::filesystem::path& output,
                        const std::string& codecs)
{
    return runChdman(input.parent_path(),
                     {"createcd", "-f", "-np", "1", "-i", input.string(), "-o", output.string(), "-c", codecs});
}

ProgramResult makeRawChd(const std::filesystem::path& input, const std::filesystem::path& output,
                         const std::string& codecs)
{
    return runChdman(input.parent_path(), {"createraw", "-f", "-np", "1", "-hs", "4096", "-us", "2048", "-i",
                                           input.string(), "-o", output.string(), "-c", codecs});
}

std::string storedDvdChd(std::string_view userData, std::uint32_t hunkBytes)
{
    constexpr std::uint32_t kHeaderBytes = 124;
    // Rounded up, so 5000 bytes in hunks of 4096 need 2: the map then ends at 132, the 17 bytes of
    // metadata at 149, and the data starts at block 1.
    const std::uint64_t hunks = (userData.size() + hunkBytes - 1) / hunkBytes;
    const std::uint64_t mapOffset = kHeaderBytes;
    const std::uint64_t metadataOffset = mapOffset + hunks * 4;
    const std::string metadata = std::string("DVD ") + be32(1) + be64(0) + std::string(1, '\0');
    // Hunks stand at whole multiples of the hunk size, as the map counts in hunks.
    const std::uint64_t firstBlock = (metadataOffset + metadata.size() + hunkBytes - 1) / hunkBytes;

    std::string file = "MComprHD" + be32(kHeaderBytes) + be32(5) + std::string(16, '\0') + be64(userData.size()) +
                       be64(mapOffset) + be64(metadataOffset) + be32(hunkBytes) + be32(2048) + std::string(60, '\0');
    for (std::uint64_t hunk = 0; hunk < hunks; ++hunk) file += be32(static_cast<std::uint32_t>(firstBlock + hunk));
    file += metadata;
    file.resize(firstBlock * hunkBytes, '\0');
    file += userData;
    // Pads the last hunk with zeros; the 5000 bytes above make a file of 12288, while the header
    // still holds the true length.
    file.resize((firstBlock + hunks) * hunkBytes, '\0');
    return file;
}

}  // namespace bq::test
