#pragma once

// Files inside the ISO9660 file system of a disc image, found by path through an index built
// once from the primary volume descriptor, the type-L path table and every directory.

#include "disc/disc_image.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace bq {

struct IsoDirectoryEntry {
    std::string path;  // lower case, no leading backslash; "" for the root, else ends in "\"
    std::int32_t pathRecordLength = 0;
    std::uint64_t size = 0;    // byte length of the extent, 0 until a parent lists it
    std::uint64_t extent = 0;  // first sector, as recorded
    std::uint16_t parent = 0;
};

struct IsoFileEntry {
    std::string path;          // lower case: directory path + name without its version
    std::uint64_t extent = 0;  // as recorded
    std::uint64_t dataLength = 0;
    std::uint8_t flags = 0;    // as recorded
    bool multiExtent = false;  // flags bit 7: the first part of a file recorded in several extents
};

// Owns its DiscImage and the buffers of the files it loaded; not shared between threads.
// Every number read from the image is checked against what the image can hold: a malformed
// image ends as a closed file system or a missing file, after work bounded by its size.
class IsoFileSystem {
public:
    explicit IsoFileSystem(const std::string& imagePath);
    // Over an image opened elsewhere (an image in memory, for tests and fuzzing).
    explicit IsoFileSystem(std::unique_ptr<DiscImage> image);

    bool isOpen() const { return opened_; }
    // The image the file system is read from, for other reads of the same image; null only when
    // built over none.
    DiscImage* image() { return image_.get(); }

    // The load index of the file at path (any case, backslash between directories, no leading
    // backslash, no version), or -1 when the index holds no such file or its data cannot be held.
    std::int32_t loadFile(std::string_view path);
    // The whole sectors read for a load, and the file's byte length; empty and 0 for an index
    // that was never returned.
    std::span<const std::uint8_t> loadedData(std::int32_t index) const;
    std::uint64_t loadedLength(std::int32_t index) const;
    std::int32_t loadedCount() const { return static_cast<std::int32_t>(loaded_.size()); }

    // The CRC-32 of the file's bytes as 8 upper-case hex digits; "FFFFFFFF" when not loadable.
    std::string fileCrc(std::string_view path);

    const std::vector<IsoDirectoryEntry>& directories() const { return directories_; }
    const std::vector<IsoFileEntry>& files() const { return files_; }

private:
    struct LoadedFile {
        std::vector<std::uint8_t> data;
        std::uint64_t length = 0;
    };

    bool buildIndex();
    bool readPathTable(std::uint64_t sector, std::uint64_t size, std::uint64_t rootLength);
    bool addPathTableRecord(std::span<const std::uint8_t> record, size_t recordLength, std::uint64_t rootLength);
    using DirectoryByPath = std::unordered_map<std::string_view, size_t>;
    bool walkDirectories();
    bool walkDirectory(size_t directory, std::span<const std::uint8_t> bytes, std::uint64_t size,
                       const DirectoryByPath& byPath);
    bool addDirectoryRecord(size_t directory, std::span<const std::uint8_t> record, const DirectoryByPath& byPath,
                            bool& endsDirectory);
    bool readRun(std::uint64_t extent, std::uint64_t sectors, std::vector<std::uint8_t>& out);
    bool chargeText(size_t bytes);
    std::uint64_t trackSector(std::uint64_t recorded) const;

    std::unique_ptr<DiscImage> image_;
    bool opened_ = false;
    std::int32_t track_ = 0;          // the track the file system is read from
    std::uint64_t origin_ = 0;        // the sector number the file system records for its track's first
    std::uint64_t imageSectors_ = 0;  // sectors of that track that hold at least one byte
    std::uint64_t textBudget_ = 0;    // bytes of path text the index may still take
    std::vector<IsoDirectoryEntry> directories_;
    std::vector<IsoFileEntry> files_;
    std::vector<LoadedFile> loaded_;
};

}  // namespace bq
