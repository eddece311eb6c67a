/*
 * Opens a CHD together with its chain of parents and serves reads at logical offsets from it.
 * Opening checks the header and codecs first, then opens the parent, which does the same in turn,
 * and last reads the hunk map and metadata. A read is cut at hunk borders; each piece comes from a
 * small cache or is loaded as the hunk's map entry says: from the file, through a codec, from the
 * parent or as zeros. Parent data goes through the parent's own read, so each level keeps its own
 * cache.
 */
#include "disc/chd_file.h"

#include "disc/chd_bit_reader.h"
#include "disc/chd_codecs.h"
#include "disc/chd_folder.h"
#include "platform/wildcard.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace bq {

bool hasChdExtension(const std::string& path)
{
    return equalsIgnoringCase(std::filesystem::path(path).extension().string(), kChdExtension);
}
namespace {

constexpr size_t kCachedHunks = 4;
// Real chains are one or two deep; a longer one is no image anyone made.
constexpr size_t kMaxParentDepth = 8;

// The files of one chain, the CHD first and each parent after it: a parent is never a file
// already in it, so the chain cannot go round.
struct ParentChain {
    ChdFolder folder;
    std::vector<std::string> names;
};

std::unique_ptr<ChdFile> openParent(ParentChain& chain, const ChdSha1& sha1, std::string& failure)
{
    // The names include the CHD itself, so nine of them mean eight parents are already open and a
    // ninth is refused.
    if (chain.names.size() > kMaxParentDepth) {
        failure = "its parent CHD chain is more than " + std::to_string(kMaxParentDepth) + " deep";
        return nullptr;
    }
    const std::vector<std::string>& carriers = chain.folder.filesWith(sha1);
    if (carriers.empty()) {
        failure = "the parent CHD it refers to is missing";
        return nullptr;
    }
    const auto next = std::find_if(carriers.begin(), carriers.end(), [&](const std::string& name) {
        return std::find(chain.names.begin(), chain.names.end(), name) == chain.names.end();
    });
    if (next == carriers.end()) {
        failure = "its parent CHD chain comes back to a CHD already in it";
        return nullptr;
    }
    auto source = FileByteSource::open(chain.folder.path() / *next);
    if (!source) {
        failure = "the parent CHD it refers to cannot be opened";
        return nullptr;
    }
    // The name must join the chain before the open below, because that open calls back here for
    // the next parent and the search above has to see this one.
    chain.names.push_back(*next);
    return ChdFile::open(
        std::move(source), [&](const ChdSha1& above, std::string& why) { return openParent(chain, above, why); },
        failure);
}

}  // namespace

std::unique_ptr<ChdFile> ChdFile::open(const std::filesystem::path& path, std::string& failure)
{
    auto source = FileByteSource::open(path);
    if (!source) {
        failure = "cannot open the file";
        return nullptr;
    }
    ParentChain chain{ChdFolder(path.has_parent_path() ? path.parent_path() : std::filesystem::path(".")),
                      {path.filename().string()}};
    // The callback refers to the local chain, which is enough because open calls the finder only
    // while it runs and does not keep it.
    return ChdFile::open(
        std::move(source), [&](const ChdSha1& sha1, std::string& why) { return openParent(chain, sha1, why); },
        failure);
}

std::unique_ptr<ChdFile> ChdFile::open(std::unique_ptr<ByteSource> file, const ChdParentFinder& findParent,
                                       std::string& failure)
{
    auto header = readChdHeader(*file, failure);
    if (!header) return nullptr;
    for (const std::uint32_t codec : header->codecs) {
        // Zero marks an empty codec slot and is accepted here; loadHunk refuses a hunk that points
        // to one.
        if (codec != 0 && !isKnownChdCodec(codec)) {
            failure = "CHD uses a codec this program cannot read";
            return nullptr;
        }
    }
    std::unique_ptr<ChdFile> chd(new ChdFile());
    if (header->hasParent()) {
        std::string why;
        chd->parent_ = findParent ? findParent(header->parentSha1, why) : nullptr;
        if (!chd->parent_) {
            failure = why.empty() ? "the parent CHD it refers to is missing" : std::move(why);
            return nullptr;
        }
    }
    auto map = readHunkMap(*file, *header, failure);
    if (!map) return nullptr;
    auto metadata = readChdMetadata(*file, header->metadataOffset, failure);
    if (!metadata) return nullptr;
    chd->file_ = std::move(file);
    chd->header_ = *header;
    chd->map_ = std::move(*map);
    chd->metadata_ = std::move(*metadata);
    return chd;
}

bool ChdFile::read(std::uint64_t offset, std::span<std::uint8_t> out) const
{
    // Comparing with the remaining size, not with offset + out.size(), keeps a huge offset from
    // wrapping round and passing.
    if (offset > size() || out.size() > size() - offset) return false;
    size_t done = 0;
    while (done < out.size()) {
        const std::uint64_t at = offset + done;
        const std::vector<std::uint8_t>* bytes = hunk(at / header_.hunkBytes);
        if (!bytes) return false;
        const size_t within = static_cast<size_t>(at % header_.hunkBytes);
        // With 4096-byte hunks, 10000 bytes from offset 5000 start 904 bytes into hunk 1 and are
        // copied as 3192, 4096 and 2712 bytes.
        const size_t count = std::min(out.size() - done, bytes->size() - within);
        std::memcpy(out.data() + done, bytes->data() + within, count);
        done += count;
    }
    return true;
}

// The returned pointer holds only until the next call, which may reorder the cache or drop an
// entry. This happens although the method is const, so concurrent reads of one object need a lock
// around them.
const std::vector<std::uint8_t>* ChdFile::hunk(std::uint64_t number) const
{
    const auto cached =
        std::find_if(cache_.begin(), cache_.end(), [number](const CachedHunk& c) { return c.number == number; });
    if (cached != cache_.end()) {
        // Moves the hit to the back and keeps the order of the rest, so the front is always the
        // least recently used hunk, the one dropped when the cache is full.
        std::rotate(cached, cached + 1, cache_.end());
        return &cache_.back().bytes;
    }
    std::vector<std::uint8_t> bytes(header_.hunkBytes);
    // Loading goes into a local buffer, so a hunk that fails neither enters the cache nor pushes
    // out a good one.
    if (!loadHunk(number, bytes)) return nullptr;
    if (cache_.size() == kCachedHunks) cache_.erase(cache_.begin());
    cache_.push_back({number, std::move(bytes)});
    return &cache_.back().bytes;
}

bool ChdFile::readParent(std::uint64_t offset, std::span<std::uint8_t> out) const
{
    // The parent's last hunk may end before a whole hunk: what lies past its end reads as zeros.
    if (offset > parent_->size()) return false;
    const size_t count = static_cast<size_t>(std::min<std::uint64_t>(out.size(), parent_->size() - offset));
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(count), out.end(), std::uint8_t{0});
    return parent_->read(offset, out.first(count));
}

bool ChdFile::loadHunk(std::uint64_t number, std::span<std::uint8_t> out) const
{
    if (number >= map_.size()) return false;
    // A self reference names an earlier hunk, so following the chain always ends.
    const HunkEntry* entry = &map_[static_cast<size_t>(number)];
    while (entry->storage == HunkStorage::Self) entry = &map_[static_cast<size_t>(entry->offset)];
    // Counted before the bytes are fetched, so failed loads count too, while cache hits do not.
    ++hunksLoaded_;
    switch (entry->storage) {
        case HunkStorage::Zero:
            // With a parent, such a hunk takes the parent's bytes at the same logical offset; only
            // without one is it zeros.
            if (parent_) return readParent(number * header_.hunkBytes, out);
            std::fill(out.begin(), out.end(), std::uint8_t{0});
            return true;
        case HunkStorage::Parent:
            // The entry's offset counts units, not bytes. Checking it against the parent's size in
            // units first keeps the multiplication below from overflowing.
            return parent_ && entry->offset <= parent_->size() / header_.unitBytes &&
                   readParent(entry->offset * header_.unitBytes, out);
        case HunkStorage::Stored:
            if (!file_->readExactly(entry->offset, out)) return false;
            break;
        default: {
            // Any other storage value is itself the index of the hunk's codec in the header's
            // list.
            const std::uint32_t codec = header_.codecs[static_cast<size_t>(entry->storage)];
            std::vector<std::uint8_t> compressed(entry->length);
            if (codec == 0 || !file_->readExactly(entry->offset, compressed) ||
                !decompressChdHunk(codec, compressed, out))
                return false;
            break;
        }
    }
    // What decompressed is trusted only when it matches the map's CRC.
    return !entry->checked || chdCrc16(out) == entry->crc;
}

}  // namespace bq
