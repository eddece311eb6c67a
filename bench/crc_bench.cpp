// Whole-file CRC-32 of a large image held in the page cache, against a plain read of the same
// file: the gap is what the summing costs over the read itself.

#include "platform/crc32.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kFileSize = std::int64_t{1} << 30;
constexpr size_t kReadBlock = 1 << 20;

const std::filesystem::path& benchFile()
{
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("bq-bench-crc-" + std::to_string(::getpid()) + ".bin");
    return file;
}

// Written once with non-zero data; having just been written it stays in the page cache.
void writeBenchFile()
{
    std::mt19937 engine(42);
    std::vector<char> block(kReadBlock);
    for (char& c : block) c = static_cast<char>(engine() | 1);
    std::ofstream out(benchFile(), std::ios::binary | std::ios::trunc);
    for (std::int64_t written = 0; written < kFileSize; written += static_cast<std::int64_t>(block.size())) {
        block[static_cast<size_t>(written / static_cast<std::int64_t>(block.size())) % block.size()] ^= 0x5A;
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

void BM_FileCrc(benchmark::State& state)
{
    std::string text;
    for (auto _ : state) {
        text = bq::fileCrcText(benchFile());
        benchmark::DoNotOptimize(text);
    }
    if (text == bq::kMissingCrc) state.SkipWithError("cannot read the file");
    state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_FileCrc)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: what `cat FILE > /dev/null` does, 1 MiB at a time.
void BM_PlainRead(benchmark::State& state)
{
    std::vector<char> block(kReadBlock);
    for (auto _ : state) {
        const int fd = ::open(benchFile().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            state.SkipWithError("cannot open the file");
            break;
        }
        std::int64_t read = 0;
        for (ssize_t got; (got = ::read(fd, block.data(), block.size())) > 0;) read += got;
        ::close(fd);
        benchmark::DoNotOptimize(read);
        if (read != kFileSize) {
            state.SkipWithError("short read");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * kFileSize);
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    writeBenchFile();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove(benchFile());
    return 0;
}
