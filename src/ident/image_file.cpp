#include "ident/image_file.h"

#include "disc/disc_formats.h"
#include "disc/disc_image.h"
#include "disc/iso_file_system.h"
#include "platform/crc32.h"
#include "platform/folder_index.h"
#include "platform/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace bq {
namespace {

// A file opened through the job's folder listing, which keeps its access time and takes only a
// regular file.
class ListedFileSource : public ByteSource {
public:
    static std::unique_ptr<ListedFileSource> open(const std::string& path, FolderIndex& folders)
    {
        std::uint64_t size = 0;
        UniqueFd fd = folders.openFile(path, O_RDONLY, &size);
        if (!fd) return nullptr;
        return std::unique_ptr<ListedFileSource>(new ListedFileSource(std::move(fd), size));
    }

    std::uint64_t size() const override { return size_; }
    size_t readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override
    {
        // A whole-file checksum reads from the start in large blocks; a header read is no reason
        // for the hint.
        if (offset == 0 && out.size() >= kStreamBlock && !advised_) {
            ::posix_fadvise(fd_.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
            advised_ = true;
        }
        size_t done = 0;
        while (done < out.size() && offset + done < size_) {
            const ssize_t got =
                ::pread(fd_.get(), out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        return done;
    }

private:
    ListedFileSource(UniqueFd fd, std::uint64_t size) : fd_(std::move(fd)), size_(size) {}

    static constexpr size_t kStreamBlock = 64 * 1024;

    UniqueFd fd_;
    std::uint64_t size_;
    mutable bool advised_ = false;
};

}  // namespace

std::string sourceCrcText(const ByteSource& source, std::uint64_t offset)
{
    const std::uint64_t size = source.size();
    const PositionedRead read = [&source, size](std::uint64_t at,
                                                std::span<std::uint8_t> out) -> std::optional<size_t> {
        const size_t got = source.readAt(at, out);
        // Short of the end a short read is a failed one.
        if (got < out.size() && at + got < size) return std::nullopt;
        return got;
    };
    return streamedCrcText(read, offset, size);
}

ImageFile::ImageFile(std::string path, FolderIndex& folders, std::uint64_t largestSummed)
    : path_(std::move(path)), folders_(folders), largestSummed_(largestSummed)
{
}

ImageFile::~ImageFile() = default;

const ByteSource* ImageFile::bytes()
{
    if (const ByteSource* shared = discSourceOfWholeFile()) return shared;
    if (!ownBytesTried_) {
        ownBytesTried_ = true;
        ownBytes_ = ListedFileSource::open(path_, folders_);
    }
    return ownBytes_.get();
}

DiscImage& ImageFile::disc()
{
    if (fileSystem_) return *fileSystem_->image();
    if (!disc_) disc_ = std::make_unique<DiscImage>(path_);
    return *disc_;
}

IsoFileSystem& ImageFile::fileSystem()
{
    if (!fileSystem_) {
        if (!disc_) disc_ = std::make_unique<DiscImage>(path_);
        fileSystem_ = std::make_unique<IsoFileSystem>(std::move(disc_));
    }
    return *fileSystem_;
}

std::string ImageFile::crcFrom(std::uint64_t offset)
{
    if (offset == 0 && wholeCrc_) return *wholeCrc_;
    const ByteSource* source = bytes();
    if (source && source->size() > largestSummed_) {
        refusedSize_ = source->size();
        return std::string(kMissingCrc);
    }
    std::string text = source ? sourceCrcText(*source, offset) : std::string(kMissingCrc);
    if (offset == 0) wholeCrc_ = text;
    return text;
}

// A plain image, a DiscJuggler or a Nero image is read from the image file itself: its handle
// serves every other read of the file.
const ByteSource* ImageFile::discSourceOfWholeFile()
{
    DiscImage* image = fileSystem_ ? fileSystem_->image() : disc_.get();
    // A CHD's, CSO's or ZSO's tracks are its decompressed sectors, never the file's own bytes.
    if (!image || !image->isOpen() || decodesItsSectors(image->format())) return nullptr;
    for (std::int32_t track = 0; track < image->trackCount(); ++track) {
        if (image->reader().dataFile(track) == path_) return image->trackSource(track);
    }
    return nullptr;
}

}  // namespace bq
