/*
 * Maps the kind a parser recorded for a track to the mode it is read in; None falls through to
 * Other.
 */
#include "disc/track_table.h"

namespace bq {

TrackMode trackModeOf(TrackKind kind)
{
    switch (kind) {
        case TrackKind::Mode1:
            return TrackMode::Mode1;
        case TrackKind::Mode2:
            return TrackMode::Mode2;
        case TrackKind::Audio:
            return TrackMode::Audio;
        case TrackKind::None:
            break;
    }
    return TrackMode::Other;
}

}  // namespace bq
