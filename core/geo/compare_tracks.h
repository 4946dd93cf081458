#pragma once

#include <optional>
#include <span>
#include <vector>

#include "base/local_zone.h"
#include "core/geo/pixel.h"
#include "core/geo/similarity.h"
#include "core/models/compare_participant.h"
#include "core/models/pixel_track.h"

namespace korvalt {

// Another competitor's run on this map, timed from their start. From their GPS track when they
// have one of two or more fixes, a start clock and a transform is given; otherwise as straight
// legs through `coursePixels` (start, controls, finish) timed by their splits and finish.
// Empty when neither way works.
std::vector<PixelTrackPoint> comparePixelTrack(std::span<const Pixel> coursePixels,
                                               const CompareParticipant& participant,
                                               const std::optional<SimilarityTransform>& transform,
                                               const LocalZone& zone = systemLocalZone());

}  // namespace korvalt
