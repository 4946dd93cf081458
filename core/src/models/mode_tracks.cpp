#include "models/mode_tracks.h"

namespace korvalt {

void ModeTrackBag::clearAll() {
    for (auto& track : tracks_) {
        track.reset();
    }
}

bool ModeTrackBag::hasGps() const {
    const auto& track = (*this)[WorkMode::gpsFact];
    return track.has_value() && !track->points.empty();
}

ModeTrackBag::NonEmptyRange ModeTrackBag::nonEmpty() const {
    return NonEmptyRange{this};
}

}  // namespace korvalt
