// Opening a CD-sized raw mode-2 image, finding SYSTEM.CNF and summing a 1 MiB boot file, against
// a plain read of the same 1 MiB from a file of its own. The image is sparse: only the volume
// descriptor, path table, root directory and the two files are written, so the bytes counted
// from /proc/self/io show what the lookup reads, not what the image holds.

#include "disc/cd_sector.h"
#include "disc/iso_file_system.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Dividing by the raw sector size gives 312076 whole sectors, so the boot file's 512 sectors from
// 250000 on end well inside the image.
constexpr std::uint64_t kImageBytes = 700ull << 20;
// Must stay below 256, because the volume descriptor stores only its lowest byte.
constexpr std::uint32_t kPathTableSector = 18;
constexpr std::uint32_t kRootSector = 20;
constexpr std::uint32_t kSystemCnfSector = 24;
constexpr std::uint32_t kBootSector = 250000;  // deep into the image, as on a real disc
constexpr size_t kBootBytes = 1 << 20;
const std::string kSystemCnf = "BOOT2 = cdrom0:\\SLPS_000.01;1\r\nVER = 1.00\r\n";

fs::path benchFolder()
{
    static const fs::path folder = fs::temp_directory_path() / ("bq-bench-iso-" + std::to_string(::getpid()));
    return folder;
}
fs::path imagePath()
{
    return benchFolder() / "disc.bin";
}
fs::path plainPath()
{
    return benchFolder() / "boot.bin";
}

// Little-endian at AT, big-endian in the four bytes after: 250000 (0x0003D090) becomes 90 D0 03 00
// 00 03 D0 90. The caller provides all eight bytes.
void putBothEndian32(std::string& bytes, size_t at, std::uint32_t value)
{
    for (size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>(value >> (8 * i));
        bytes[at + 7 - i] = static_cast<char>(value >> (8 * i));
    }
}

// The fixed part takes 33 bytes and the name follows. "SYSTEM.CNF;1" gives 45 bytes, padded to 46,
// while a one-byte name gives 34 and needs no padding.
std::string directoryRecord(std::string_view name, std::uint32_t extent, std::uint32_t length, bool directory)
{
    std::string record(33, '\0');
    record += name;
    if (record.size() % 2) record += '\0';
    // Set after padding, since the record length counts the pad byte; the name length at 32 does
    // not.
    record[0] = static_cast<char>(record.size());
    putBothEndian32(record, 2, extent);
    putBothEndian32(record, 10, length);
    record[25] = directory ? 2 : 0;
    record[32] = static_cast<char>(name.size());
    return record;
}

std::string volumeDescriptor(std::uint32_t sectors, std::uint32_t pathTableSize)
{
    std::string pvd(bq::kCdUserDataBytes, '\0');
    pvd[0] = 1;
    pvd.replace(1, 5, "CD001");
    pvd[6] = 1;
    putBothEndian32(pvd, 80, sectors);
    putBothEndian32(pvd, 132, pathTableSize);
    pvd[140] = static_cast<char>(kPathTableSector);
    // The one-byte name makes this record exactly 34 bytes, so the replacement keeps the
    // descriptor at one sector and moves no later field.
    pvd.replace(156, 34, directoryRecord(std::string(1, '\0'), kRootSector, bq::kCdUserDataBytes, true));
    return pvd;
}

// The user data stored as a raw mode-2 form-1 sector: sync, header, subheader, data, zero tail.
void writeRawSectors(std::fstream& out, std::uint32_t sector, std::string_view data)
{
    // A last piece shorter than a sector is followed by the zeros RAW was filled with; empty data
    // writes nothing.
    for (size_t at = 0; at < data.size(); at += bq::kCdUserDataBytes, ++sector) {
        std::string raw(bq::kCdRawSectorBytes, '\0');
        std::copy(bq::kCdSyncPattern.begin(), bq::kCdSyncPattern.end(), raw.begin());
        raw[bq::kCdModeByte] = 2;
        raw[18] = raw[22] = 0x08;
        raw.replace(bq::kCdRawMode2DataOffset, std::min<size_t>(bq::kCdUserDataBytes, data.size() - at),
                    data.substr(at, bq::kCdUserDataBytes));
        // Sector 250000 starts at byte 588,000,000; seeking there leaves the skipped range
        // unwritten.
        out.seekp(static_cast<std::streamoff>(std::uint64_t{sector} * bq::kCdRawSectorBytes));
        out.write(raw.data(), static_cast<std::streamsize>(raw.size()));
    }
}

std::string bootFile()
{
    // The fixed seed gives the same bytes on every run, so results stay comparable.
    std::mt19937 engine(7);
    std::string bytes(kBootBytes, '\0');
    for (char& c : bytes) c = static_cast<char>(engine());
    return bytes;
}

void writeImages()
{
    fs::create_directories(benchFolder());
    // The byte 0x14 is kRootSector written out, so both must change together. The explicit length
    // keeps the zero bytes, which would otherwise end the string, and matches the 10 given to the
    // volume descriptor.
    const std::string pathTable("\x01\x00\x14\x00\x00\x00\x01\x00\x00\x00", 10);
    // The four records take 34 + 34 + 46 + 46 = 160 bytes, within the single sector that the
    // root's own records declare as its length.
    std::string root =
        directoryRecord(std::string(1, '\0'), kRootSector, bq::kCdUserDataBytes, true) +
        directoryRecord(std::string(1, '\1'), kRootSector, bq::kCdUserDataBytes, true) +
        directoryRecord("SLPS_000.01;1", kBootSector, kBootBytes, false) +
        directoryRecord("SYSTEM.CNF;1", kSystemCnfSector, static_cast<std::uint32_t>(kSystemCnf.size()), false);
    const std::string boot = bootFile();
    {
        // Opening for both reading and writing does not create a file, so it is made here and
        // closed before being resized.
        std::ofstream create(imagePath(), std::ios::binary | std::ios::trunc);
    }
    fs::resize_file(imagePath(), kImageBytes);
    // Without trunc, which would throw away the size just set.
    std::fstream out(imagePath(), std::ios::in | std::ios::out | std::ios::binary);
    writeRawSectors(out, bq::kIsoDescriptorSector,
                    volumeDescriptor(static_cast<std::uint32_t>(kImageBytes / bq::kCdRawSectorBytes), 10));
    writeRawSectors(out, kPathTableSector, pathTable);
    writeRawSectors(out, kRootSector, root);
    writeRawSectors(out, kSystemCnfSector, kSystemCnf);
    writeRawSectors(out, kBootSector, boot);
    std::ofstream(plainPath(), std::ios::binary | std::ios::trunc)
        .write(boot.data(), static_cast<std::streamsize>(boot.size()));
}

// Bytes this process has read through read-like calls so far.
std::uint64_t bytesReadSoFar()
{
    // The counter also rises by what this read itself returns, so a difference between two calls
    // includes a few bytes of the first one, equally in both benchmarks.
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

void BM_IsoLookupAndLoad(benchmark::State& state)
{
    std::uint64_t bytesRead = 0;
    for (auto _ : state) {
        const std::uint64_t before = bytesReadSoFar();
        // Built anew in each iteration, so opening the image and finding the files are timed every
        // time.
        bq::IsoFileSystem files(imagePath().string());
        const std::int32_t cnf = files.loadFile("SYSTEM.CNF");
        // Lower case and without the ";1" of the directory record, so the lookup has to match
        // despite both differences.
        const std::int32_t boot = files.loadFile("slps_000.01");
        if (cnf < 0 || boot < 0) {
            state.SkipWithError("a file was not found");
            break;
        }
        const auto data = files.loadedData(boot).first(files.loadedLength(boot));
        benchmark::DoNotOptimize(std::accumulate(data.begin(), data.end(), std::uint64_t{0}));
        // Holds the last iteration's bytes, not a total.
        bytesRead = bytesReadSoFar() - before;
    }
    state.counters["image_bytes_read"] = static_cast<double>(bytesRead);
    // Only the boot file counts as processed, so the lookup shows up as lower throughput than the
    // baseline's.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kBootBytes));
}
BENCHMARK(BM_IsoLookupAndLoad)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The baseline: the same 1 MiB read from a file of its own and summed.
void BM_PlainRead(benchmark::State& state)
{
    // Allocated once outside the loop, so the baseline times only opening, reading, closing and
    // summing, besides the counter reads.
    std::vector<std::uint8_t> data(kBootBytes);
    std::uint64_t bytesRead = 0;
    for (auto _ : state) {
        const std::uint64_t before = bytesReadSoFar();
        const int fd = ::open(plainPath().c_str(), O_RDONLY | O_CLOEXEC);
        const ssize_t got = fd < 0 ? -1 : ::pread(fd, data.data(), data.size(), 0);
        // Closed before the result is checked, so the error path leaves no descriptor open; a
        // short read counts as an error too.
        if (fd >= 0) ::close(fd);
        if (got != static_cast<ssize_t>(data.size())) {
            state.SkipWithError("cannot read the file");
            break;
        }
        benchmark::DoNotOptimize(std::accumulate(data.begin(), data.end(), std::uint64_t{0}));
        bytesRead = bytesReadSoFar() - before;
    }
    state.counters["image_bytes_read"] = static_cast<double>(bytesRead);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kBootBytes));
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Written after the arguments are accepted, so a mistyped option leaves no files behind, and
    // before any benchmark opens them.
    writeImages();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Taking an error code keeps a failed removal from throwing after the results are printed.
    std::error_code ignored;
    fs::remove_all(benchFolder(), ignored);
    return 0;
}
