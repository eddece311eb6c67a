#include "disc/disc_formats.h"

namespace bq {

// While the format parsers are built elsewhere, this branch opens plain images only.
std::optional<TrackTable> readTrackTable(const std::string&)
{
    return std::nullopt;
}

}  // namespace bq
