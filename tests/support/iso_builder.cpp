/*
 * Makes ISO9660 images by running genisoimage on a folder, and re-stores plain 2048-byte sectors
 * in the layouts of CD images. wrapSectors builds each stored sector from a prefix, the user data
 * and a zero tail, filling it up to the length that storedSectorSize gives, so the two must agree
 * on every layout. No checksum or error-correction bytes are computed.
 */
#include "support/iso_builder.h"

#include <array>

namespace bq::test {
namespace {

constexpr size_t kUserData = 2048;
constexpr std::array<std::uint8_t, 12> kSync{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

std::uint8_t bcd(unsigned value)
{
    // Holds for 0 to 99: 59 becomes 0x59.
    return static_cast<std::uint8_t>((value / 10) << 4 | (value % 10));
}

// Sync and the 4-byte header: minute, second, frame (BCD) and mode.
std::string rawPrefix(std::int64_t sector, std::uint8_t mode)
{
    // Addresses start two seconds in, 150 sectors at 75 a second: sector 0 is 00:02:00, and 45000
    // gives 45150, or 602 seconds, which is 10:02:00.
    const auto address = static_cast<size_t>(sector + 150);
    std::string prefix(kSync.begin(), kSync.end());
    prefix += static_cast<char>(bcd(static_cast<unsigned>(address / 75 / 60)));
    prefix += static_cast<char>(bcd(static_cast<unsigned>(address / 75 % 60)));
    prefix += static_cast<char>(bcd(static_cast<unsigned>(address % 75)));
    prefix += static_cast<char>(mode);
    return prefix;
}

// Form 1 data: file 0, channel 0, submode 0x08, coding 0, written twice.
const std::string kSubheader("\0\0\x08\0\0\0\x08\0", 8);

}  // namespace

ProgramResult makeIso(const std::filesystem::path& tree, const std::filesystem::path& output,
                      const std::vector<std::string>& extraArguments)
{
    std::vector<std::string> arguments{"-quiet", "-o", output.string()};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    arguments.push_back(tree.string());
    const auto program = programOnPath("genisoimage");
    // A missing tool comes back as a failed result, not as an exception, so that the caller
    // decides what to do.
    if (!program) return ProgramResult{-1, 0, {}, "genisoimage is not installed"};
    return runProgram(*program, tree.parent_path(), arguments);
}

std::uint64_t storedSectorSize(SectorLayout layout)
{
    switch (layout) {
        case SectorLayout::Plain2048:
            return 2048;
        case SectorLayout::Mode2Sector2336:
            return 2336;
        case SectorLayout::RawMode1:
        case SectorLayout::RawMode2:
            return 2352;
    }
    return 2048;
}

std::string wrapSectors(std::string_view plainImage, SectorLayout layout, std::int64_t firstLba)
{
    const size_t sectors = (plainImage.size() + kUserData - 1) / kUserData;
    const size_t stored = storedSectorSize(layout);
    std::string out;
    out.reserve(sectors * stored);
    for (size_t s = 0; s < sectors; ++s) {
        std::string data(plainImage.substr(s * kUserData, kUserData));
        data.resize(kUserData, '\0');
        std::string sector;
        const std::int64_t lba = firstLba + static_cast<std::int64_t>(s);
        if (layout == SectorLayout::RawMode1) sector = rawPrefix(lba, 1);
        if (layout == SectorLayout::RawMode2) sector = rawPrefix(lba, 2) + kSubheader;
        if (layout == SectorLayout::Mode2Sector2336) sector = kSubheader;
        sector += data;
        // Zeros fill what is left: 288 bytes after the 2064 of RawMode1, 280 after the 2056 of
        // Mode2Sector2336.
        sector.resize(stored, '\0');
        out += sector;
    }
    return out;
}

}  // namespace bq::test
