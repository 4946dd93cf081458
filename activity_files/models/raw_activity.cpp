/*
 * Takes an activity's start from its first point and copies an activity with other additional
 * tracks.
 */
#include "activity_files/models/raw_activity.h"

namespace korvalt {

std::optional<Instant> RawActivity::startTime() const {
    if (points.empty()) {
        return std::nullopt;
    }
    return points.front().time;
}

RawActivity RawActivity::copyWith(std::vector<RawActivity> newAdditionalTracks) const {
    RawActivity copy = *this;
    // The old tracks were copied along with the rest and are dropped here.
    copy.additionalTracks = std::move(newAdditionalTracks);
    return copy;
}

}  // namespace korvalt
