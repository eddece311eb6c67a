#pragma once

// The formats with a control file or a description of their own, chosen by the file's extension.

#include "disc/track_table.h"

#include <optional>
#include <string>

namespace bq {

// The track table of a .ccd, .cdi, .cue, .gdi or .nrg file (the extension in any case, of the file
// itself, never of a folder); none for another extension or when the format's parser refuses.
std::optional<TrackTable> readTrackTable(const std::string& path);

}  // namespace bq
