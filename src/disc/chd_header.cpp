/*
 * Parses the fixed CHD header in one forward pass of a cursor, then checks the sizes that other
 * code divides by or allocates from. A field past the end of the file comes back empty, and most
 * are tested together after the last read.
 */
#include "disc/chd_header.h"

#include "disc/byte_cursor.h"

#include <algorithm>

namespace bq {
namespace {

constexpr std::uint32_t kHeaderBytes = 124;
constexpr std::uint32_t kVersion = 5;

}  // namespace

bool ChdHeader::hasParent() const
{
    return std::any_of(parentSha1.begin(), parentSha1.end(), [](std::uint8_t b) { return b != 0; });
}

std::optional<ChdHeader> readChdHeader(const ByteSource& file, std::string& failure)
{
    ByteCursor cursor(file, 0);
    if (!cursor.expect("MComprHD")) {
        failure = "no CHD signature";
        return std::nullopt;
    }
    const auto length = cursor.u32be();
    const auto version = cursor.u32be();
    if (!length || !version || *version != kVersion || *length != kHeaderBytes) {
        failure = "not a version 5 CHD header";
        return std::nullopt;
    }
    ChdHeader header;
    for (std::uint32_t& codec : header.codecs) {
        const auto value = cursor.u32be();
        // A codec cut off by the end of the file is reported below, since the wider field after it
        // cannot be read either.
        if (!value) break;
        codec = *value;
    }
    const auto logical = cursor.u64be();
    const auto map = cursor.u64be();
    const auto metadata = cursor.u64be();
    const auto hunk = cursor.u32be();
    const auto unit = cursor.u32be();
    // Read to move the cursor on to the next hash; the value is not kept.
    const auto rawSha1 = cursor.bytes<20>();
    const auto sha1 = cursor.bytes<20>();
    const auto parent = cursor.bytes<20>();
    if (!logical || !map || !metadata || !hunk || !unit || !rawSha1 || !sha1 || !parent) {
        failure = "truncated CHD header";
        return std::nullopt;
    }
    header.logicalBytes = *logical;
    header.mapOffset = *map;
    header.metadataOffset = *metadata;
    header.hunkBytes = *hunk;
    header.unitBytes = *unit;
    header.sha1 = *sha1;
    header.parentSha1 = *parent;
    // Nonzero sizes keep hunkCount() and the hunk map's units-per-hunk division from dividing by
    // zero. A hunk of 19584 bytes with 2448-byte units passes, as exactly 8 fit.
    if (header.hunkBytes == 0 || header.hunkBytes > kMaxChdHunkBytes || header.unitBytes == 0 ||
        header.hunkBytes % header.unitBytes != 0 || header.logicalBytes == 0) {
        failure = "CHD hunk or unit size out of range";
        return std::nullopt;
    }
    // Only the map's start is checked here; the map reader checks its extent.
    if (header.mapOffset < kHeaderBytes || header.mapOffset >= file.size()) {
        failure = "CHD map outside the file";
        return std::nullopt;
    }
    return header;
}

}  // namespace bq
