// Drives the CHD reader with arbitrary file bytes: the header, the hunk map and its Huffman
// coder, the metadata chain and track list, and the hunks a few reads of each track decompress.

#include "disc/cd_sector.h"
#include "disc/chd_file.h"
#include "disc/chd_image.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string failure;
    auto source = std::make_unique<bq::MemoryByteSource>(std::string(reinterpret_cast<const char*>(data), size));
    std::shared_ptr<const bq::ChdFile> chd = bq::ChdFile::open(std::move(source), nullptr, failure);
    if (!chd) {
        if (failure.empty()) __builtin_trap();
        return 0;
    }
    const auto reader = bq::ChdImageReader::open(chd, "fuzz.chd", failure);
    if (!reader) return 0;
    std::vector<std::uint8_t> sector(bq::kCdRawSectorBytes);
    for (std::int32_t track = 0; track < reader->trackCount(); ++track) {
        const auto bytes = reader->makeTrackSource(track);
        const std::uint32_t stride = reader->trackSectorSize(track);
        if (!bytes || stride == 0 || stride > sector.size()) __builtin_trap();
        // The first sectors, sector 16 and the last: enough to reach several hunks.
        const std::uint64_t sectors = bytes->size() / stride;
        for (const std::uint64_t lba :
             {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{16}, sectors ? sectors - 1 : 0}) {
            const size_t got = bytes->readAt(lba * stride, std::span(sector).first(stride));
            if (got > stride) __builtin_trap();
        }
    }
    return 0;
}
