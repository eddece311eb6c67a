#pragma once

// A CHD (compressed hunks of data) file of version 5, read a hunk at a time: only the hunks a
// read touches are read and decompressed, and the last few are kept.

#include "disc/byte_source.h"
#include "disc/chd_header.h"
#include "disc/chd_hunk_map.h"
#include "disc/chd_metadata.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bq {

// A CHD file's extension; a file of it is read only as a CHD (disc_formats.h).
inline constexpr std::string_view kChdExtension = ".chd";

// Whether the file's own extension is .chd, in any case.
bool hasChdExtension(const std::string& path);

class ChdFile;

// Opens the parent whose header SHA-1 is given; none, with the reason in failure, when it cannot
// be found or opened.
using ChdParentFinder = std::function<std::unique_ptr<ChdFile>(const ChdSha1&, std::string& failure)>;

class ChdFile {
public:
    // None, with the reason in failure, when the file is no CHD this reader takes, is malformed,
    // or needs a parent findParent does not give.
    static std::unique_ptr<ChdFile> open(std::unique_ptr<ByteSource> file, const ChdParentFinder& findParent,
                                         std::string& failure);
    // The file at path, its parent looked for among the .chd files of its folder by the SHA-1
    // it names, and so on up its chain: each header of the folder is read once, and the parent
    // is the first file in name order of that SHA-1 not in the chain yet. A chain with no such
    // file left (it would go round) is refused, and so is one more than 8 parents deep.
    static std::unique_ptr<ChdFile> open(const std::filesystem::path& path, std::string& failure);

    const ChdHeader& header() const { return header_; }
    const std::vector<ChdMetadata>& metadata() const { return metadata_; }
    std::uint64_t size() const { return header_.logicalBytes; }

    // Copies the logical bytes from offset on; false when they pass the end or a hunk they lie in
    // cannot be read, fails its CRC or does not decompress.
    bool read(std::uint64_t offset, std::span<std::uint8_t> out) const;

    // Hunks decompressed or copied so far (a benchmark and test figure).
    std::uint64_t hunksLoaded() const { return hunksLoaded_; }

private:
    struct CachedHunk {
        std::uint64_t number;
        std::vector<std::uint8_t> bytes;
    };

    ChdFile() = default;
    const std::vector<std::uint8_t>* hunk(std::uint64_t number) const;
    bool loadHunk(std::uint64_t number, std::span<std::uint8_t> out) const;
    bool readParent(std::uint64_t offset, std::span<std::uint8_t> out) const;

    std::unique_ptr<ByteSource> file_;
    std::unique_ptr<ChdFile> parent_;
    ChdHeader header_;
    std::vector<HunkEntry> map_;
    std::vector<ChdMetadata> metadata_;
    mutable std::vector<CachedHunk> cache_;  // most recent last
    mutable std::uint64_t hunksLoaded_ = 0;
};

}  // namespace bq
