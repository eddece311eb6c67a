/*
 * Decodes bare FLAC frames with libFLAC and reports how many input bytes they took. The decoder
 * sees one stream, made of a fixed header followed by the caller's frames, which the read callback
 * joins on the fly. The write callback stores the samples interleaved in the wanted byte order.
 * All callbacks share one FlacJob, and a failure noted there ends the decoding loop and voids the
 * result.
 */
#include "disc/chd_flac.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace bq {
namespace {

// The stream header libFLAC needs before the frames: "fLaC" and a last-and-only STREAMINFO
// block saying 44100 Hz, 2 channels, 16 bits, block sizes from 16 to 65535, length unknown.
constexpr std::array<std::uint8_t, 42> kStreamHeader{
    'f',  'L',  'a',  'C',  0x80, 0x00, 0x00, 0x22, 0x00, 0x10, 0xff, 0xff, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x0a, 0xc4, 0x42, 0xf0, 0x00, 0x00, 0x00, 0x00, 0,    0,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
};

struct FlacJob {
    std::span<const std::uint8_t> in;
    std::span<std::uint8_t> out;
    bool bigEndian = false;
    size_t position = 0;  // into the header and then the frames, as one stream
    size_t written = 0;   // bytes of out filled
    bool failed = false;

    size_t streamSize() const { return kStreamHeader.size() + in.size(); }
};

// On entry bytes holds the buffer's capacity, on return the count delivered. A short count is
// fine; only a call that delivers nothing reports the end of the stream.
FLAC__StreamDecoderReadStatus readBytes(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* data)
{
    auto& job = *static_cast<FlacJob*>(data);
    size_t done = 0;
    while (done < *bytes && job.position < job.streamSize()) {
        buffer[done++] = job.position < kStreamHeader.size() ? kStreamHeader[job.position]
                                                             : job.in[job.position - kStreamHeader.size()];
        ++job.position;
    }
    *bytes = done;
    return done == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

// libFLAC needs this callback to give a decode position: it takes the offset told here and
// subtracts the input it has buffered but not yet decoded.
FLAC__StreamDecoderTellStatus tellPosition(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* data)
{
    *offset = static_cast<const FlacJob*>(data)->position;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderWriteStatus writeSamples(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                            const FLAC__int32* const channels[], void* data)
{
    auto& job = *static_cast<FlacJob*>(data);
    const size_t samples = frame->header.blocksize;
    // A sample pair takes 4 bytes, so a block of 588 fills 2352. A block that would pass the end
    // of out fails as a whole and is not cut short.
    if (frame->header.channels != 2 || frame->header.bits_per_sample != 16 ||
        samples * 4 > job.out.size() - job.written) {
        job.failed = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    for (size_t i = 0; i < samples; ++i) {
        for (size_t channel = 0; channel < 2; ++channel) {
            // Going through the unsigned type keeps the two's complement bits: -2 becomes 0xfffe,
            // written ff fe in big-endian order and fe ff in little-endian.
            const auto value = static_cast<std::uint16_t>(channels[channel][i]);
            const auto high = static_cast<std::uint8_t>(value >> 8);
            const auto low = static_cast<std::uint8_t>(value);
            job.out[job.written++] = job.bigEndian ? high : low;
            job.out[job.written++] = job.bigEndian ? low : high;
        }
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void noteError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data)
{
    static_cast<FlacJob*>(data)->failed = true;
}

}  // namespace

std::optional<size_t> decodeChdFlac(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, bool bigEndian)
{
    const std::unique_ptr<FLAC__StreamDecoder, void (*)(FLAC__StreamDecoder*)> decoder(FLAC__stream_decoder_new(),
                                                                                       &FLAC__stream_decoder_delete);
    if (!decoder) return std::nullopt;
    FlacJob job{in, out, bigEndian};
    if (FLAC__stream_decoder_init_stream(decoder.get(), &readBytes, nullptr, &tellPosition, nullptr, nullptr,
                                         &writeSamples, nullptr, &noteError,
                                         &job) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return std::nullopt;
    if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder.get())) return std::nullopt;
    // Decoding stops as soon as out is full, so bytes that follow the last frame, such as the
    // deflated subcode of a cdfl hunk, are not parsed as FLAC.
    while (job.written < out.size() && !job.failed) {
        if (!FLAC__stream_decoder_process_single(decoder.get())) break;
        if (FLAC__stream_decoder_get_state(decoder.get()) == FLAC__STREAM_DECODER_END_OF_STREAM) break;
    }
    FLAC__uint64 end = 0;
    // The position counts the 42 header bytes as well, so an end of 1042 means 1000 bytes of in
    // were used. unCdFlac starts inflating at exactly that point.
    if (job.failed || job.written != out.size() || !FLAC__stream_decoder_get_decode_position(decoder.get(), &end) ||
        end < kStreamHeader.size() || end > job.streamSize())
        return std::nullopt;
    return static_cast<size_t>(end - kStreamHeader.size());
}

}  // namespace bq
