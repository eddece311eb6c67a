/*
 * Reads the head of a WIA or RVZ file and builds the layout by which disc offsets are later turned
 * into groups. Each step needs the one before: the file head gives the format and the disc
 * header's size, the disc header gives chunk size and codec, the codec opens the group table, and
 * the areas are checked against the groups. The first step that fails ends the work, and its
 * reason goes up to the caller unchanged. Table counts are held to limits before memory is sized
 * by them.
 */
#include "disc/wia_layout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

namespace bq {
namespace {

constexpr size_t kFileHeadSize = 0x48;
// The head's own SHA-1 covers the bytes before this offset and fills the rest: 0x34 + 20 = 0x48.
constexpr size_t kFileHeadHashed = 0x34;
// The compressor data at 0xD5 is the last field read and takes up to 7 bytes, which ends at 0xDC.
constexpr size_t kDiscStructSize = 0xDC;
// Later versions may grow the disc header; anything far larger is no header.
constexpr size_t kLargestDiscStruct = 0x1000;
// The newest version whose layout is read here: 1.00.
constexpr std::uint32_t kReadableVersion = 0x01000000;

// The unit in which partition areas are counted and to which the starts of raw areas are rounded
// down.
constexpr std::uint64_t kSector = 0x8000;
constexpr std::uint64_t kLargeChunkUnit = 0x200000;
// Chunks are cached whole: 64 MiB is far beyond what writers offer and still bounded.
constexpr std::uint64_t kLargestChunk = 0x4000000;

// Two area records of 16 bytes follow the first 16 bytes of an entry: 16 + 2 * 16 = 48.
constexpr std::uint32_t kPartitionEntrySize = 48;
constexpr std::uint32_t kLargestPartitionEntry = 0x1000;
// Offset and size in 64 bits each, then first group and group count in 32 bits each.
constexpr std::uint32_t kRawEntrySize = 24;
constexpr std::uint32_t kWiaGroupEntrySize = 8;
// RVZ adds a third 32-bit field, the packed size.
constexpr std::uint32_t kRvzGroupEntrySize = 12;
// Wii discs hold a handful of partitions and stretches between them; a disc of 32 GiB in
// 32 KiB chunks needs a million groups.
constexpr std::uint32_t kMostPartitions = 256;
constexpr std::uint32_t kMostRawAreas = 4096;
constexpr std::uint32_t kMostGroups = 1u << 20;
// The top bit of an RVZ group's stored size tells whether the group is compressed; the mask keeps
// the size.
constexpr std::uint32_t kStoredSizeMask = 0x7FFFFFFF;

// Big-endian fields at fixed places of a header already read whole.
class Fields {
public:
    // Only a view: the bytes must outlive it. Offsets are not checked against the length, so a
    // caller makes sure beforehand that the header or table is long enough.
    explicit Fields(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint32_t u32(size_t at) const { return static_cast<std::uint32_t>(value(at, 4)); }
    std::uint64_t u64(size_t at) const { return value(at, 8); }
    std::span<const std::uint8_t> bytes(size_t at, size_t count) const { return bytes_.subspan(at, count); }

private:
    std::uint64_t value(size_t at, size_t count) const
    {
        std::uint64_t result = 0;
        // Most significant byte first: 00 00 01 02 gives 0x102.
        for (size_t i = 0; i < count; ++i) result = result << 8 | bytes_[at + i];
        return result;
    }

    std::span<const std::uint8_t> bytes_;
};

bool sameDigest(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> digest)
{
    const Sha1Digest actual = sha1Of(bytes);
    // The lengths are compared first because std::equal reads as many bytes of digest as a SHA-1
    // has.
    return digest.size() == actual.size() && std::equal(actual.begin(), actual.end(), digest.begin());
}

std::string hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// The bytes at offset, none when they do not all lie in the file.
std::optional<std::vector<std::uint8_t>> fileBytes(const ByteSource& file, std::uint64_t offset, std::uint64_t size)
{
    // Subtracts instead of adding, so that a huge offset or size from the file cannot wrap past
    // the test. It also bounds the vector below by the size of the file.
    if (offset > file.size() || size > file.size() - offset) return std::nullopt;
    std::vector<std::uint8_t> bytes(static_cast<size_t>(size));
    if (size > 0 && !file.readExactly(offset, bytes)) return std::nullopt;
    return bytes;
}

// Gives the complaint, or nothing when the size is accepted. 0x600000, 6 MiB, passes in both
// formats; 0x20000, 128 KiB, passes in RVZ alone; 0x300000, 3 MiB, fails in both, being neither a
// multiple of 2 MiB nor below it.
std::optional<std::string> chunkSizeProblem(std::uint64_t chunk, bool rvz)
{
    const bool largeChunk = chunk > 0 && chunk % kLargeChunkUnit == 0 && chunk <= kLargestChunk;
    // RVZ adds smaller chunks, in powers of two.
    const bool smallChunk = rvz && chunk >= kSector && chunk < kLargeChunkUnit && (chunk & (chunk - 1)) == 0;
    if (largeChunk || smallChunk) return std::nullopt;
    return "chunk size " + std::to_string(chunk) +
           (rvz ? " is neither a power of two from 32 KiB to 2 MiB nor a multiple of 2 MiB up to 64 MiB"
                : " is no multiple of 2 MiB up to 64 MiB");
}

bool compressionKnown(std::uint32_t compression, bool rvz)
{
    // The number comes straight from the file and may match no case; it then falls out of the
    // switch and is refused.
    switch (static_cast<WiaCompression>(compression)) {
        case WiaCompression::None:
        case WiaCompression::Bzip2:
        case WiaCompression::Lzma:
        case WiaCompression::Lzma2:
            return true;
        case WiaCompression::Purge:
            return !rvz;
        case WiaCompression::Zstandard:
            return rvz;
    }
    return false;
}

// One of the file's tables: count entries of entrySize bytes, stored with the disc's codec.
ParseResult<std::vector<std::uint8_t>> readTable(const ByteSource& file, const WiaGroupCodec& codec, const char* what,
                                                 std::uint64_t offset, std::uint32_t storedSize, std::uint32_t count,
                                                 std::uint32_t most, std::uint32_t entrySize)
{
    if (count > most)
        return Refusal{"the " + std::string(what) + " table has " + std::to_string(count) + " entries, more than " +
                       std::to_string(most)};
    const auto stored = fileBytes(file, offset, storedSize);
    if (!stored) return Refusal{"the " + std::string(what) + " table lies past the end of the file"};
    // With count held to most, the largest table asked for is 2^20 groups of 12 bytes, 12 MiB. A
    // count of 0 gives an empty table whatever bytes are stored.
    auto table = codec.decode(*stored, size_t(count) * entrySize);
    if (!table) return Refusal{"the " + std::string(what) + " table does not decompress"};
    return std::move(*table);
}

// Uses rvz, codec and chunkSize of the layout, which must be set before the call.
ParseResult<std::vector<WiaLayout::Group>> readGroups(const ByteSource& file, const WiaLayout& layout,
                                                      const Fields& disc)
{
    const std::uint32_t entrySize = layout.rvz ? kRvzGroupEntrySize : kWiaGroupEntrySize;
    const std::uint32_t count = disc.u32(0xC4);
    auto table = readTable(file, layout.codec, "group", disc.u64(0xC8), disc.u32(0xD0), count, kMostGroups, entrySize);
    if (!table) return table.refusal();
    const Fields fields(*table);
    // A group holds at most a chunk; packed, its runs' sizes and seeds may add some.
    const std::uint64_t largestStored = 2 * std::uint64_t(layout.chunkSize) + kSector;
    std::vector<WiaLayout::Group> groups(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        WiaLayout::Group& group = groups[i];
        const size_t at = size_t(i) * entrySize;
        // The file keeps a quarter of the offset, so that 32 bits reach 16 GiB: 0x1000 means byte
        // 0x4000.
        group.fileOffset = std::uint64_t(fields.u32(at)) * 4;
        const std::uint32_t size = fields.u32(at + 4);
        group.storedSize = layout.rvz ? size & kStoredSizeMask : size;
        // WIA has no such bit, and its groups all go through the file's codec. In RVZ 0x80001000
        // is 0x1000 compressed bytes, while 0x1000 is as many bytes stored as they are.
        group.compressed = !layout.rvz || (size & ~kStoredSizeMask) != 0;
        // Zero marks a group that is not packed, which holds for each WIA group.
        group.packedSize = layout.rvz ? fields.u32(at + 8) : 0;
        const std::string name = "group " + std::to_string(i);
        // loadGroup sizes its buffers by these two numbers, so the limit bounds its memory as
        // well. For chunks of 0x20000 it is 0x48000 bytes.
        if (group.storedSize > largestStored || group.packedSize > largestStored)
            return Refusal{name + " is larger than its chunk can be"};
        // An empty group reads nothing of the file, wherever it points.
        if (group.storedSize > 0 && group.fileOffset + group.storedSize > file.size())
            return Refusal{name + " lies past the end of the file"};
    }
    return groups;
}

std::optional<std::string> groupsProblem(const WiaLayout& layout, const WiaLayout::Area& area, const std::string& name)
{
    // Rounded up, since the last group may be partly used: 0x50000 bytes in chunks of 0x20000 need
    // 3 groups.
    const std::uint64_t needed = (area.end - area.start + layout.chunkSize - 1) / layout.chunkSize;
    // readPart computes a group's index from the disc offset without a check of its own. It relies
    // on the count being exact and on the range lying within the table.
    if (area.groups != needed)
        return name + " has " + std::to_string(area.groups) + " groups where its size needs " + std::to_string(needed);
    // Widened before adding, because the sum of two 32-bit numbers could wrap to a small one.
    if (std::uint64_t(area.firstGroup) + area.groups > layout.groups.size())
        return name + " names groups past the end of the group table";
    return std::nullopt;
}

ParseResult<std::vector<WiaLayout::Area>> readRawAreas(const ByteSource& file, const WiaLayout& layout,
                                                       const Fields& disc)
{
    const std::uint32_t count = disc.u32(0xB4);
    auto table =
        readTable(file, layout.codec, "raw data", disc.u64(0xB8), disc.u32(0xC0), count, kMostRawAreas, kRawEntrySize);
    if (!table) return table.refusal();
    const Fields fields(*table);
    std::vector<WiaLayout::Area> areas(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const size_t at = size_t(i) * kRawEntrySize;
        const std::uint64_t offset = fields.u64(at);
        const std::uint64_t size = fields.u64(at + 8);
        const std::string name = "raw data " + std::to_string(i);
        // Once this holds, offset + size below cannot wrap and ends within the disc.
        if (offset > layout.discSize || size > layout.discSize - offset)
            return Refusal{name + " reaches past the end of the disc"};
        // The first area starts at 0x80, after the header kept apart, yet its groups hold the
        // disc from 0: every area starts at the 32 KiB before it.
        WiaLayout::Area& area = areas[i];
        // An area at offset 0x80 with size 0x4FF80 runs from 0 to 0x50000 after rounding. The end
        // stays as it is, so only the start gains bytes.
        area.start = offset - offset % kSector;
        area.end = offset + size;
        area.firstGroup = fields.u32(at + 16);
        area.groups = fields.u32(at + 20);
        if (const auto problem = groupsProblem(layout, area, name)) return Refusal{*problem};
    }
    return areas;
}

ParseResult<std::vector<WiaLayout::Area>> readPartitionAreas(const ByteSource& file, const WiaLayout& layout,
                                                             const Fields& disc)
{
    const std::uint32_t count = disc.u32(0x90);
    const std::uint32_t entrySize = disc.u32(0x94);
    if (count > kMostPartitions) return Refusal{"more than " + std::to_string(kMostPartitions) + " partitions"};
    // The entry size matters only when there are entries; with none, it may be anything.
    if (count > 0 && (entrySize == 0 || entrySize > kLargestPartitionEntry))
        return Refusal{"partition entries of " + std::to_string(entrySize) + " bytes"};
    // Unlike the group and raw data tables, these entries are not compressed. The limits above
    // keep them to 256 * 0x1000 bytes, 1 MiB.
    const auto stored = fileBytes(file, disc.u64(0x98), std::uint64_t(count) * entrySize);
    if (!stored) return Refusal{"the partition entries lie past the end of the file"};
    if (!sameDigest(*stored, disc.bytes(0xA0, 20))) return Refusal{"the partition entries' SHA-1 does not match them"};
    std::vector<WiaLayout::Area> areas;
    for (std::uint32_t i = 0; i < count; ++i) {
        // An entry shorter than the format's reads as if filled with zeros.
        std::vector<std::uint8_t> entry(std::max(entrySize, kPartitionEntrySize), 0);
        // Entries are spaced by the size the file gives. One longer than 48 bytes is copied whole,
        // but its extra bytes are not read.
        std::copy_n(stored->begin() + std::ptrdiff_t(i) * entrySize, entrySize, entry.begin());
        const Fields fields(entry);
        for (size_t part = 0; part < 2; ++part) {
            const size_t at = 16 + part * 16;
            WiaLayout::Area area;
            // Start and length are counted in sectors: start 10 and count 2 give the area from
            // 0x50000 to 0x60000. Both are widened before the multiplication, which would not fit
            // 32 bits.
            area.start = std::uint64_t(fields.u32(at)) * kSector;
            area.end = area.start + std::uint64_t(fields.u32(at + 4)) * kSector;
            area.firstGroup = fields.u32(at + 8);
            area.groups = fields.u32(at + 12);
            const std::string name = "partition " + std::to_string(i);
            if (area.end > layout.discSize) return Refusal{name + " reaches past the end of the disc"};
            // Only the range is checked, not the count against the area's size, since readPart
            // refuses partition offsets before it looks up a group.
            if (std::uint64_t(area.firstGroup) + area.groups > layout.groups.size())
                return Refusal{name + " names groups past the end of the group table"};
            // An empty record holds no disc offset, so it is left out.
            if (area.end > area.start) areas.push_back(area);
        }
    }
    return areas;
}

// The file head: magic, versions, its own SHA-1, and the size and SHA-1 of the disc header.
ParseResult<std::vector<std::uint8_t>> readDiscStruct(const ByteSource& file, WiaLayout& layout)
{
    const auto head = fileBytes(file, 0, kFileHeadSize);
    if (!head) return Refusal{"shorter than a WIA file's head"};
    const Fields fields(*head);
    // The flag set here later decides entry sizes, chunk sizes and known compressions.
    if (std::memcmp(head->data(), "WIA\x01", 4) == 0) layout.rvz = false;
    else if (std::memcmp(head->data(), "RVZ\x01", 4) == 0) layout.rvz = true;
    else return Refusal{"no WIA or RVZ magic"};
    // Checked right after the magic, so that the numbers below are used only if the head matches
    // its digest.
    if (!sameDigest(fields.bytes(0, kFileHeadHashed), fields.bytes(kFileHeadHashed, 20)))
        return Refusal{"the file head's SHA-1 does not match it"};
    // Field 8 names the version a reader must have, field 4 the file's own, which serves only for
    // the message. A newer file is therefore read as long as it asks for no more than 1.00.
    const std::uint32_t compatible = fields.u32(8);
    if (compatible > kReadableVersion)
        return Refusal{"format version " + hex(fields.u32(4)) + " needs a reader of version " + hex(compatible) +
                       ", newer than " + hex(kReadableVersion)};
    const std::uint32_t discStructSize = fields.u32(0xC);
    if (discStructSize < kDiscStructSize || discStructSize > kLargestDiscStruct)
        return Refusal{"a disc header of " + std::to_string(discStructSize) + " bytes"};
    layout.discSize = fields.u64(0x24);
    const std::uint64_t fileSize = fields.u64(0x2C);
    // Only a shorter file is refused; extra bytes after the recorded size are allowed.
    if (file.size() < fileSize)
        return Refusal{"the file is cut short: " + std::to_string(file.size()) + " of its " + std::to_string(fileSize) +
                       " bytes"};
    auto disc = fileBytes(file, kFileHeadSize, discStructSize);
    if (!disc) return Refusal{"shorter than its disc header"};
    // The digest lies in the file head, itself checked above; the disc header in turn holds the
    // digest of the partition entries.
    if (!sameDigest(*disc, fields.bytes(0x10, 20))) return Refusal{"the disc header's SHA-1 does not match it"};
    return std::move(*disc);
}

}  // namespace

ParseResult<WiaLayout> readWiaLayout(const ByteSource& file)
{
    WiaLayout layout;
    const auto discStruct = readDiscStruct(file, layout);
    if (!discStruct) return discStruct.refusal();
    // Views discStruct, which lives until the return. readDiscStruct made sure of at least 0xDC
    // bytes, so the fixed offsets used from here on lie inside.
    const Fields disc(*discStruct);
    layout.discType = disc.u32(0);
    if (layout.discType != 1 && layout.discType != 2)
        return Refusal{"disc type " + std::to_string(layout.discType) + " is neither GameCube nor Wii"};
    const std::uint32_t compression = disc.u32(4);
    if (!compressionKnown(compression, layout.rvz))
        return Refusal{"compression " + std::to_string(compression) + " is not one of " +
                       (layout.rvz ? "RVZ's" : "WIA's")};
    layout.chunkSize = disc.u32(0xC);
    if (const auto problem = chunkSizeProblem(layout.chunkSize, layout.rvz)) return Refusal{*problem};
    std::copy_n(disc.bytes(0x10, WiaLayout::kDiscHeadSize).begin(), WiaLayout::kDiscHeadSize, layout.discHead.begin());
    const std::uint8_t propertiesSize = (*discStruct)[0xD4];
    // A larger count could make the span from 0xD5 run past the end of the smallest header.
    if (propertiesSize > WiaGroupCodec::kPropertiesSize) return Refusal{"more than 7 bytes of compressor data"};
    std::string why;
    auto codec = WiaGroupCodec::make(static_cast<WiaCompression>(compression), disc.bytes(0xD5, propertiesSize), why);
    if (!codec) return Refusal{why};
    // Must be set before the tables are read, because two of them are decoded with it.
    layout.codec = *codec;

    // The groups come first: both area readers compare their group ranges with layout.groups and
    // would refuse areas that name groups if it were still empty.
    auto groups = readGroups(file, layout, disc);
    if (!groups) return groups.refusal();
    layout.groups = std::move(*groups);
    auto rawAreas = readRawAreas(file, layout, disc);
    if (!rawAreas) return rawAreas.refusal();
    layout.rawAreas = std::move(*rawAreas);
    auto partitionAreas = readPartitionAreas(file, layout, disc);
    if (!partitionAreas) return partitionAreas.refusal();
    layout.partitionAreas = std::move(*partitionAreas);
    return layout;
}

}  // namespace bq
