/*
 * Reads files out of a disc image in-process, through an IsoFileSystem that lives from mount to
 * unmount. Mounting first swaps a descriptor path for its sector file; openFile then loads a file
 * into that IsoFileSystem and returns a view of its bytes, not a copy. Callers must therefore drop
 * their sources before the next mount or unmount.
 */
#include "ident/built_in_drive.h"

#include "disc/data_file_lookup.h"
#include "disc/disc_image.h"
#include "disc/iso_file_system.h"
#include "platform/wildcard.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>

namespace bq {
namespace {

struct DescriptorPair {
    std::string_view descriptor;  // lower case, with the dot
    std::string_view data;
};

constexpr std::array<DescriptorPair, 3> kDescriptorPairs{{
    {".mds", ".mdf"},
    {".b5t", ".b5i"},
    {".bwt", ".bwi"},
}};

// A loaded file's bytes, borrowed from the file system that loaded them: the drive hands it out
// only while it stays mounted.
class LoadedFileSource : public ByteSource {
public:
    explicit LoadedFileSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    size_t readAt(std::uint64_t offset, std::span<std::uint8_t> out) const override
    {
        // Checked first so the subtraction below cannot wrap; at offset 8 of 10 bytes, a 4-byte
        // request gets 2.
        if (offset >= bytes_.size()) return 0;
        const size_t count = std::min<size_t>(out.size(), bytes_.size() - static_cast<size_t>(offset));
        std::memcpy(out.data(), bytes_.data() + offset, count);
        return count;
    }

private:
    std::span<const std::uint8_t> bytes_;
};

}  // namespace

std::string sectorFileOf(const std::string& imagePath)
{
    const std::filesystem::path path(imagePath);
    // Folded because the table holds lower case only: "GAME.MDS" has to match ".mds".
    const std::string extension = foldKey(path.extension().string());
    for (const DescriptorPair& pair : kDescriptorPairs) {
        if (extension != pair.descriptor) continue;
        std::filesystem::path data = path;
        data.replace_extension(std::string(pair.data));
        // Returns the name as found on disk; without a match the loop runs out and the
        // descriptor's own path is used.
        if (const auto found = diskFileLookup()(data.string())) return found->path;
    }
    return imagePath;
}

BuiltInDrive::BuiltInDrive() = default;
BuiltInDrive::~BuiltInDrive() = default;

bool BuiltInDrive::mount(const std::string& imagePath)
{
    fileSystem_ = std::make_unique<IsoFileSystem>(sectorFileOf(imagePath));
    return true;
}

std::unique_ptr<ByteSource> BuiltInDrive::openFile(std::string_view path)
{
    if (!fileSystem_ || !fileSystem_->isOpen()) return nullptr;
    const std::int32_t index = fileSystem_->loadFile(path);
    if (index < 0) return nullptr;
    const auto data = fileSystem_->loadedData(index);
    // The length must not exceed the loaded data, as first() requires.
    return std::make_unique<LoadedFileSource>(data.first(static_cast<size_t>(fileSystem_->loadedLength(index))));
}

bool BuiltInDrive::unmount()
{
    fileSystem_.reset();
    return true;
}

std::string BuiltInDrive::failure() const
{
    // Unmounting discards the reason too, so ask before that.
    if (!fileSystem_ || !fileSystem_->image()) return {};
    return fileSystem_->image()->failure();
}

std::unique_ptr<VirtualDrive> createBuiltInDrive()
{
    return std::make_unique<BuiltInDrive>();
}

}  // namespace bq
