// Any bytes as a plain disc image: the index must end closed or open, with every lookup,
// load and checksum staying inside its buffers, whatever the numbers say.

#include "disc/iso_file_system.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto image = bq::DiscImage::fromMemory(std::string(reinterpret_cast<const char*>(data), size));
    if (!image->isOpen()) return 0;
    bq::IsoFileSystem files(std::move(image));
    files.fileCrc("SYSTEM.CNF");
    files.fileCrc("dir\\a.bin");
    const std::int32_t index = files.loadFile("readme.");
    volatile std::uint64_t sum = 0;
    for (const std::uint8_t byte : files.loadedData(index)) sum = sum + byte;
    // Every file the index holds, so that each recorded extent and length is exercised.
    for (size_t i = 0; i < files.files().size() && i < 64; ++i) {
        const std::int32_t loaded = files.loadFile(files.files()[i].path);
        if (loaded >= 0 && files.loadedData(loaded).size() < files.loadedLength(loaded)) __builtin_trap();
    }
    return 0;
}
