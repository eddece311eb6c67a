/*
 * Checks that disc images can be mounted and read file by file, and that the PS2 reader handles a
 * drive properly. One small ISO with known contents is stored in several container formats, and
 * each must give back the same bytes by path. The reader then runs against those images through
 * the built-in drive, and against an in-memory drive that logs its calls and can be told to fail.
 * The usual sequence is to write the image set, mount the path it returns, open files, then
 * unmount; the failure cases break that sequence on purpose.
 */
#include "ident/built_in_drive.h"
#include "ident/disc_readers.h"
#include "ident/disc_set.h"
#include "ident/machine_table.h"
#include "ident/virtual_drive.h"
#include "support/archive_builder.h"
#include "support/crc_oracle.h"
#include "support/cso_writer.h"
#include "support/disc_builder.h"
#include "support/file_bytes.h"
#include "support/iso_builder.h"
#include "support/rom_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bq {
namespace {

namespace fs = std::filesystem;
using test::DiscSet;
using test::IsoFiles;
using test::noiseBytes;
using test::SectorLayout;
using test::zlibCrcText;
using Ids = std::vector<std::string>;

// Relies on the machine table holding a PS2 row, as the lookup result is dereferenced directly.
const MachineInfo& ps2Row()
{
    return *machineInfo(MachineKind::Ps2);
}

// All the bytes a drive's file hands over.
std::string bytesOf(const ByteSource& source)
{
    // The buffer is sized from what the source claims and then cut to what the read delivered. A
    // short read therefore shows up as a shorter string in a comparison, not as trailing zero
    // bytes.
    std::string bytes(static_cast<size_t>(source.size()), '\0');
    const size_t got = source.readAt(0, std::span(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
    bytes.resize(got);
    return bytes;
}

// ---- The built-in drive on each kind of image file ----

const IsoFiles kDiscFiles = {
    {"SYSTEM.CNF", "BOOT2 = cdrom0:\\SLPS_250.01;1\r\nVER = 1.00\r\n"},
    {"SLPS_250.01", noiseBytes(5000, 71)},
    {"DATA/SUB/DEEP.BIN", noiseBytes(9000, 72)},
};

// One way of storing the same disc. Some formats need two files, so the writer creates both and
// returns the one a user would pick: the sheet or descriptor, not the data beside it.
struct ImageFiles {
    const char* name;
    // Writes the set's files from the plain image; returns the path a drive is handed.
    std::function<fs::path(const DiscSet&, const std::string& iso)> write;
};

std::vector<ImageFiles> imageFiles()
{
    // Later entries capture this helper by value because the writers are returned in the vector
    // and run after this function has ended; a reference capture would dangle.
    const auto raw2 = [](const std::string& iso) { return test::wrapSectors(iso, SectorLayout::RawMode2); };
    return {
        {"plain .iso", [](const DiscSet& set, const std::string& iso) { return set.write(".iso", iso); }},
        {"raw .bin through its .cue",
         [](const DiscSet& set, const std::string& iso) {
             // The sheet refers to the .bin by file name, so both files must come from the same
             // set. Its MODE1/2352 track type has to match the RawMode1 wrapping, and INDEX 01 at
             // 00:00:00 starts the track at the first sector of the .bin.
             set.write(".bin", test::wrapSectors(iso, SectorLayout::RawMode1));
             return set.write(".cue",
                              test::cueSheet(set.name(".bin"), "  TRACK 01 MODE1/2352\r\n    INDEX 01 00:00:00\r\n"));
         }},
        {"Nero .nrg",
         [](const DiscSet& set, const std::string& iso) {
             return set.write(".nrg", test::neroImage(iso, {test::neroTao({{0, iso.size(), 0, 0}}), test::neroEnd()}));
         }},
        {"CSO .cso",
         [](const DiscSet& set, const std::string& iso) {
             return set.write(".cso", test::csoFile(iso, {test::CsoVariant::CsoV2, 2048, 0}).bytes);
         }},
        {"ZSO .zso",
         [](const DiscSet& set, const std::string& iso) {
             return set.write(".zso", test::csoFile(iso, {test::CsoVariant::Zso, 8192, 2}).bytes);
         }},
        // The descriptor files' own bytes are never read: only the data file beside them.
        {".mds and .mdf",
         [raw2](const DiscSet& set, const std::string& iso) {
             set.write(".mdf", raw2(iso));
             return set.write(".mds", "MEDIA DESCRIPTOR");
         }},
        {".mds and an upper-case .MDF",
         [raw2](const DiscSet& set, const std::string& iso) {
             set.write(".MDF", raw2(iso));
             return set.write(".mds", "MEDIA DESCRIPTOR");
         }},
        {"upper-case .MDS and .mdf",
         [raw2](const DiscSet& set, const std::string& iso) {
             set.write(".mdf", raw2(iso));
             return set.write(".MDS", "MEDIA DESCRIPTOR");
         }},
        {".b5t and .b5i",
         [](const DiscSet& set, const std::string& iso) {
             // The data file here is the plain ISO, while the other descriptor pairs hold raw Mode
             // 2 sectors. Between them the entries cover both sector layouts behind a descriptor.
             set.write(".b5i", iso);
             return set.write(".b5t", "BW5 descriptor");
         }},
        {".bwt and .bwi",
         [raw2](const DiscSet& set, const std::string& iso) {
             set.write(".bwi", raw2(iso));
             return set.write(".bwt", "BW4 descriptor");
         }},
    };
}

// Builds the plain ISO afresh for each test. A machine without genisoimage skips the tests,
// whereas a tool that is present but fails counts as a failure; in both cases the test body does
// not run, so iso_ is filled whenever a body starts.
class BuiltInDriveImages : public testing::Test {
protected:
    void SetUp() override
    {
        if (!test::programOnPath("genisoimage")) GTEST_SKIP() << "genisoimage is not installed";
        const auto made = test::isoOf(kDiscFiles);
        ASSERT_TRUE(made.has_value()) << "genisoimage failed";
        iso_ = *made;
    }

    std::string iso_;
};

// Runs the full mount, open, unmount cycle on each container format, with a new drive and set each
// time so that nothing carries over from the format before.
TEST_F(BuiltInDriveImages, MountedFilesOpenByPathInAnyCaseUntilUnmounted)
{
    for (const ImageFiles& image : imageFiles()) {
        SCOPED_TRACE(image.name);
        DiscSet set;
        const fs::path mounted = image.write(set, iso_);
        BuiltInDrive drive;
        ASSERT_TRUE(drive.mount(mounted.string()));
        for (const auto& [path, bytes] : kDiscFiles) {
            std::string diskPath = path;
            // The table's keys use the forward slashes the ISO builder takes, while the drive is
            // asked with backslashes: DATA/SUB/DEEP.BIN becomes DATA\SUB\DEEP.BIN, then also
            // data\sub\deep.bin.
            std::replace(diskPath.begin(), diskPath.end(), '/', '\\');
            std::string lower = diskPath;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](char c) { return static_cast<char>(std::tolower(c)); });
            for (const std::string& asked : {diskPath, lower}) {
                const auto file = drive.openFile(asked);
                ASSERT_NE(file, nullptr) << asked;
                // Neither noise file fills its last sector. 5000 bytes take two full 2048-byte
                // sectors plus 904 bytes, so a size rounded up to whole sectors would give 6144
                // and fail here.
                EXPECT_EQ(file->size(), bytes.size()) << asked;
                EXPECT_EQ(bytesOf(*file), bytes) << asked;
            }
        }
        EXPECT_EQ(drive.openFile("DATA\\SUB\\NONE.BIN"), nullptr);
        EXPECT_EQ(drive.openFile("DATA\\DEEP.BIN"), nullptr);  // only at its own folder
        EXPECT_EQ(drive.openFile("DATA\\SUB"), nullptr);       // a folder is no file
        EXPECT_TRUE(drive.unmount());
        EXPECT_EQ(drive.openFile("SYSTEM.CNF"), nullptr);
    }
}

TEST_F(BuiltInDriveImages, AReadPastAFilesEndStopsThere)
{
    DiscSet set;
    BuiltInDrive drive;
    ASSERT_TRUE(drive.mount(set.write(".iso", iso_).string()));
    const auto file = drive.openFile("DATA\\SUB\\DEEP.BIN");
    ASSERT_NE(file, nullptr);
    const std::string& bytes = kDiscFiles.at("DATA/SUB/DEEP.BIN");
    // The 0xEE filler marks bytes the read must leave alone. With a 9000-byte file, a read of 100
    // bytes at 8990 may fill out[0] to out[9], and out[10] must still be 0xEE.
    std::vector<std::uint8_t> out(100, 0xEE);
    EXPECT_EQ(file->readAt(bytes.size() - 10, out), 10u);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 10), bytes.substr(bytes.size() - 10));
    EXPECT_EQ(out[10], 0xEE);
    EXPECT_EQ(file->readAt(bytes.size(), out), 0u);
    // Two to the power of 40 has its low 32 bits all zero. An offset cut to 32 bits would become 0
    // and return the start of the file, so this also checks that the offset stays 64 bits wide.
    EXPECT_EQ(file->readAt(std::uint64_t{1} << 40, out), 0u);
}

// The second mount comes without an unmount in between. SYSTEM.CNF exists on the first disc alone,
// so failing to open it proves that no listing from the earlier disc is left behind.
TEST_F(BuiltInDriveImages, AMountReplacesTheDiscBefore)
{
    const auto other = test::isoOf({{"OTHER.BIN", "other disc"}});
    ASSERT_TRUE(other.has_value());
    DiscSet first;
    DiscSet second;
    BuiltInDrive drive;
    ASSERT_TRUE(drive.mount(first.write(".iso", iso_).string()));
    ASSERT_TRUE(drive.mount(second.write(".iso", *other).string()));
    EXPECT_EQ(drive.openFile("SYSTEM.CNF"), nullptr);
    const auto file = drive.openFile("OTHER.BIN");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(bytesOf(*file), "other disc");
}

TEST(BuiltInDrive, NothingOpensWithoutADisc)
{
    DiscSet set;
    // A drive that was never mounted still reports a successful unmount, so calling it with
    // nothing in the drive is not an error.
    BuiltInDrive never;
    EXPECT_EQ(never.openFile("SYSTEM.CNF"), nullptr);
    EXPECT_TRUE(never.unmount());

    // A descriptor without its data file, a file that is no image, a missing file: the mount
    // still "starts", and no file opens.
    set.write(".mds", std::string(4096, 'M'));
    // 40 sectors of noise reach well past sector 16, where an ISO 9660 volume descriptor would
    // sit. The image is thus rejected for its content and not for being too short. The .b5t path
    // in the loop below is the missing file, as it is not written at all.
    set.write(".iso", noiseBytes(40 * 2048, 73));
    for (const fs::path& path : {set.path(".mds"), set.path(".iso"), set.path(".b5t")}) {
        SCOPED_TRACE(path.filename().string());
        BuiltInDrive drive;
        EXPECT_TRUE(drive.mount(path.string()));
        EXPECT_EQ(drive.openFile("SYSTEM.CNF"), nullptr);
        EXPECT_TRUE(drive.unmount());
    }
}

// Where no data file lies beside the descriptor, the path comes back unchanged, as it does for
// .iso and .mdf paths. The result must carry the data file's spelling on disk, so Game.mds beside
// Game.MDF gives Game.MDF. Game.v1.mds shows that just the last extension is exchanged.
TEST(BuiltInDrive, ADescriptorIsFollowedToItsDataFile)
{
    struct Case {
        const char* descriptor;
        const char* data;  // beside it; none: the descriptor itself is read
    };
    const std::vector<Case> cases = {
        {"Game.mds", "Game.mdf"}, {"Game.mds", "Game.MDF"}, {"Game.MDS", "Game.mdf"},
        {"Game.b5t", "Game.b5i"}, {"Game.bwt", "Game.bwi"}, {"Game.mds", nullptr},
        {"Game.iso", nullptr},    {"Game.mdf", nullptr},    {"Game.v1.mds", "Game.v1.mdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.descriptor) + " beside " + (c.data ? c.data : "nothing"));
        // A new folder for each case keeps a data file written for one case from being found by
        // the next, which matters most for the cases that expect none.
        const test::TempFolder folder;
        test::writeBytes(folder / c.descriptor, "descriptor");
        if (c.data) test::writeBytes(folder / c.data, "data");
        const fs::path expected = folder / (c.data ? c.data : c.descriptor);
        EXPECT_EQ(sectorFileOf((folder / c.descriptor).string()), expected.string());
    }
}

TEST_F(BuiltInDriveImages, Ps2ReaderGetsTheBootCodeThroughTheBuiltInDrive)
{
    for (const ImageFiles& image : imageFiles()) {
        SCOPED_TRACE(image.name);
        DiscSet set;
        const fs::path written = image.write(set, iso_);
        // No drive is passed, so the reader falls back on its own. The boot line names
        // SLPS_250.01, and the identifier is that name without the underscore and the dot:
        // SLPS25001.
        const Identification found = set.identify(Ps2Reader(set.context(), ps2Row()));
        EXPECT_TRUE(found.imageFound());
        // The reader picks the set's image by its extension list: a descriptor, never its data
        // file, and a cue sheet's .bin before the sheet.
        EXPECT_EQ(found.image, (written.extension() == ".cue" ? set.path(".bin") : written).string());
        EXPECT_TRUE(found.identified);
        EXPECT_EQ(found.ids, Ids{"SLPS25001"});
    }
}

// ---- The PS2 reader's use of a drive ----

// A drive that holds files in memory, records what it was asked, and can fail.
class FakeDrive : public VirtualDrive {
public:
    // These two switches fail the mount and the unmount independently of each other. A failing
    // call is still logged, so a test can see that it was made.
    bool mountSucceeds = true;
    bool unmountSucceeds = true;
    std::map<std::string, std::string> files;  // upper-case path, backslashes
    // Calls in the order they came, as "mount <path>", "open <path>" or "unmount". Paths are
    // logged as they were asked for, before the upper-casing done for the lookup.
    std::vector<std::string> calls;

    bool mount(const std::string& imagePath) override
    {
        calls.push_back("mount " + imagePath);
        return mountSucceeds;
    }
    std::unique_ptr<ByteSource> openFile(std::string_view path) override
    {
        calls.push_back("open " + std::string(path));
        // The lookup ignores case by raising the asked path to upper case. The keys in files must
        // therefore be upper case already, or they can't be found.
        std::string key(path);
        std::transform(key.begin(), key.end(), key.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
        const auto found = files.find(key);
        if (found == files.end()) return nullptr;
        return std::make_unique<MemoryByteSource>(found->second);
    }
    bool unmount() override
    {
        calls.push_back("unmount");
        return unmountSucceeds;
    }
};

// Runs the reader through its outcomes and checks the call log as well as the result. Once a mount
// has succeeded, exactly one unmount must follow as the last call, whether or not an identifier
// was found.
TEST(Ps2ReaderDrive, TheDriveIsEmptiedOnEveryPathAfterAMount)
{
    const std::string mainExe = noiseBytes(3000, 81);
    const std::string psxExe = noiseBytes(2000, 82);
    struct Case {
        const char* name;
        std::map<std::string, std::string> files;
        bool mountSucceeds;
        bool unmountSucceeds;
        Ids ids;
        // Expected value of identified, kept apart from ids because the two can differ: when the
        // unmount fails, the identifiers already read stay in the result but the set does not
        // count as identified.
        bool hasIds;
    };
    const std::string codeCnf = "BOOT2 = cdrom0:\\SLUS_201.23;1\r\nVER = 1.00\r\n";
    // A boot file named like a product code gives that code, so SLUS_201.23 becomes SLUS20123. Any
    // other name, such as MAIN.ELF, gives the CRC of the file's content. PSX.EXE is the fallback
    // when SYSTEM.CNF is absent; the "no boot line" case has both files and must still find
    // nothing.
    const std::vector<Case> cases = {
        {"product code", {{"SYSTEM.CNF", codeCnf}}, true, true, {"SLUS20123"}, true},
        {"mount fails", {{"SYSTEM.CNF", codeCnf}}, false, true, {}, false},
        {"unmount fails after a product code", {{"SYSTEM.CNF", codeCnf}}, true, false, {"SLUS20123"}, false},
        {"boot file summed",
         {{"SYSTEM.CNF", "BOOT2 = cdrom0:\\BIN\\MAIN.ELF;1\r\n"}, {"BIN\\MAIN.ELF", mainExe}},
         true,
         true,
         {zlibCrcText(mainExe)},
         true},
        {"unmount fails after a boot file",
         {{"SYSTEM.CNF", "BOOT2 = cdrom0:\\BIN\\MAIN.ELF;1\r\n"}, {"BIN\\MAIN.ELF", mainExe}},
         true,
         false,
         {zlibCrcText(mainExe)},
         false},
        {"boot file missing", {{"SYSTEM.CNF", "BOOT2 = cdrom0:\\BIN\\MAIN.ELF;1\r\n"}}, true, true, {}, false},
        {"no SYSTEM.CNF: PSX.EXE", {{"PSX.EXE", psxExe}}, true, true, {zlibCrcText(psxExe)}, true},
        {"no SYSTEM.CNF and no PSX.EXE", {}, true, true, {}, false},
        {"no boot line", {{"SYSTEM.CNF", "VER = 1.00\r\n"}, {"PSX.EXE", psxExe}}, true, true, {}, false},
        {"nothing found and the unmount fails", {}, true, false, {}, false},
        // The first line that holds BOOT is the boot line, the last one needing no line feed.
        {"boot line last without a line feed",
         {{"SYSTEM.CNF", "VER = 1.00\nBOOT2 = cdrom0:\\SLES_512.34;1"}},
         true,
         true,
         {"SLES51234"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiscSet set;
        // The extension is what makes this file an image for the reader. Its content is irrelevant
        // because the fake drive answers from its own map.
        const std::string image = set.write(".iso", "any bytes: the drive reads the disc").string();
        FakeDrive drive;
        drive.files = c.files;
        drive.mountSucceeds = c.mountSucceeds;
        drive.unmountSucceeds = c.unmountSucceeds;
        const Identification found = set.identify(Ps2Reader(set.context(), ps2Row(), drive));
        EXPECT_EQ(found.ids, c.ids);
        EXPECT_EQ(found.identified, c.hasIds);
        ASSERT_FALSE(drive.calls.empty());
        EXPECT_EQ(drive.calls.front(), "mount " + image);
        const auto unmounts = std::count(drive.calls.begin(), drive.calls.end(), "unmount");
        if (!c.mountSucceeds) {
            EXPECT_EQ(drive.calls.size(), 1u) << "nothing is read from, nor unmounted, after a failed mount";
        } else {
            // Together the two checks also show that no file is opened after the drive has been
            // emptied.
            EXPECT_EQ(unmounts, 1);
            EXPECT_EQ(drive.calls.back(), "unmount");
        }
    }
}

TEST(Ps2ReaderDrive, NoImageNoMount)
{
    DiscSet set;
    set.write(".txt", "not an image");
    FakeDrive drive;
    // The drive is stocked with a valid boot line on purpose: a reader that mounted without an
    // image would identify the set and fail the test.
    drive.files = {{"SYSTEM.CNF", "BOOT2 = cdrom0:\\SLUS_201.23;1\r\n"}};
    const Identification found = set.identify(Ps2Reader(set.context(), ps2Row(), drive));
    EXPECT_FALSE(found.imageFound());
    EXPECT_FALSE(found.identified);
    EXPECT_TRUE(drive.calls.empty());
}

}  // namespace
}  // namespace bq
