// Converting short database lines between CP932 and UTF-8, one call per line, as reading a
// database, writing a log and writing a list do during a rename.

#include "platform/text_codec.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

namespace {

constexpr int kLines = 10000;

// Titles as a Japanese database holds them: kana, kanji, full-width and half-width forms.
constexpr std::array<const char*, 8> kTitles = {"ゲーム タイトル",
                                                "ドラゴンクエスト５ 天空の花嫁",
                                                "ファイナルファンタジー～伝説の剣",
                                                "ｽｰﾊﾟｰ ﾛﾎﾞｯﾄ大戦",
                                                "実況パワフルプロ野球",
                                                "テイルズ オブ シンフォニア",
                                                "桃太郎電鉄Ｘ",
                                                "太鼓の達人 ドキッ！新曲だらけの春祭り"};
constexpr std::array<const char*, 4> kMakers = {"Maker", "ナムコ", "Square Enix", "コナミ"};

std::vector<std::string> utf8Lines()
{
    std::vector<std::string> lines;
    lines.reserve(kLines);
    for (int i = 0; i < kLines; ++i) {
        const auto n = static_cast<size_t>(i);
        lines.push_back("SLPS" + std::to_string(10000 + i) + ',' + kTitles[n % kTitles.size()] + ' ' +
                        std::to_string(i % 1000) + ',' + kMakers[n / 7 % kMakers.size()] + ",,,,2004" +
                        std::to_string(1000 + i % 300) + ",PS2,,");
    }
    return lines;
}

std::vector<std::string> cp932Lines()
{
    std::vector<std::string> lines;
    for (const std::string& line : utf8Lines()) lines.push_back(bq::utf8ToCp932(line));
    return lines;
}

void BM_DecodeLines(benchmark::State& state)
{
    const std::vector<std::string> lines = cp932Lines();
    for (auto _ : state) {
        for (const std::string& line : lines) {
            std::string utf8 = bq::cp932ToUtf8(line);
            benchmark::DoNotOptimize(utf8);
        }
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_DecodeLines)->Unit(benchmark::kMillisecond);

void BM_EncodeLines(benchmark::State& state)
{
    const std::vector<std::string> lines = utf8Lines();
    for (auto _ : state) {
        for (const std::string& line : lines) {
            std::string cp932 = bq::utf8ToCp932(line);
            benchmark::DoNotOptimize(cp932);
        }
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_EncodeLines)->Unit(benchmark::kMillisecond);

// Keys of maps ordered by CP932 bytes: titles that first differ inside their Japanese part,
// where the comparison has to encode both tails.
void BM_CompareTitles(benchmark::State& state)
{
    std::vector<std::string> titles;
    for (int i = 0; i < kLines; ++i) {
        titles.push_back(kTitles[static_cast<size_t>(i) % kTitles.size()] + (' ' + std::to_string(i)));
    }
    for (auto _ : state) {
        for (size_t i = 1; i < titles.size(); ++i) {
            benchmark::DoNotOptimize(bq::compareCp932(titles[i - 1], titles[i]));
        }
    }
    state.SetItemsProcessed(state.iterations() * (kLines - 1));
}
BENCHMARK(BM_CompareTitles)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
