// Makes a folder of N synthetic GBA images and a database that names every one of them, for
// timing whole rename runs: make_collection FOLDER N writes FOLDER/roms/*.gba and FOLDER/titles.txt.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr size_t kImageSize = 4096;

std::string gameCode(long index)
{
    // Four characters from A-Z, unique for up to 26^4 images.
    std::string code(4, 'A');
    for (int i = 3; i >= 0; --i, index /= 26) code[static_cast<size_t>(i)] = static_cast<char>('A' + index % 26);
    return code;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_collection FOLDER N\n");
        return 1;
    }
    const std::filesystem::path folder = argv[1];
    const long count = std::strtol(argv[2], nullptr, 10);
    std::filesystem::create_directories(folder / "roms");
    std::ofstream database(folder / "titles.txt", std::ios::binary);
    database << "; generated titles\r\n";
    std::vector<char> image(kImageSize);
    for (long i = 0; i < count; ++i) {
        const std::string code = gameCode(i);
        std::fill(image.begin(), image.end(), static_cast<char>(i & 0x7F));
        const std::string title = "GAME " + std::to_string(i);
        std::copy(title.begin(), title.end(), image.begin() + 0xA0);
        const std::string codeAndMaker = code + "01";
        std::copy(codeAndMaker.begin(), codeAndMaker.end(), image.begin() + 0xAC);
        std::ofstream(folder / "roms" / ("image" + std::to_string(i) + ".gba"), std::ios::binary)
            .write(image.data(), static_cast<std::streamsize>(image.size()));
        // "ゲーム" in CP932, then the number: titles need width conversion like real ones.
        database << code << ",\x83\x51\x81\x5B\x83\x80 " << i << ",Maker,,,,20040708,GBA,,\r\n";
    }
    return 0;
}
