#pragma once

// Shared ground of the end-to-end tests on disc images: file systems made by genisoimage, the
// discs of the machines built on them, and the sets of files a layout stores a disc in.

#include "e2e/cli_fixture.h"
#include "support/archive_builder.h"
#include "support/disc_layout.h"
#include "support/iso_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace bq::test {

// Files by name, with their bytes.
using Files = std::map<std::string, std::string>;
// A set's files under a base name.
using SetMaker = std::function<Files(const std::string& baseName)>;

inline Tree asTree(const Files& files)
{
    Tree tree;
    for (const auto& [name, bytes] : files) tree[name] = bytes;
    return tree;
}

inline SetMaker stored(DiscLayout layout, const DiscContent& disc)
{
    return [layout, disc](const std::string& base) { return discSetFiles(base, layout, disc); };
}

// A text field of a boot area, padded with spaces to its width.
inline std::string field(std::string_view text, size_t width)
{
    std::string padded(text);
    padded.resize(width, ' ');
    return padded;
}

class DiscCliTest : public CliTest {
protected:
    void SetUp() override
    {
        if (!programOnPath("genisoimage")) GTEST_SKIP() << "genisoimage is not installed";
    }

    // An ISO9660 file system of the files (folders separated by "/"), made by genisoimage with
    // its extra options.
    std::string fileSystem(const Files& files, std::vector<std::string> options = {})
    {
        const std::string made = std::to_string(++madeCount_);
        const std::filesystem::path tree = work_ / ("tree" + made);
        for (const auto& [name, bytes] : files) {
            std::filesystem::create_directories((tree / name).parent_path());
            writeBytes(tree / name, bytes);
        }
        const ProgramResult result = makeIso(tree, work_ / ("disc" + made + ".iso"), options);
        if (result.exitStatus != 0) throw std::runtime_error("genisoimage failed: " + result.err);
        return readBytes(work_ / ("disc" + made + ".iso"));
    }

    // The same with the bytes in its boot area, the sectors before the volume descriptors.
    std::string fileSystemBooting(const std::string& bootArea, const Files& files)
    {
        const std::filesystem::path boot = workFile("boot", ".bin");
        writeBytes(boot, bootArea);
        return fileSystem(files, {"-G", boot.string()});
    }

    // A path in the fixture's own folder that no other file took, for what a test builds from.
    std::filesystem::path workFile(const std::string& stem, const std::string& extension)
    {
        return work_ / (stem + std::to_string(++madeCount_) + extension);
    }

    // A PlayStation disc booting the named file (8.3, like SLPS_012.34), itself some noise.
    DiscContent psDisc(const std::string& bootFile, unsigned seed)
    {
        const std::string systemCnf = "BOOT = cdrom:\\" + bootFile + ";1\r\nTCB = 4\r\nEVENT = 10\r\n";
        return {.data = fileSystem({{"SYSTEM.CNF", systemCnf}, {bootFile, noiseBytes(30000, seed)}}), .dataMode = 2};
    }

    DiscContent ps2Disc(const std::string& bootFile, unsigned seed)
    {
        const std::string systemCnf = "BOOT2 = cdrom0:\\" + bootFile + ";1\r\nVER = 1.00\r\nVMODE = NTSC\r\n";
        return {.data = fileSystem({{"SYSTEM.CNF", systemCnf}, {bootFile, noiseBytes(30000, seed)}})};
    }

    // A Saturn disc: the product number 32 bytes into its first sector.
    DiscContent saturnDisc(std::string_view productNumber, unsigned seed)
    {
        const std::string bootArea = field("SEGA SEGASATURN", 16) + field("SEGA ENTERPRISES", 16) +
                                     field(productNumber, 10) + field("V1.000", 6) + field("19941122", 16);
        return {.data = fileSystemBooting(bootArea, {{"GAME.BIN", noiseBytes(20000, seed)}})};
    }

    DiscContent megaCdDisc(unsigned seed)
    {
        const std::string bootArea = "SEGADISCSYSTEM  " + noiseBytes(1500, seed);
        return {.data = fileSystemBooting(bootArea, {{"GAME.BIN", noiseBytes(9000, seed + 1)}})};
    }

private:
    TempFolder work_;
    int madeCount_ = 0;
};

}  // namespace bq::test
