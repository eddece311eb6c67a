// Loading one machine's lines from a large mixed database, as every rename job does.

#include "database/title_database.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr std::array<const char*, 10> kMachines = {"NGC", "GBA", "PS", "PS2", "DC", "N64", "SNES", "NES", "FDS", "SS"};

// 100,000 lines, the ten machines in turn, Japanese titles in CP932, a comment now and then.
std::filesystem::path generateDatabase(int lines)
{
    const auto file = std::filesystem::temp_directory_path() / ("bq-bench-db-" + std::to_string(::getpid()) + ".txt");
    std::ofstream out(file, std::ios::binary);
    const std::string title = "\x83\x51\x81\x5b\x83\x80 Title";  // ゲーム Title
    for (int i = 0; i < lines; ++i) {
        if (i % 1000 == 0) out << "; section " << i << "\r\n";
        const char* machine = kMachines[static_cast<size_t>(i) % kMachines.size()];
        out << "SLPS" << 100000 + i << ',' << title << ' ' << i << ",Publisher,,,,20040708," << machine << ",,\r\n";
    }
    return file;
}

void BM_ReadDatabaseForMachine(benchmark::State& state)
{
    const auto file = generateDatabase(static_cast<int>(state.range(0)));
    size_t kept = 0;
    for (auto _ : state) {
        bq::TitleDatabase database;
        bq::readDatabaseForMachine(file, "PS2", database);
        kept = database.count();
        benchmark::DoNotOptimize(database);
    }
    state.counters["records"] = static_cast<double>(kept);
    std::filesystem::remove(file);
}
BENCHMARK(BM_ReadDatabaseForMachine)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
