/*
 * Maps an image path to the opener for its extension and turns the file into an OpenedDisc.
 * DiscImage asks discFormatOf for a row, calls that row's open and adopts the result, or falls
 * back to openPlainImage. Formats described by a track table hand over a reader and no sources, so
 * track files are opened at the first read. CHD, CSO, ZSO and plain images hand over sources
 * already open, keyed by the name the reader's dataFile returns.
 */
#include "disc/disc_formats.h"

#include "disc/cd_sector.h"
#include "disc/chd_image.h"
#include "disc/clone_cd.h"
#include "disc/cso_image.h"
#include "disc/cue_sheet.h"
#include "disc/disc_juggler.h"
#include "disc/gdi_list.h"
#include "disc/nero_image.h"
#include "platform/wildcard.h"

#include <array>
#include <filesystem>

namespace bq {
namespace {

// The parser and format are template arguments so that each instance has the plain signature a
// row's open pointer needs.
template <ParseResult<TrackTable> (*parse)(const std::string&), DiscFormat format>
ParseResult<OpenedDisc> openTrackTable(const std::string& path)
{
    auto table = parse(path);
    if (!table) return table.refusal();
    table->format = format;
    OpenedDisc disc;
    disc.reader = std::make_unique<TrackTableReader>(std::move(*table));
    return disc;
}

// A GD-ROM keeps its file system in the high-density area, counting sectors from the disc's start.
ParseResult<OpenedDisc> openGdiList(const std::string& path)
{
    auto table = parseGdiListFile(path);
    if (!table) return table.refusal();
    table->format = DiscFormat::Gdi;
    OpenedDisc disc;
    // Must run before the table is moved into the reader. With no such track the place stays at
    // track 0, sector 0.
    if (const auto track = highDensityDataTrack(*table))
        disc.fileSystemPlace = {*track, table->tracks[static_cast<size_t>(*track)].startLba};
    disc.reader = std::make_unique<TrackTableReader>(std::move(*table));
    return disc;
}

// Each track of a CHD is a source of its own, kept under the name the reader gives its data file.
ParseResult<OpenedDisc> openChd(const std::string& path)
{
    std::string failure;
    std::shared_ptr<const ChdFile> chd = ChdFile::open(path, failure);
    if (!chd) return Refusal{std::move(failure)};
    auto reader = ChdImageReader::open(std::move(chd), path, failure);
    if (!reader) return Refusal{std::move(failure)};
    OpenedDisc disc;
    // Collected while reader is still owned here. DiscImage looks sources up by these names, and a
    // name missing from its map would be opened as a file on disk.
    for (std::int32_t track = 0; track < reader->trackCount(); ++track)
        disc.sources.emplace_back(reader->dataFile(track), reader->makeTrackSource(track));
    disc.reader = std::move(reader);
    return disc;
}

// A CSO or ZSO holds a plain disc of 2048-byte sectors, read through its index; either magic is
// taken under either extension.
ParseResult<OpenedDisc> openCompressedIso(const std::string& path)
{
    auto file = FileByteSource::open(path);
    if (!file) return Refusal{"the image cannot be opened (no regular file, or not readable)"};
    auto disc = CsoImage::open(std::move(file));
    if (!disc) return disc.refusal();
    // Keyed by the path itself, so reads of that path get the decoded sectors instead of the
    // compressed file.
    return openPlainImage(std::move(*disc), path);
}

// Keep the array size equal to the rows: a spare element would have an empty extension, which a
// path without one could match, and a null open.
constexpr std::array<DiscFormatRow, 8> kFormats{{
    {".ccd", DiscFormat::CloneCd, &openTrackTable<&parseCloneCdFile, DiscFormat::CloneCd>, true},
    {".cdi", DiscFormat::DiscJuggler, &openTrackTable<&parseDiscJugglerFile, DiscFormat::DiscJuggler>, true},
    {kChdExtension, DiscFormat::Chd, &openChd, false},
    {".cso", DiscFormat::Cso, &openCompressedIso, false},
    {".cue", DiscFormat::CueSheet, &openTrackTable<&parseCueSheetFile, DiscFormat::CueSheet>, true},
    {".gdi", DiscFormat::Gdi, &openGdiList, true},
    {".nrg", DiscFormat::Nero, &openTrackTable<&parseNeroFile, DiscFormat::Nero>, true},
    {".zso", DiscFormat::Zso, &openCompressedIso, false},
}};

// The smallest image that reaches the first place an identifier may stand.
constexpr std::uint64_t kSmallestPlainImage = kIsoDescriptorSector * kCdUserDataBytes + 6;

}  // namespace

std::span<const DiscFormatRow> discFormatTable()
{
    return kFormats;
}

// Not derived from the table: a new format that decodes its sectors must be added here as well as
// given a row.
bool decodesItsSectors(DiscFormat format)
{
    return format == DiscFormat::Chd || format == DiscFormat::Cso || format == DiscFormat::Zso;
}

const DiscFormatRow* discFormatOf(const std::string& path)
{
    // Only the last suffix counts: "game.v1.CUE" gives ".CUE", and a name without a dot gives an
    // empty string.
    const std::string extension = std::filesystem::path(path).extension().string();
    for (const DiscFormatRow& row : kFormats)
        if (equalsIgnoringCase(extension, row.extension)) return &row;
    return nullptr;
}

// The source must not be null, as it is read at once to detect the layout.
ParseResult<OpenedDisc> openPlainImage(std::unique_ptr<ByteSource> source, const std::string& name)
{
    const auto layout = detectPlainLayout(*source);
    if (!layout) {
        // With 2048-byte sectors the identifier fills bytes 32769 to 32773, so a file under 32774
        // bytes cannot hold it.
        if (source->size() < kSmallestPlainImage) {
            return Refusal{"the image is too small (" + std::to_string(source->size()) +
                           " bytes) to hold a volume descriptor at any sector size"};
        }
        return Refusal{"no ISO9660 volume descriptor at sector 16 for sectors of 2048, 2336 or 2352 bytes"};
    }
    OpenedDisc disc;
    disc.reader = std::make_unique<PlainImageReader>(name, *layout);
    disc.sources.emplace_back(name, std::move(source));  // the one file it reads, open already
    return disc;
}

ParseResult<OpenedDisc> openPlainImage(const std::string& path)
{
    auto source = FileByteSource::open(path);
    if (!source) return Refusal{"the image cannot be opened (no regular file, or not readable)"};
    return openPlainImage(std::move(source), path);
}

}  // namespace bq
