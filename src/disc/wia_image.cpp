/*
 * Answers reads of disc bytes out of the compressed file. open reads and checks the layout first,
 * so an image exists only with a layout that was accepted. readAt cuts a request at group borders,
 * readPart finds the area and group for one offset, and loadGroup decodes that group into the
 * cache from which the bytes are copied. A failure travels up as a short count, with its reason
 * left in readFailure_.
 */
#include "disc/wia_image.h"

#include <algorithm>
#include <cstring>

namespace bq {

ParseResult<std::unique_ptr<WiaImage>> WiaImage::open(const ByteSource& file)
{
    auto layout = readWiaLayout(file);
    if (!layout) return layout.refusal();
    return std::unique_ptr<WiaImage>(new WiaImage(file, std::move(*layout)));
}

size_t WiaImage::readAt(std::uint64_t offset, std::span<std::uint8_t> out) const
{
    // The reason belongs to one read, so an older one must not outlive it. A read at or past the
    // end gives 0 bytes and no reason.
    readFailure_.clear();
    if (offset >= size()) return 0;
    const size_t wanted = static_cast<size_t>(std::min<std::uint64_t>(out.size(), size() - offset));
    size_t done = 0;
    while (done < wanted) {
        const size_t part = readPart(offset + done, out.subspan(done, wanted - done));
        // The request is not empty here, so zero means failure; the bytes copied before it still
        // count.
        if (part == 0) return done;
        done += part;
    }
    return done;
}

size_t WiaImage::readPart(std::uint64_t offset, std::span<std::uint8_t> out) const
{
    // The first bytes of the disc are kept in the file's header, whatever the groups hold there.
    if (offset < WiaLayout::kDiscHeadSize) {
        const size_t count = std::min<size_t>(out.size(), WiaLayout::kDiscHeadSize - offset);
        std::memcpy(out.data(), layout_.discHead.data() + offset, count);
        return count;
    }
    const auto within = [offset](const WiaLayout::Area& area) { return offset >= area.start && offset < area.end; };
    // Area starts are rounded down and may reach into the area before; the first match in table
    // order wins.
    const auto area = std::find_if(layout_.rawAreas.begin(), layout_.rawAreas.end(), within);
    if (area == layout_.rawAreas.end()) {
        if (std::any_of(layout_.partitionAreas.begin(), layout_.partitionAreas.end(), within))
            fail("Wii partition data is not read");
        else fail("no part of the file holds disc offset " + std::to_string(offset));
        return 0;
    }
    const std::uint64_t chunk = layout_.chunkSize;
    // With 0x20000 chunks and an area from 0, offset 0x50010 falls in group 2, which starts at
    // 0x40000, and from becomes 0x10010.
    const std::uint64_t groupInArea = (offset - area->start) / chunk;
    const std::uint64_t groupStart = area->start + groupInArea * chunk;
    // The last group of an area may be shorter than a chunk.
    const size_t length = static_cast<size_t>(std::min(chunk, area->end - groupStart));
    if (!loadGroup(area->firstGroup + static_cast<std::uint32_t>(groupInArea), groupStart, length)) return 0;
    const size_t from = static_cast<size_t>(offset - groupStart);
    const size_t count = std::min(out.size(), length - from);
    std::memcpy(out.data(), cachedBytes_.data() + from, count);
    return count;
}

bool WiaImage::loadGroup(std::uint32_t index, std::uint64_t discStart, size_t length) const
{
    // A hostile file may name one group from two places of the disc: it is kept for one place.
    if (index == cachedGroup_ && discStart == cachedStart_ && length == cachedBytes_.size()) return true;
    // Forgotten before the work starts, so that a failure on the way leaves nothing a later read
    // would take for this group.
    cachedGroup_ = kNoGroup;
    // The index is in range because readRawAreas checked each area's groups against the table.
    const WiaLayout::Group& group = layout_.groups[index];
    const std::string name = "group " + std::to_string(index);
    // A group without stored bytes is all zeros, and the file is not read for it.
    if (group.storedSize == 0) {
        cachedBytes_.assign(length, 0);
        cachedGroup_ = index;
        cachedStart_ = discStart;
        return true;
    }
    std::vector<std::uint8_t> stored(group.storedSize);
    if (!file_.readExactly(group.fileOffset, stored)) return fail(name + " cannot be read from the file");
    const bool packed = group.packedSize != 0;
    // A packed group decompresses to its packed size first; only rvzUnpack brings it to length.
    const size_t decodedSize = packed ? group.packedSize : length;
    // A group flagged as not compressed goes through the default codec, which just checks its size
    // and copies it.
    auto decoded =
        group.compressed ? layout_.codec.decode(stored, decodedSize) : WiaGroupCodec().decode(stored, decodedSize);
    if (!decoded) return fail(name + " does not decompress to its size");
    if (packed) {
        decoded = rvzUnpack(*decoded, discStart, length);
        if (!decoded) return fail(name + "'s packed runs do not make its size");
    }
    cachedBytes_ = std::move(*decoded);
    cachedGroup_ = index;
    cachedStart_ = discStart;
    return true;
}

bool WiaImage::fail(std::string why) const
{
    readFailure_ = std::move(why);
    return false;
}

}  // namespace bq
