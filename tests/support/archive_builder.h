#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace bq::test {

// One entry of a fixture archive, stored exactly as given.
struct ArchiveItem {
    enum class Type { File, Folder, Symlink, Hardlink };
    std::string path;  // verbatim: may climb out ("../x"), be absolute or hold inner folders
    std::string data;  // a file's bytes, or the target of a link
    Type type = Type::File;
};

inline ArchiveItem fileItem(std::string path, std::string data)
{
    return {std::move(path), std::move(data)};
}
inline ArchiveItem folderItem(std::string path)
{
    return {std::move(path), {}, ArchiveItem::Type::Folder};
}
inline ArchiveItem symlinkItem(std::string path, std::string target)
{
    return {std::move(path), std::move(target), ArchiveItem::Type::Symlink};
}
inline ArchiveItem hardlinkItem(std::string path, std::string target)
{
    return {std::move(path), std::move(target), ArchiveItem::Type::Hardlink};
}

// Zip, 7z and tar are written by libarchive; only tar keeps hard links (zip and 7z turn them
// into empty files). Lzh and cab are made by the jlha and gcab commands from files laid out in
// a scratch folder, so they take files with relative paths only, each path once.
enum class ArchiveFormat { Zip, SevenZip, Tar, Lzh, Cab };

// Writes the items in their order; throws std::runtime_error when the archive cannot be made.
void writeArchive(const std::filesystem::path& archive, ArchiveFormat format, const std::vector<ArchiveItem>& items);

// A zip of files of zeros (name, size), written a block at a time: a few megabytes that unpack
// to gigabytes, never held in memory. Throws std::runtime_error when it cannot be made.
void writeZeroFilledZip(const std::filesystem::path& archive,
                        const std::vector<std::pair<std::string, std::uint64_t>>& files);

// Bytes that barely compress, zero bytes among them; the same bytes for the same seed.
std::string noiseBytes(size_t size, unsigned seed);

}  // namespace bq::test
