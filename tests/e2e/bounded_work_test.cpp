// Images shaped to make a run endless: CHDs that name one another as parents, sparse files of
// 20 GiB named like images, a cue sheet of tens of thousands of lines. Each run ends with every
// such image unidentified and left as it was, having read no more than a small bound of bytes;
// a run that hangs is killed at a generous bound and fails.

#include "e2e/cli_fixture.h"
#include "support/chd_builder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace bq::test {
namespace {

// Generous: each of these runs takes a few seconds at most once its work is bounded.
constexpr std::chrono::seconds kBound{60};
// The program, its database and its language texts are far below this; any image above is not.
constexpr std::uint64_t kMostBytesRead = std::uint64_t{64} << 20;
constexpr std::uint64_t kTwentyGib = std::uint64_t{20} << 30;

// Where a version-5 CHD header keeps the SHA-1 of the whole and that of its parent.
constexpr size_t kChdSha1At = 84;
constexpr size_t kChdParentSha1At = 104;
constexpr size_t kSha1Bytes = 20;

// Bytes the process and the children it reaped have read, as the kernel counts them.
std::uint64_t bytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string field;
    std::uint64_t value = 0;
    while (io >> field >> value) {
        if (field == "rchar:") return value;
    }
    ADD_FAILURE() << "no rchar in /proc/self/io";
    return 0;
}

// A CHD of a few zero sectors with the given SHA-1s; a parent of all zeros is none.
std::string chdWithSha1s(char sha1, char parentSha1)
{
    std::string chd = storedDvdChd(std::string(8 * 2048, '\0'));
    chd.replace(kChdSha1At, kSha1Bytes, std::string(kSha1Bytes, sha1));
    chd.replace(kChdParentSha1At, kSha1Bytes, std::string(kSha1Bytes, parentSha1));
    return chd;
}

void writeSparse(const std::filesystem::path& file, std::uint64_t size)
{
    writeBytes(file, "");
    std::filesystem::resize_file(file, size);  // a hole: no disk is used
}

// A cue sheet X.cue of 1 MiB (about 43,000 lines), every line a FILE line naming the data file
// data.bin by the given path in upper case, and that data file, with fillers empty files beside it.
void writeLongSheet(const std::filesystem::path& folder, const std::string& named, size_t fillers)
{
    const std::string line = "FILE \"" + named + "\" BINARY\r\n";
    std::string sheet;
    while (sheet.size() + line.size() <= (1u << 20)) sheet += line;
    writeBytes(folder / "X.cue", sheet);
    const std::filesystem::path data = folder / std::filesystem::path(named).parent_path();
    std::filesystem::create_directories(data);
    writeBytes(data / "data.bin", std::string(300 * 2352, '\0'));
    for (size_t n = 0; n < fillers; ++n) writeBytes(data / ("filler " + std::to_string(n)), "");
}

std::set<std::string> namesIn(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

struct HostileCase {
    const char* what;
    std::string machine;
    std::vector<std::string> options;
    std::function<void(const std::filesystem::path& folder)> write;
    size_t sets;           // each one unidentified
    std::string reasonOf;  // the set whose verbose line gives a reason; none when empty
    std::string reason;    // a part of that reason
};

std::vector<HostileCase> hostileCases()
{
    return {
        {"six CHDs that each name the SHA-1 they all carry as their parent",
         "PS",
         {},
         [](const std::filesystem::path& folder) {
             for (const char* base : {"a", "b", "c", "d", "e", "f"})
                 writeBytes(folder / (std::string(base) + ".chd"), chdWithSha1s('\x11', '\x11'));
         },
         6,
         "a",
         "comes back to a CHD already in it"},
        {"two CHDs that name each other as parents",
         "PS",
         {},
         [](const std::filesystem::path& folder) {
             writeBytes(folder / "a.chd", chdWithSha1s('\x21', '\x22'));
             writeBytes(folder / "b.chd", chdWithSha1s('\x22', '\x21'));
         },
         2,
         "a",
         "comes back to a CHD already in it"},
        {"a chain of ten CHDs, nine parents deep from its first",
         "PS",
         {},
         [](const std::filesystem::path& folder) {
             for (char n = 0; n < 10; ++n) {
                 const char parent = n < 9 ? static_cast<char>(0x31 + n + 1) : '\0';
                 writeBytes(folder / ("c" + std::to_string(n) + ".chd"),
                            chdWithSha1s(static_cast<char>(0x31 + n), parent));
             }
         },
         10,
         "c0",
         "more than 8 deep"},
        {"a 20 GiB DiscJuggler image of zeros",
         "DC",
         {},
         [](const std::filesystem::path& folder) { writeSparse(folder / "X.cdi", kTwentyGib); },
         1,
         "",
         ""},
        {"a 20 GiB file named like a CHD that is none",
         "DC",
         {},
         [](const std::filesystem::path& folder) { writeSparse(folder / "X.chd", kTwentyGib); },
         1,
         "",
         ""},
        {"a cue sheet of 1 MiB whose every line names the one data file in another case",
         "PS",
         {},
         [](const std::filesystem::path& folder) { writeLongSheet(folder, "DATA.BIN", 0); },
         1,
         "",
         ""},
        {"the same, the data file in a folder of 20,000 files",
         "PS",
         {},
         [](const std::filesystem::path& folder) { writeLongSheet(folder, "tracks/DATA.BIN", 20000); },
         1,
         "",
         ""},
        {"a 20 GiB Super Famicom image",
         "SFC",
         {},
         [](const std::filesystem::path& folder) { writeSparse(folder / "X.sfc", kTwentyGib); },
         1,
         "X",
         "larger than any SFC image"},
        {"a 20 GiB Super Famicom image behind a copier header",
         "SFC",
         {},
         [](const std::filesystem::path& folder) { writeSparse(folder / "X.smc", kTwentyGib + 512); },
         1,
         "X",
         "larger than any SFC image"},
        {"a 20 GiB Famicom image",
         "FC",
         {},
         [](const std::filesystem::path& folder) { writeSparse(folder / "X.nes", kTwentyGib); },
         1,
         "X",
         "larger than any FC image"},
        {"a 20 GiB WonderSwan image",
         "WS",
         {"--crc"},
         [](const std::filesystem::path& folder) { writeSparse(folder / "X.ws", kTwentyGib); },
         1,
         "X",
         "larger than any WS image"},
        {"a 20 GiB disc image with the whole-file checksum asked for",
         "PS",
         {"--crc"},
         [](const std::filesystem::path& folder) { writeSparse(folder / "X.iso", kTwentyGib); },
         1,
         "X",
         "larger than any PS image"},
    };
}

class BoundedWork : public CliTest {};

TEST_F(BoundedWork, HostileImagesAreEachPassedOverAfterBoundedReads)
{
    for (const HostileCase& c : hostileCases()) {
        SCOPED_TRACE(c.what);
        resetFolders();
        c.write(images());
        const std::set<std::string> before = namesIn(images());
        const std::string database = writeDatabase({databaseLine("T1234M", cp932::kDensetsu, c.machine)});
        std::vector<std::string> arguments{"rename", "-m", c.machine, "-f", images().string(), "-d", database, "-v"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());

        const std::uint64_t readBefore = bytesReadSoFar();
        const ProgramResult result =
            RunningProgram(BARROWQUINT_BINARY, start(), arguments, environment()).finish(kBound);
        const std::uint64_t bytesRead = bytesReadSoFar() - readBefore;

        // Every row runs, so that each shows whether it stays within its bounds.
        if (result.exitStatus != 0) {
            ADD_FAILURE() << "exit status " << result.exitStatus << ", signal " << result.signal << "\n" << result.err;
            continue;
        }
        EXPECT_NE(result.out.find(renameSummary({.noId = c.sets})), std::string::npos) << result.out;
        EXPECT_LT(bytesRead, kMostBytesRead) << "bytes read";
        EXPECT_EQ(namesIn(images()), before);
        if (c.reasonOf.empty()) continue;
        const std::string line = (images() / c.reasonOf).string() + " (";
        const size_t at = result.err.find(line);
        if (at == std::string::npos) {
            ADD_FAILURE() << "no verbose line of " << c.reasonOf << " in\n" << result.err;
            continue;
        }
        EXPECT_NE(result.err.substr(at, result.err.find('\n', at) - at).find(c.reason), std::string::npos)
            << result.err;
    }
}

}  // namespace
}  // namespace bq::test
