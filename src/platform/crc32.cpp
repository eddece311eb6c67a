/*
 * Computes CRC-32 checksums of buffers, files and other sources a PositionedRead can read, and
 * appends their text to identifier lists. fileCrcText wraps an open file in such a reader;
 * streamedCrcText then has crcOfRangeInParts split the range, crcOfRange sum each part block by
 * block, and the results joined in order. A failed read travels up as an empty optional, becomes
 * kMissingCrc as text, and is kept out of the lists by addCrcText.
 */
#include "platform/crc32.h"

#include "platform/regular_file.h"
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <future>
#include <optional>
#include <thread>

namespace bq {
namespace {

// Large blocks keep the summing close to the speed of the read itself.
constexpr size_t kFileBlockSize = 4 * 1024 * 1024;
constexpr std::uint64_t kPartedFileSize = 64 * 1024 * 1024;
constexpr unsigned kMaxParts = 4;

struct RangeCrc {
    std::uint32_t crc = 0;
    std::uint64_t length = 0;  // the bytes actually read: a file may shrink meanwhile
};

// Sums [begin, end); none on a read error.
std::optional<RangeCrc> crcOfRange(const PositionedRead& read, std::uint64_t begin, std::uint64_t end)
{
    std::vector<std::uint8_t> block(kFileBlockSize);
    RangeCrc result;
    while (begin < end) {
        const size_t wanted = static_cast<size_t>(std::min<std::uint64_t>(block.size(), end - begin));
        const std::optional<size_t> got = read(begin, std::span(block).first(wanted));
        if (!got) return std::nullopt;
        // A read of 0 bytes means the source ended before end; what was summed so far still
        // counts, and length tells how much that was.
        if (*got == 0) break;
        result.crc = libdeflate_crc32(result.crc, block.data(), *got);
        result.length += *got;
        begin += *got;
    }
    return result;
}

// Summing is slower than reading from the page cache, so a large range is summed in parts on
// several cores and the parts' checksums combined.
std::optional<RangeCrc> crcOfRangeInParts(const PositionedRead& read, std::uint64_t begin, std::uint64_t end)
{
    const std::uint64_t length = end - begin;
    // hardware_concurrency may answer 0 when it does not know, hence the lower bound: parts is a
    // divisor below. 100 MiB on eight cores gives four parts of 25 MiB.
    const unsigned cores = std::max(1u, std::min(kMaxParts, std::thread::hardware_concurrency()));
    const unsigned parts = length >= kPartedFileSize ? cores : 1;
    std::vector<std::future<std::optional<RangeCrc>>> others;
    const std::uint64_t partLength = length / parts;
    for (unsigned i = 1; i < parts; ++i) {
        const std::uint64_t from = begin + partLength * i;
        // The last part also takes what the division leaves over.
        const std::uint64_t to = i + 1 == parts ? end : from + partLength;
        // The parts share one read by reference, so it must allow concurrent calls and outlive
        // them; the futures of std::async wait for their threads even when destroyed unread.
        others.push_back(std::async(std::launch::async, crcOfRange, std::cref(read), from, to));
    }
    auto total = crcOfRange(read, begin, parts > 1 ? begin + partLength : end);
    for (auto& other : others) {
        const auto part = other.get();
        if (!total || !part) {
            total.reset();
            continue;
        }
        // Combining needs the parts in file order and the number of bytes each really summed. If
        // the file shrank, a part past its end has checksum 0 and length 0 and leaves the total as
        // it was.
        total->crc =
            static_cast<std::uint32_t>(crc32_combine64(total->crc, part->crc, static_cast<z_off64_t>(part->length)));
        total->length += part->length;
    }
    return total;
}

}  // namespace

std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t previous)
{
    return libdeflate_crc32(previous, bytes.data(), bytes.size());
}

std::string crcText(std::uint32_t crc)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(crc));
    return text;
}

std::string crcText(std::span<const std::uint8_t> bytes)
{
    return crcText(crc32(bytes));
}

std::string streamedCrcText(const PositionedRead& read, std::uint64_t offset, std::uint64_t size)
{
    // This also guards the unsigned end - begin further down, which would wrap round for an offset
    // past the size.
    if (offset >= size) return crcText(0);  // nothing left to sum
    const auto summed = crcOfRangeInParts(read, offset, size);
    return summed ? crcText(summed->crc) : std::string(kMissingCrc);
}

std::string fileCrcText(const std::filesystem::path& file, std::uint64_t offset)
{
    // Only a regular file is summed: a FIFO would hold the job on its open, /dev/zero never ends.
    const UniqueFd fd = openRegularFile(file);
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0) return std::string(kMissingCrc);
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    const PositionedRead read = [&fd](std::uint64_t at, std::span<std::uint8_t> out) -> std::optional<size_t> {
        for (;;) {
            // pread takes its own offset and leaves the descriptor's position alone, so the parts
            // can read through one descriptor at once.
            const ssize_t got = ::pread(fd.get(), out.data(), out.size(), static_cast<off_t>(at));
            if (got >= 0) return static_cast<size_t>(got);
            if (errno != EINTR) return std::nullopt;
        }
    };
    return streamedCrcText(read, offset, static_cast<std::uint64_t>(status.st_size));
}

bool addCrcText(std::vector<std::string>& ids, std::string text)
{
    if (text == kMissingCrc) return false;
    ids.push_back(std::move(text));
    return true;
}

bool addFileCrcId(const std::filesystem::path& file, std::vector<std::string>& ids)
{
    return addFileCrcIdFrom(file, 0, ids);
}

bool addFileCrcIdFrom(const std::filesystem::path& file, std::uint64_t offset, std::vector<std::string>& ids)
{
    return addCrcText(ids, fileCrcText(file, offset));
}

bool addBufferCrcId(std::vector<std::string>& ids, std::span<const std::uint8_t> bytes)
{
    return addCrcText(ids, crcText(bytes));
}

}  // namespace bq
