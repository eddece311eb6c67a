/*
 * Decodes a CHD's hunk map into one HunkEntry per hunk, on one of two paths chosen by whether the
 * header names a first codec. The stored map is a flat array of block numbers. The compressed map
 * is one bit stream read strictly in order: a Huffman tree, the type codes of all hunks, then the
 * lengths, offsets and CRCs those types call for. Shorthand types are resolved into Self or Parent
 * on the way, and a CRC over the resolved entries must match the one in the map's own header.
 */
#include "disc/chd_hunk_map.h"

#include "disc/byte_cursor.h"
#include "disc/chd_bit_reader.h"
#include "disc/chd_huffman.h"

#include <array>

namespace bq {
namespace {

// The codes of the map's type stream; 7 and 8 repeat the last type, 9 on are shorthands.
enum MapCode : std::uint32_t {
    kCodeStored = 4,
    kCodeSelf = 5,
    kCodeParent = 6,
    kRunSmall = 7,
    kRunLarge = 8,
    kSelfSame = 9,
    kSelfNext = 10,
    kParentSelf = 11,
    kParentSame = 12,
    kParentNext = 13,
};

constexpr std::uint32_t kMapHeaderBytes = 16;
// Hunks above this count are refused: their map alone would take hundreds of megabytes.
constexpr std::uint64_t kMaxHunks = std::uint64_t{1} << 24;
// One type code (at least a bit) covers at most this many hunks through a long run.
constexpr std::uint64_t kMaxHunksPerBit = 1 + 2 + 16 + 15 * 16 + 15;

std::optional<std::vector<HunkEntry>> readStoredMap(const ByteSource& file, const ChdHeader& header,
                                                    std::string& failure)
{
    // Four bytes a hunk: its file offset in hunks, 0 for a hunk not written.
    const std::uint64_t hunks = header.hunkCount();
    // With the count tested first, the map's size is at most 2^24 * 4 bytes, 64 MiB.
    if (hunks > kMaxHunks || header.mapOffset + hunks * 4 > file.size()) {
        failure = "CHD map outside the file";
        return std::nullopt;
    }
    std::vector<std::uint8_t> raw(static_cast<size_t>(hunks * 4));
    if (!file.readExactly(header.mapOffset, raw)) {
        failure = "CHD map unreadable";
        return std::nullopt;
    }
    std::vector<HunkEntry> map(static_cast<size_t>(hunks));
    for (size_t i = 0; i < map.size(); ++i) {
        const std::uint64_t block = std::uint64_t{raw[i * 4]} << 24 | std::uint64_t{raw[i * 4 + 1]} << 16 |
                                    std::uint64_t{raw[i * 4 + 2]} << 8 | raw[i * 4 + 3];
        if (block == 0) continue;
        map[i].storage = HunkStorage::Stored;
        // Blocks count in hunks from the start of the file: block 3 with 4096-byte hunks lies at
        // 12288.
        map[i].offset = block * header.hunkBytes;
        map[i].length = header.hunkBytes;
    }
    return map;
}

struct MapFields {
    std::uint32_t compressedBytes;
    std::uint64_t firstOffset;
    std::uint16_t crc;
    int lengthBits;
    int selfBits;
    int parentBits;
};

std::optional<MapFields> readMapFields(const ByteSource& file, std::uint64_t offset)
{
    std::array<std::uint8_t, kMapHeaderBytes> raw{};
    if (!file.readExactly(offset, raw)) return std::nullopt;
    MapFields fields{};
    fields.compressedBytes =
        std::uint32_t{raw[0]} << 24 | std::uint32_t{raw[1]} << 16 | std::uint32_t{raw[2]} << 8 | raw[3];
    for (int i = 4; i < 10; ++i) fields.firstOffset = fields.firstOffset << 8 | raw[static_cast<size_t>(i)];
    fields.crc = static_cast<std::uint16_t>(raw[10] << 8 | raw[11]);
    fields.lengthBits = raw[12];
    fields.selfBits = raw[13];
    fields.parentBits = raw[14];
    // A length gets only 24 bits in the form addEntryToCrc() builds, so a wider field is refused.
    if (fields.lengthBits > 24 || fields.selfBits > 32 || fields.parentBits > 32) return std::nullopt;
    return fields;
}

// The type stream: a Huffman-coded code per hunk, with runs of the last code.
bool readTypes(ChdBitReader& bits, std::vector<std::uint8_t>& types)
{
    ChdHuffman code(16, 8);
    if (!code.importRunLengthTree(bits)) return false;
    std::uint32_t last = 0;
    std::uint32_t repeat = 0;
    for (std::uint8_t& type : types) {
        if (repeat > 0) {
            type = static_cast<std::uint8_t>(last);
            --repeat;
            continue;
        }
        const auto value = code.decode(bits);
        if (!value || bits.overrun()) return false;
        if (*value == kRunSmall || *value == kRunLarge) {
            const auto high = code.decode(bits);
            if (!high) return false;
            if (*value == kRunSmall) {
                // The hunk that carries the run code takes the last type too, so a run covers one
                // hunk more than repeat: high 0 covers 3.
                repeat = 2 + *high;
            } else {
                const auto low = code.decode(bits);
                if (!low) return false;
                // With high 1 and low 2, repeat is 2 + 16 + 16 + 2 = 36, so the run covers 37
                // hunks.
                repeat = 2 + 16 + (*high << 4) + *low;
            }
            type = static_cast<std::uint8_t>(last);
        } else {
            type = static_cast<std::uint8_t>(last = *value);
        }
    }
    return !bits.overrun();
}

void putBigEndian(std::uint8_t* out, std::uint64_t value, int bytes)
{
    // Fills from the last byte back; bits of the value above the field's width are dropped.
    for (int i = bytes - 1; i >= 0; --i, value >>= 8) out[i] = static_cast<std::uint8_t>(value);
}

// The CRC covers each entry in its 12-byte form: type, 24-bit length, 48-bit offset, CRC.
std::uint16_t addEntryToCrc(std::uint16_t crc, std::uint8_t type, const HunkEntry& entry)
{
    std::array<std::uint8_t, 12> raw{};
    raw[0] = type;
    putBigEndian(&raw[1], entry.length, 3);
    putBigEndian(&raw[4], entry.offset, 6);
    putBigEndian(&raw[10], entry.crc, 2);
    return chdCrc16(raw, crc);
}

std::optional<std::vector<HunkEntry>> readCompressedMap(const ByteSource& file, const ChdHeader& header,
                                                        std::string& failure)
{
    // Set ahead as the reason for the early returns; a CRC mismatch replaces it and success clears
    // it.
    failure = "CHD map malformed";
    const auto fields = readMapFields(file, header.mapOffset);
    if (!fields || header.mapOffset + kMapHeaderBytes + fields->compressedBytes > file.size()) return std::nullopt;
    const std::uint64_t hunks = header.hunkCount();
    // Bounds the allocations below by what the compressed bytes could describe: with none at all,
    // at most 64 * 274 = 17536 hunks pass.
    if (hunks > kMaxHunks || hunks > (std::uint64_t{fields->compressedBytes} * 8 + 64) * kMaxHunksPerBit)
        return std::nullopt;
    std::vector<std::uint8_t> compressed(fields->compressedBytes);
    if (!file.readExactly(header.mapOffset + kMapHeaderBytes, compressed)) return std::nullopt;

    ChdBitReader bits(compressed);
    std::vector<std::uint8_t> types(static_cast<size_t>(hunks));
    if (!readTypes(bits, types)) return std::nullopt;

    std::vector<HunkEntry> map(static_cast<size_t>(hunks));
    // Hunks with data in this file lie one after another in hunk order, so only their lengths are
    // coded. Starting at 1000, lengths 300 and 200 give offsets 1000 and 1300, and the next hunk
    // lies at 1500.
    std::uint64_t nextOffset = fields->firstOffset;
    std::uint64_t lastSelf = 0;
    std::uint64_t lastParent = 0;
    // Parent offsets count units, so moving on by one hunk adds this many, such as 19584 / 2448 =
    // 8.
    const std::uint64_t unitsPerHunk = header.hunkBytes / header.unitBytes;
    std::uint16_t crc = 0xffff;
    for (size_t hunk = 0; hunk < map.size(); ++hunk) {
        HunkEntry& entry = map[hunk];
        std::uint8_t type = types[hunk];
        switch (type) {
            case 0:
            case 1:
            case 2:
            case 3:
            case kCodeStored:
                // The cast relies on codes 0 to 4 having the same values as Codec0 to Stored in
                // HunkStorage.
                entry.storage = static_cast<HunkStorage>(type);
                entry.length = type == kCodeStored ? header.hunkBytes : bits.read(fields->lengthBits);
                entry.offset = nextOffset;
                nextOffset += entry.length;
                entry.crc = static_cast<std::uint16_t>(bits.read(16));
                entry.checked = true;
                if (entry.offset + entry.length > file.size()) return std::nullopt;
                break;
            case kCodeSelf:
                entry.offset = lastSelf = bits.read(fields->selfBits);
                break;
            case kCodeParent:
                entry.offset = lastParent = bits.read(fields->parentBits);
                break;
            case kSelfNext:
                // After a reference to hunk 5 this gives 6, where kSelfSame would give 5 again.
                // The step is kept, so a row of kSelfNext follows a row of earlier hunks.
                ++lastSelf;
                [[fallthrough]];
            case kSelfSame:
                type = kCodeSelf;
                entry.offset = lastSelf;
                break;
            case kParentSelf:
                type = kCodeParent;
                // Refers to the place in the parent that this hunk has here: hunk 10 at 8 units a
                // hunk gives unit 80. A kParentNext after it goes on to 88.
                entry.offset = lastParent = hunk * unitsPerHunk;
                break;
            case kParentNext:
                lastParent += unitsPerHunk;
                [[fallthrough]];
            case kParentSame:
                type = kCodeParent;
                entry.offset = lastParent;
                break;
            // Codes 14 and 15 end here; readTypes() has already replaced 7 and 8 by the type they
            // repeat.
            default:
                return std::nullopt;
        }
        if (type == kCodeSelf) {
            // Only an earlier hunk may be referred to, so that references never go round.
            if (entry.offset >= hunk) return std::nullopt;
            entry.storage = HunkStorage::Self;
        } else if (type == kCodeParent) {
            if (!header.hasParent()) return std::nullopt;
            entry.storage = HunkStorage::Parent;
        }
        // The CRC takes the resolved type in place of a shorthand, so this must come after the
        // switch. For Self and Parent entries the length and CRC are still 0.
        crc = addEntryToCrc(crc, type, entry);
    }
    // The field reads in the loop are not checked one by one; a stream that ended early is refused
    // here, before the map is handed out.
    if (bits.overrun()) return std::nullopt;
    if (crc != fields->crc) {
        failure = "CHD map fails its CRC";
        return std::nullopt;
    }
    failure.clear();
    return map;
}

}  // namespace

std::optional<std::vector<HunkEntry>> readHunkMap(const ByteSource& file, const ChdHeader& header, std::string& failure)
{
    return header.compressed() ? readCompressedMap(file, header, failure) : readStoredMap(file, header, failure);
}

}  // namespace bq
