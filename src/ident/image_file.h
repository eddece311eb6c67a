#pragma once

// The one file a reader identifies, opened once however it is read: as plain bytes, as a disc
// image, or as the ISO9660 file system of that disc image. Every read of one identification goes
// through it, and it closes what it opened when it goes, before the job renames the file.

#include "disc/byte_source.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace bq {

class DiscImage;
class FolderIndex;
class IsoFileSystem;

class ImageFile {
public:
    // A file larger than largestSummed is never summed whole (crcFrom).
    ImageFile(std::string path, FolderIndex& folders,
              std::uint64_t largestSummed = std::numeric_limits<std::uint64_t>::max());
    ~ImageFile();
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    const std::string& path() const { return path_; }

    // The file's bytes: the disc image's own handle when the disc image reads this very file as
    // a track, else the file opened through the job's folder listing (a regular file only). Null
    // when it cannot be opened.
    const ByteSource* bytes();

    // The file as a disc image, opened on first use.
    DiscImage& disc();

    // The ISO9660 file system of disc(), built on first use over that same image.
    IsoFileSystem& fileSystem();

    // The checksum text of the file's bytes from the offset on, through bytes(); "FFFFFFFF" when
    // they cannot be read, or unread when the file is larger than it may be. The whole file is
    // summed once however often it is asked for.
    std::string crcFrom(std::uint64_t offset);
    // The size of the file a checksum was refused for as too large; none when none was.
    std::optional<std::uint64_t> refusedSize() const { return refusedSize_; }

private:
    // The source of the disc image's track that is this very file; none when no track is.
    const ByteSource* discSourceOfWholeFile();

    std::string path_;
    FolderIndex& folders_;
    std::uint64_t largestSummed_;
    std::optional<std::uint64_t> refusedSize_;
    std::unique_ptr<ByteSource> ownBytes_;
    bool ownBytesTried_ = false;
    std::unique_ptr<DiscImage> disc_;  // until the file system takes it over
    std::unique_ptr<IsoFileSystem> fileSystem_;
    std::optional<std::string> wholeCrc_;
};

// The checksum text of the source's bytes from the offset on, streamed; "FFFFFFFF" when they
// cannot be read whole. The source is read from several threads at once when it is large.
std::string sourceCrcText(const ByteSource& source, std::uint64_t offset = 0);

}  // namespace bq
