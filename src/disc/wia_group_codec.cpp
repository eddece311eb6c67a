/*
 * Turns the stored bytes of one group or table back into exactly the number of bytes the caller
 * expects, or into nothing. make checks the compressor data once and keeps the LZMA settings taken
 * apart, so that decode only has to pick the decoder for the compression. The decoders share one
 * rule: output of another length is a failure, not a short result. rvzUnpack is a second step
 * apart from the codec, for bytes that are still packed once they are decompressed.
 */
#include "disc/wia_group_codec.h"

#include "disc/byte_order.h"

#include "disc/lagged_fibonacci.h"

#include <bzlib.h>
#include <lzma.h>
#include <openssl/evp.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace bq {
namespace {

constexpr size_t kLzmaPropertiesSize = 5;
// The model byte is (pb * 5 + lp) * 9 + lc, so its values run from 0 to 224 and this is the first
// number past them.
constexpr std::uint8_t kLargestLzmaModel = 9 * 5 * 5;  // lc < 9, lp < 5, pb < 5
constexpr std::uint8_t kLargestLzma2Dictionary = 40;
// Offset and size of a segment, four big-endian bytes each.
constexpr size_t kPurgeSegmentHead = 8;

// Owns liblzma's internal state, so that each return path of lzmaDecode frees it. It cannot be
// copied, because two copies would free the same state twice.
struct LzmaStream {
    lzma_stream stream = LZMA_STREAM_INIT;
    LzmaStream() = default;
    LzmaStream(const LzmaStream&) = delete;
    LzmaStream& operator=(const LzmaStream&) = delete;
    ~LzmaStream() { lzma_end(&stream); }
};

struct ZstdContext {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

std::optional<std::vector<std::uint8_t>> bzip2Decode(std::span<const std::uint8_t> stored, size_t expected)
{
    // The library counts in unsigned int; a larger size would be cut by the casts below.
    if (stored.size() > UINT32_MAX || expected > UINT32_MAX) return std::nullopt;
    std::vector<std::uint8_t> out(expected);
    // Goes in as the room in out and comes back as the bytes written, hence the comparison with
    // expected after the call.
    unsigned int length = static_cast<unsigned int>(expected);
    std::vector<char> input(stored.begin(), stored.end());  // the library takes no const input
    const int result = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out.data()), &length, input.data(),
                                                  static_cast<unsigned int>(input.size()), 0, 0);
    // Data that decodes to more than expected ends in an error from the library, data that decodes
    // to less leaves length short; both are refused.
    if (result != BZ_OK || length != expected) return std::nullopt;
    return out;
}

std::optional<std::vector<std::uint8_t>> zstdDecode(std::span<const std::uint8_t> stored, size_t expected)
{
    const std::unique_ptr<ZSTD_DCtx, ZstdContext> context(ZSTD_createDCtx());
    if (!context) return std::nullopt;
    std::vector<std::uint8_t> out(expected);
    const size_t length = ZSTD_decompressDCtx(context.get(), out.data(), out.size(), stored.data(), stored.size());
    // Too much data fails inside the library, too little returns a smaller length that only the
    // second test catches.
    if (ZSTD_isError(length) || length != expected) return std::nullopt;
    return out;
}

}  // namespace

Sha1Digest sha1Of(std::span<const std::uint8_t> bytes)
{
    Sha1Digest digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha1(), nullptr) != 1 ||
        length != digest.size())
        digest.fill(0);
    return digest;
}

std::optional<WiaGroupCodec> WiaGroupCodec::make(WiaCompression compression, std::span<const std::uint8_t> properties,
                                                 std::string& why)
{
    // Stays all zeros for the compressions without LZMA settings; properties passed along with
    // those are ignored, not refused.
    LzmaProperties lzma;
    switch (compression) {
        case WiaCompression::None:
        case WiaCompression::Purge:
        case WiaCompression::Bzip2:
        case WiaCompression::Zstandard:
            return WiaGroupCodec(compression, lzma);
        case WiaCompression::Lzma: {
            if (properties.size() != kLzmaPropertiesSize) {
                why = "the LZMA properties are not five bytes";
                return std::nullopt;
            }
            std::uint8_t model = properties[0];
            // Only the range of the byte is checked here. liblzma also wants lc + lp to be at most
            // 4, and a model that breaks this is refused later, when decode sets up the decoder.
            if (model >= kLargestLzmaModel) {
                why = "the LZMA properties name no model";
                return std::nullopt;
            }
            // Takes the byte apart from its lowest factor up. 0x5D is 93: 93 % 9 gives lc 3, 93 /
            // 9 leaves 10, then 10 / 5 gives pb 2 and 10 % 5 gives lp 0.
            lzma.literalContext = model % 9;
            model /= 9;
            lzma.positionBits = model / 5;
            lzma.literalPosition = model % 5;
            // Little-endian, unlike the big-endian sizes in purge and RVZ data: the bytes 00 00 80
            // 00 mean 0x800000, 8 MiB.
            lzma.dictionary = std::uint32_t(properties[1]) | std::uint32_t(properties[2]) << 8 |
                              std::uint32_t(properties[3]) << 16 | std::uint32_t(properties[4]) << 24;
            return WiaGroupCodec(compression, lzma);
        }
        case WiaCompression::Lzma2: {
            if (properties.size() != 1 || properties[0] > kLargestLzma2Dictionary) {
                why = "the LZMA2 dictionary byte is missing or too large";
                return std::nullopt;
            }
            const std::uint8_t code = properties[0];
            // Sizes alternate between 2 and 3 times a power of two: code 0 gives 2 << 11, 4 KiB,
            // code 1 gives 3 << 11, 6 KiB, and code 24 gives 2 << 23, 16 MiB. Code 40 would give 4
            // GiB, one more than 32 bits hold, so it takes the largest value instead.
            lzma.dictionary = code == kLargestLzma2Dictionary ? UINT32_MAX : (2u | (code & 1u)) << (code / 2 + 11);
            // An LZMA2 stream names its model itself, so the defaults only fill the fields.
            lzma.literalContext = LZMA_LC_DEFAULT;
            lzma.literalPosition = LZMA_LP_DEFAULT;
            lzma.positionBits = LZMA_PB_DEFAULT;
            return WiaGroupCodec(compression, lzma);
        }
    }
    why = "compression " + std::to_string(static_cast<std::uint32_t>(compression)) + " is unknown";
    return std::nullopt;
}

namespace {

// Raw LZMA streams carry no sizes: they decode until the wanted bytes are out, and fail when
// they end short of them or still give more.
std::optional<std::vector<std::uint8_t>> lzmaDecode(std::span<const std::uint8_t> stored, size_t expected,
                                                    lzma_vli filterId, lzma_options_lzma options)
{
    // No match reaches back further than the bytes decoded, so a declared dictionary larger
    // than the group would only cost memory.
    options.dict_size =
        std::max<std::uint32_t>(LZMA_DICT_SIZE_MIN, std::min<std::uint64_t>(options.dict_size, expected));
    // The list points at this function's own copy of options and ends with the entry by which the
    // library finds its end.
    const lzma_filter filters[] = {{filterId, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    LzmaStream lzma;
    if (lzma_raw_decoder(&lzma.stream, filters) != LZMA_OK) return std::nullopt;
    std::vector<std::uint8_t> out(expected);
    lzma.stream.next_in = stored.data();
    lzma.stream.avail_in = stored.size();
    lzma.stream.next_out = out.data();
    lzma.stream.avail_out = out.size();
    lzma_ret result = LZMA_OK;
    while (result == LZMA_OK && lzma.stream.avail_out > 0) {
        // Input left plus room left, a sum that falls whenever a call gets anywhere. If it stays
        // the same while the result is LZMA_OK, the input has run out early and the loop would not
        // end.
        const size_t before = lzma.stream.avail_in + lzma.stream.avail_out;
        result = lzma_code(&lzma.stream, LZMA_FINISH);
        if (result == LZMA_OK && lzma.stream.avail_in + lzma.stream.avail_out == before) return std::nullopt;
    }
    if (lzma.stream.avail_out > 0) return std::nullopt;
    // After LZMA_STREAM_END nothing can follow, so only a stream that is still open is probed.
    if (result == LZMA_OK) {
        // Full: one byte more must not come out of what is left.
        std::uint8_t extra = 0;
        lzma.stream.next_out = &extra;
        lzma.stream.avail_out = 1;
        // An error is accepted here: it only shows that no further byte came out, as with an LZMA1
        // stream that has no end marker.
        const lzma_ret after = lzma_code(&lzma.stream, LZMA_FINISH);
        if ((after == LZMA_OK || after == LZMA_STREAM_END) && lzma.stream.avail_out == 0) return std::nullopt;
    }
    return out;
}

// Purge keeps the stretches that are not zeros, as (offset, size, bytes) in rising order, then
// the SHA-1 of everything before it.
std::optional<std::vector<std::uint8_t>> purgeDecode(std::span<const std::uint8_t> stored, size_t expected)
{
    const size_t digestSize = Sha1Digest().size();
    // Without this test the subtraction below would wrap for input shorter than a digest.
    if (stored.size() < digestSize) return std::nullopt;
    const auto segments = stored.first(stored.size() - digestSize);
    const Sha1Digest digest = sha1Of(segments);
    if (!std::equal(digest.begin(), digest.end(), stored.end() - digestSize)) return std::nullopt;
    // The gaps between segments are not written later, so these zeros are their content. With 16
    // bytes expected and one segment of 8 at offset 4, bytes 0 to 3 and 12 to 15 stay zero.
    std::vector<std::uint8_t> out(expected, 0);
    size_t at = 0;
    std::uint64_t filled = 0;
    while (at < segments.size()) {
        if (segments.size() - at < kPurgeSegmentHead) return std::nullopt;
        const std::uint64_t offset = bigEndian32(segments.data() + at);
        const std::uint64_t size = bigEndian32(segments.data() + at + 4);
        at += kPurgeSegmentHead;
        // Segments may not overlap or go back, must end within the output and must have all their
        // bytes in the input. Offset and size come from 32-bit fields, so their 64-bit sum cannot
        // wrap.
        if (offset < filled || offset + size > expected || size > segments.size() - at) return std::nullopt;
        std::memcpy(out.data() + offset, segments.data() + at, static_cast<size_t>(size));
        at += static_cast<size_t>(size);
        filled = offset + size;
    }
    return out;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> WiaGroupCodec::decode(std::span<const std::uint8_t> stored,
                                                               size_t expected) const
{
    // Filled for every compression but used by the two LZMA cases alone. Fields not set here stay
    // zero, which means no preset dictionary.
    lzma_options_lzma options{};
    options.dict_size = lzma_.dictionary;
    options.lc = lzma_.literalContext;
    options.lp = lzma_.literalPosition;
    options.pb = lzma_.positionBits;
    // An empty table needs no decoding, and some libraries take no empty output.
    if (expected == 0) return std::vector<std::uint8_t>();
    switch (compression_) {
        case WiaCompression::None:
            // Bytes stored as they are get no decoder to notice a wrong length, so it is compared
            // here.
            if (stored.size() != expected) return std::nullopt;
            return std::vector<std::uint8_t>(stored.begin(), stored.end());
        case WiaCompression::Purge:
            return purgeDecode(stored, expected);
        case WiaCompression::Bzip2:
            return bzip2Decode(stored, expected);
        case WiaCompression::Lzma:
            return lzmaDecode(stored, expected, LZMA_FILTER_LZMA1, options);
        case WiaCompression::Lzma2:
            return lzmaDecode(stored, expected, LZMA_FILTER_LZMA2, options);
        case WiaCompression::Zstandard:
            return zstdDecode(stored, expected);
    }
    return std::nullopt;
}

// Walks the runs with two positions, at in the packed bytes and made in the output. A size word of
// 0x10 with its 16 bytes, then the word 0x80000020 with a seed, take 4 + 16 + 4 + 68 = 92 bytes
// and make 16 + 32 = 48.
std::optional<std::vector<std::uint8_t>> rvzUnpack(std::span<const std::uint8_t> packed, std::uint64_t discOffset,
                                                   size_t expected)
{
    constexpr std::uint32_t kGenerated = 0x80000000;
    // The generator starts afresh at every 32 KiB of the disc.
    constexpr std::uint64_t kGeneratorBlock = 0x8000;
    std::vector<std::uint8_t> out(expected);
    size_t at = 0;
    size_t made = 0;
    while (at < packed.size()) {
        if (packed.size() - at < 4) return std::nullopt;
        const std::uint32_t word = bigEndian32(packed.data() + at);
        at += 4;
        const size_t size = word & ~kGenerated;
        // made never passes expected, so the subtraction cannot wrap, and a run that gets by here
        // fits the subspan below.
        if (size > expected - made) return std::nullopt;
        const auto destination = std::span(out).subspan(made, size);
        if (word & kGenerated) {
            if (packed.size() - at < LaggedFibonacci::kSeedSize) return std::nullopt;
            LaggedFibonacci generator(packed.subspan(at).first<LaggedFibonacci::kSeedSize>());
            // A run can begin inside a generator block, so the bytes before its place are dropped.
            // With discOffset 0x10000 and made 0x9000 the run belongs at 0x19000 and skips 0x1000.
            generator.skip((discOffset + made) % kGeneratorBlock);
            generator.generate(destination);
            // The seed takes the same room in the input however long its run is.
            at += LaggedFibonacci::kSeedSize;
        } else {
            if (packed.size() - at < size) return std::nullopt;
            std::memcpy(destination.data(), packed.data() + at, size);
            at += size;
        }
        made += size;
    }
    if (made != expected) return std::nullopt;
    return out;
}

}  // namespace bq
