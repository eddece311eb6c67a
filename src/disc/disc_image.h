#pragma once

#include "disc/byte_source.h"
#include "disc/cd_sector.h"
#include "disc/track_table.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace bq {

// A single-track image's stored sector size (2048, 2336 or 2352) and mode (1 or 2).
struct PlainImageLayout {
    std::uint32_t sectorSize = kCdUserDataBytes;
    int mode = 1;
    bool operator==(const PlainImageLayout&) const = default;
};

// Where the ISO9660 standard identifier stands tells a plain image's layout; none when it
// stands at none of the places looked at.
std::optional<PlainImageLayout> detectPlainLayout(const ByteSource& image);

// The five questions about tracks, answered for one opened image.
class DiscImageReader {
public:
    virtual ~DiscImageReader() = default;
    virtual std::int32_t trackCount() const = 0;
    virtual std::uint64_t trackDataOffset(std::int32_t track) const = 0;
    virtual std::uint32_t trackSectorSize(std::int32_t track) const = 0;
    virtual TrackMode trackMode(std::int32_t track) const = 0;
    virtual std::string trackFileName(std::int32_t track) const = 0;
    // The file a sector read of the track opens: the track's file, or none outside the table.
    virtual std::string dataFile(std::int32_t track) const { return trackFileName(track); }
};

// Serves a table a format parser filled; a track outside it has no size, offset or file.
class TrackTableReader : public DiscImageReader {
public:
    explicit TrackTableReader(TrackTable table) : table_(std::move(table)) {}
    std::int32_t trackCount() const override;
    std::uint64_t trackDataOffset(std::int32_t track) const override;
    std::uint32_t trackSectorSize(std::int32_t track) const override;
    TrackMode trackMode(std::int32_t track) const override;
    std::string trackFileName(std::int32_t track) const override;

private:
    const TrackEntry* entry(std::int32_t track) const;
    TrackTable table_;
};

// Serves one track that fills the whole file.
class PlainImageReader : public DiscImageReader {
public:
    PlainImageReader(std::string path, PlainImageLayout layout) : path_(std::move(path)), layout_(layout) {}
    std::int32_t trackCount() const override { return 1; }
    std::uint64_t trackDataOffset(std::int32_t) const override { return 0; }
    std::uint32_t trackSectorSize(std::int32_t) const override { return layout_.sectorSize; }
    TrackMode trackMode(std::int32_t) const override;
    std::string trackFileName(std::int32_t track) const override;
    // Every track index reads the one track, though only track 0 names its file.
    std::string dataFile(std::int32_t) const override { return path_; }

private:
    std::string path_;
    PlainImageLayout layout_;
};

// How a sector is handed over. Identifiers have always been read from sectors as stored, where
// a mode-1 track is read from the first byte of each sector, sync and header included; a file
// system needs the user data itself.
enum class SectorView {
    AsStored,  // mode 2 skips its subheader; everything else from the sector's first byte
    UserData,  // the 2048 user-data bytes of every data sector
};

// Where an image's ISO9660 file system lies: the track it is read from, and the disc sector of
// that track's first sector, from which the file system counts the sectors it records. A GD-ROM
// keeps its file system in the high-density area and records sectors from the disc's start.
struct FileSystemPlace {
    std::int32_t track = 0;
    std::int64_t firstSector = 0;
    bool operator==(const FileSystemPlace&) const = default;
};

struct OpenedDisc;

// One disc image file, whatever its format, read as 2048-byte user-data sectors. The format is
// chosen by the file's own extension from the table of disc_formats.h (.ccd, .cdi, .chd, .cso,
// .cue, .gdi, .nrg, .zso); any other file, or one its format's parser refuses, is tried as a plain
// image (a refused .chd, .cso or .zso stays unopened). Keeps the files it reads open while it
// lives. Owns its reader; not shared between threads.
class DiscImage {
public:
    explicit DiscImage(const std::string& path);
    // A plain image held in memory, for tests and fuzzing.
    static std::unique_ptr<DiscImage> fromMemory(std::string bytes);
    ~DiscImage();
    DiscImage(const DiscImage&) = delete;
    DiscImage& operator=(const DiscImage&) = delete;

    bool isOpen() const { return reader_ != nullptr; }
    // The reader's answers; only while the image is open.
    const DiscImageReader& reader() const { return *reader_; }
    std::int32_t trackCount() const { return isOpen() ? reader_->trackCount() : 0; }
    // The format the image was opened as; Plain also for an image that did not open.
    DiscFormat format() const { return format_; }
    // Track 0 counted from its own first sector, but for a .gdi with a high-density data track.
    FileSystemPlace fileSystemPlace() const { return fileSystemPlace_; }
    // Why the image did not open, in a few English words: its format's reason (a cue sheet's
    // data file not found, a malformed line and its number, a CHD's missing parent, ...), or why
    // it is no plain image either. Empty when it opened.
    const std::string& failure() const { return failure_; }
    // The bytes a sector read of the track reads from (the track's file, or a CHD's track);
    // none when it cannot be opened. Kept while the image lives.
    const ByteSource* trackSource(std::int32_t track);

    // Reads count sectors of the track from sector lba of the track on, 2048 user-data bytes
    // each, into buffer (at least count × 2048 bytes). False when the track's file cannot be
    // opened, a position is out of range or the stored bytes cannot be read (a CHD hunk failing
    // its CRC); bytes past the end of the file are left as they were.
    bool readSectors(std::int32_t track, std::span<std::uint8_t> buffer, std::int64_t lba, std::int32_t count,
                     SectorView view = SectorView::AsStored);

    // The bytes skipped before the 2048 handed over from one stored sector of the track: 8 or 24
    // for mode 2; as user data, also 16 for a raw mode-1 sector.
    std::uint32_t userDataOffset(std::int32_t track, SectorView view = SectorView::AsStored) const;

    // The whole sectors the track's file holds from the track's first sector on; 0 when the file
    // cannot be read. (The lengths formats record are not trusted: they count differently.)
    std::uint64_t sectorCount(std::int32_t track);

private:
    DiscImage() = default;
    const ByteSource* sourceFor(const std::string& fileName);
    void adopt(OpenedDisc disc, DiscFormat format);

    std::unique_ptr<DiscImageReader> reader_;
    DiscFormat format_ = DiscFormat::Plain;
    FileSystemPlace fileSystemPlace_;
    std::string failure_;
    std::map<std::string, std::unique_ptr<ByteSource>> sources_;  // the files read so far, kept open
};

}  // namespace bq
