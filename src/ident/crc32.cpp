/*
 * Computes CRC-32 sums of buffers and files and writes them as eight upper-case hexadecimal
 * digits. The functions that add identifiers all end in appendUnlessMissing, which turns the
 * missing mark that fileCrcText returns on failure into a plain false, leaving the list untouched.
 */
#include "ident/crc32.h"

#include "platform/unique_fd.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

namespace bq {
namespace {

// Large blocks keep the summing close to the speed of the read itself.
constexpr size_t kFileBlockSize = 4 * 1024 * 1024;

bool appendUnlessMissing(std::string text, std::vector<std::string>& ids)
{
    // A sum that really comes out equal to the mark is refused too, as the text cannot tell the
    // two apart.
    if (text == kMissingCrc) return false;
    ids.push_back(std::move(text));
    return true;
}

}  // namespace

std::uint32_t crc32(std::span<const std::uint8_t> bytes, std::uint32_t previous)
{
    // Passing the last result as previous continues a sum, so a file summed block by block gives
    // the same value as in one piece.
    return libdeflate_crc32(previous, bytes.data(), bytes.size());
}

std::string crcText(std::uint32_t crc)
{
    // Eight digits and the terminating NUL.
    char text[9];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(crc));
    return text;
}

std::string crcText(std::span<const std::uint8_t> bytes)
{
    return crcText(crc32(bytes));
}

std::string fileCrcText(const std::filesystem::path& file, std::uint64_t offset)
{
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::string(kMissingCrc);
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) return std::string(kMissingCrc);
    // A file of 512 bytes with offset 512 gives 00000000, which is a sum and not the missing mark.
    if (offset >= static_cast<std::uint64_t>(status.st_size)) return crcText(0);  // nothing left to sum
    if (::lseek(fd.get(), static_cast<off_t>(offset), SEEK_SET) < 0) return std::string(kMissingCrc);
    std::vector<std::uint8_t> block(kFileBlockSize);
    std::uint32_t crc = 0;
    for (;;) {
        const ssize_t got = ::read(fd.get(), block.data(), block.size());
        // A failure midway discards the partial sum, while a read interrupted by a signal is
        // simply repeated.
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::string(kMissingCrc);
        }
        if (got == 0) break;
        crc = crc32(std::span(block.data(), static_cast<size_t>(got)), crc);
    }
    return crcText(crc);
}

bool addFileCrcId(const std::filesystem::path& file, std::vector<std::string>& ids)
{
    return addFileCrcIdFrom(file, 0, ids);
}

bool addFileCrcIdFrom(const std::filesystem::path& file, std::uint64_t offset, std::vector<std::string>& ids)
{
    return appendUnlessMissing(fileCrcText(file, offset), ids);
}

bool addBufferCrcId(std::vector<std::string>& ids, std::span<const std::uint8_t> bytes)
{
    return appendUnlessMissing(crcText(bytes), ids);
}

}  // namespace bq
