#include "disc/chd_codecs.h"

#include "disc/cd_ecc.h"
#include "disc/chd_flac.h"
#include "disc/chd_header.h"
#include "disc/chd_huffman.h"
#include "disc/chd_metadata.h"

#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace bq {
namespace {

using Decoder = bool (*)(std::span<const std::uint8_t>, std::span<std::uint8_t>);

// CHD's zlib is a bare deflate stream, without the zlib wrapper.
bool inflateBytes(std::span<const std::uint8_t> in, std::span<std::uint8_t> out)
{
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
    const std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&stream, &inflateEnd);
    stream.next_in = const_cast<Bytef*>(in.data());
    stream.avail_in = static_cast<uInt>(in.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&stream, Z_FINISH);
    return (result == Z_STREAM_END || result == Z_OK || result == Z_BUF_ERROR) && stream.total_out == out.size();
}

// Raw LZMA1 with the properties CHD's encoder always uses (lc 3, lp 0, pb 2) and no size or end
// marker: decoding stops when the hunk is full. A dictionary as large as the output holds any
// distance the encoder could have used.
bool unLzmaBytes(std::span<const std::uint8_t> in, std::span<std::uint8_t> out)
{
    lzma_options_lzma options{};
    if (lzma_lzma_preset(&options, 0)) return false;
    options.dict_size = std::max<std::uint32_t>(static_cast<std::uint32_t>(out.size()), LZMA_DICT_SIZE_MIN);
    options.lc = 3;
    options.lp = 0;
    options.pb = 2;
    const std::array<lzma_filter, 2> filters{{{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}}};
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&stream, filters.data()) != LZMA_OK) return false;
    const std::unique_ptr<lzma_stream, void (*)(lzma_stream*)> guard(&stream, &lzma_end);
    stream.next_in = in.data();
    stream.avail_in = in.size();
    stream.next_out = out.data();
    stream.avail_out = out.size();
    lzma_ret result = LZMA_OK;
    while (stream.avail_out > 0 && result == LZMA_OK) {
        const size_t before = stream.avail_in + stream.avail_out;
        result = lzma_code(&stream, LZMA_RUN);
        if (stream.avail_in + stream.avail_out == before) break;  // starved: the input ran out
    }
    return stream.avail_out == 0;
}

bool unZstdBytes(std::span<const std::uint8_t> in, std::span<std::uint8_t> out)
{
    const size_t result = ZSTD_decompress(out.data(), out.size(), in.data(), in.size());
    return !ZSTD_isError(result) && result == out.size();
}

bool unHuffBytes(std::span<const std::uint8_t> in, std::span<std::uint8_t> out)
{
    ChdBitReader bits(in);
    ChdHuffman code(256, 16);
    if (!code.importHuffmanTree(bits)) return false;
    for (std::uint8_t& byte : out) {
        const auto symbol = code.decode(bits);
        if (!symbol) return false;
        byte = static_cast<std::uint8_t>(*symbol);
    }
    return !bits.overrun();
}

// The first byte says how the decoded 16-bit samples are stored: 'L' little-, 'B' big-endian.
bool unFlacBytes(std::span<const std::uint8_t> in, std::span<std::uint8_t> out)
{
    if (in.empty() || (in[0] != 'L' && in[0] != 'B') || out.size() % 4 != 0) return false;
    return decodeChdFlac(in.subspan(1), out, in[0] == 'B').has_value();
}

// Sector data and subcode of every frame, gathered from their separate runs, the frames whose
// ECC was dropped getting their sync header and ECC back.
void assembleFrames(std::span<const std::uint8_t> sectors, std::span<const std::uint8_t> subcode,
                    std::span<const std::uint8_t> eccFlags, std::span<std::uint8_t> out)
{
    const size_t frames = out.size() / kChdFrameBytes;
    for (size_t frame = 0; frame < frames; ++frame) {
        std::uint8_t* target = out.data() + frame * kChdFrameBytes;
        std::memcpy(target, sectors.data() + frame * kCdRawSectorBytes, kCdRawSectorBytes);
        std::memcpy(target + kCdRawSectorBytes, subcode.data() + frame * kCdSubchannelBytes, kCdSubchannelBytes);
        if (frame / 8 < eccFlags.size() && (eccFlags[frame / 8] & (1u << (frame % 8))) != 0) {
            std::copy(kCdSyncPattern.begin(), kCdSyncPattern.end(), target);
            writeCdEcc(std::span<std::uint8_t, kCdRawSectorBytes>(target, kCdRawSectorBytes));
        }
    }
}

// cdzl, cdlz, cdzs: a bit per frame for dropped ECC, the sector data's compressed length (2
// bytes, 3 for hunks of 64 KiB or more), the sector data, then the subcode.
bool unCdFrames(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, Decoder sectorCodec,
                Decoder subcodeCodec)
{
    if (out.size() % kChdFrameBytes != 0) return false;
    const size_t frames = out.size() / kChdFrameBytes;
    const size_t flagBytes = (frames + 7) / 8;
    const size_t lengthBytes = out.size() < 65536 ? 2 : 3;
    if (in.size() < flagBytes + lengthBytes) return false;
    size_t sectorLength = 0;
    for (size_t i = 0; i < lengthBytes; ++i) sectorLength = sectorLength << 8 | in[flagBytes + i];
    const size_t sectorStart = flagBytes + lengthBytes;
    if (sectorLength > in.size() - sectorStart) return false;
    std::vector<std::uint8_t> sectors(frames * kCdRawSectorBytes);
    std::vector<std::uint8_t> subcode(frames * kCdSubchannelBytes);
    if (!sectorCodec(in.subspan(sectorStart, sectorLength), sectors)) return false;
    if (!subcodeCodec(in.subspan(sectorStart + sectorLength), subcode)) return false;
    assembleFrames(sectors, subcode, in.first(flagBytes), out);
    return true;
}

// cdfl: the sector data as 16-bit big-endian stereo FLAC, then the subcode deflated.
bool unCdFlac(std::span<const std::uint8_t> in, std::span<std::uint8_t> out)
{
    if (out.size() % kChdFrameBytes != 0) return false;
    const size_t frames = out.size() / kChdFrameBytes;
    std::vector<std::uint8_t> sectors(frames * kCdRawSectorBytes);
    std::vector<std::uint8_t> subcode(frames * kCdSubchannelBytes);
    const auto used = decodeChdFlac(in, sectors, true);
    if (!used || !inflateBytes(in.subspan(*used), subcode)) return false;
    assembleFrames(sectors, subcode, {}, out);
    return true;
}

struct CodecEntry {
    std::uint32_t fourCc;
    bool (*decode)(std::span<const std::uint8_t>, std::span<std::uint8_t>);
};

constexpr std::array<CodecEntry, 9> kCodecs{{
    {fourCc("zlib"), &inflateBytes},
    {fourCc("lzma"), &unLzmaBytes},
    {fourCc("zstd"), &unZstdBytes},
    {fourCc("huff"), &unHuffBytes},
    {fourCc("flac"), &unFlacBytes},
    {fourCc("cdzl"), [](std::span<const std::uint8_t> in,
                        std::span<std::uint8_t> out) { return unCdFrames(in, out, &inflateBytes, &inflateBytes); }},
    {fourCc("cdlz"), [](std::span<const std::uint8_t> in,
                        std::span<std::uint8_t> out) { return unCdFrames(in, out, &unLzmaBytes, &inflateBytes); }},
    {fourCc("cdzs"), [](std::span<const std::uint8_t> in,
                        std::span<std::uint8_t> out) { return unCdFrames(in, out, &unZstdBytes, &unZstdBytes); }},
    {fourCc("cdfl"), &unCdFlac},
}};

const CodecEntry* findCodec(std::uint32_t codec)
{
    const auto found =
        std::find_if(kCodecs.begin(), kCodecs.end(), [codec](const CodecEntry& e) { return e.fourCc == codec; });
    return found == kCodecs.end() ? nullptr : &*found;
}

}  // namespace

bool isKnownChdCodec(std::uint32_t codec)
{
    return findCodec(codec) != nullptr;
}

bool decompressChdHunk(std::uint32_t codec, std::span<const std::uint8_t> in, std::span<std::uint8_t> out)
{
    const CodecEntry* entry = findCodec(codec);
    return entry && entry->decode(in, out);
}

}  // namespace bq
