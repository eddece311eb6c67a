#pragma once

// The formats a disc image file is stored in, one row each: the file's own extension, and how a
// file of it is opened. DiscImage walks this table, CHD included; a file no row claims is read as
// a plain image. A new format is one more row.

#include "disc/byte_source.h"
#include "disc/disc_image.h"
#include "disc/parse_result.h"
#include "disc/track_table.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bq {

// An image file its format opened: the reader answering for its tracks, the byte sources it
// opened already (under the names the reader's dataFile gives them), and where its ISO9660 file
// system lies.
struct OpenedDisc {
    std::unique_ptr<DiscImageReader> reader;
    std::vector<std::pair<std::string, std::unique_ptr<ByteSource>>> sources;
    FileSystemPlace fileSystemPlace;
};

struct DiscFormatRow {
    std::string_view extension;  // lower case, with its dot
    DiscFormat format;
    // The image, or why this format cannot open it.
    ParseResult<OpenedDisc> (*open)(const std::string& path);
    // A file the format refuses is tried as a plain image (a .cue or .nrg that is really an ISO);
    // a refused CHD, CSO or ZSO is not, as its bytes are compressed.
    bool plainWhenRefused;
};

std::span<const DiscFormatRow> discFormatTable();

// Whether the format's sectors are decoded from compressed bytes (CHD, CSO, ZSO): then no track's
// source is the file's own bytes.
bool decodesItsSectors(DiscFormat format);

// The row of the file's own extension, in any case (never a folder's name); null when no row
// claims it.
const DiscFormatRow* discFormatOf(const std::string& path);

// One track filling the file, its sector size and mode told by where the ISO9660 standard
// identifier stands (detectPlainLayout); the reason when it stands nowhere looked at.
ParseResult<OpenedDisc> openPlainImage(const std::string& path);
// The same for bytes already open, kept under name.
ParseResult<OpenedDisc> openPlainImage(std::unique_ptr<ByteSource> source, const std::string& name);

}  // namespace bq
