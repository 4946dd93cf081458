#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "app/field/field_session.h"
#include "core/geo/image_viewport.h"
#include "core/geo/layout_sizes.h"
#include "core/geo/pixel.h"
#include "core/geo/similarity.h"
#include "core/models/pixel_track.h"
#include "core/models/track_point.h"

namespace korvalt {

// The two colours the placement arrow and the own-position marker alternate between.
inline constexpr std::uint32_t kBlinkRedArgb = 0xFFFF0000;
inline constexpr std::uint32_t kBlinkOrangeArgb = 0xFFFF6D00;
// Two pixels closer than this (3 px) give no direction: the heading would only show noise.
inline constexpr double kMinHeadingDistanceSq = 9.0;

// Red while the blink value is at least 0.5, orange below.
std::uint32_t placementBlinkColor(double blinkValue);
// Red in an odd second of the local clock (seconds since a local midnight), orange in an even one.
std::uint32_t meSecondParityColor(std::int64_t localSeconds);

// The visible part of the image at the view's zoom and pan, in image pixels.
ImageViewport imageViewport(const FieldSession::MapView& map, ViewSize stage);

// Positions and directions of the replay and the own position. Angles are radians in image
// coordinates (0 to the right, π/2 downward).

// The fix nearest in time to gpsT0 + tSec; none without an origin or fixes.
std::optional<TrackPoint> currentGpsTrackPointAt(const FieldSession& s, double tSec);
// Where the GPS run stands at the playhead: from the raw fixes when there is an origin, else
// from the GPS-fact pixel track through the transform.
std::optional<GpsPoint> gpsAtPlayhead(const FieldSession& s);
// The direction into the position at `tSec` from the latest earlier point at least 3 px away.
std::optional<double> pixelTrackAngleAt(std::span<const PixelTrackPoint> points, double tSec);
std::optional<double> gpsAngleRadAtCurrent(const FieldSession& s,
                                           const SimilarityTransform& transform);
std::optional<double> gpsAngleRadAtPlayhead(const FieldSession& s,
                                            const SimilarityTransform& transform);
// The heading of the own-position marker: from the last two remembered pixels, else from the
// fixes.
std::optional<double> meAngleRad(const FieldSession& s, const SimilarityTransform& transform,
                                 bool atPlayhead);
// Keeps the last two own-position pixels that lie at least 3 px apart.
void rememberMePixel(FieldSession::Pointer& pointer, const Pixel& pixel);
// `metres` of GPS accuracy as a radius in image pixels; none when not above 0 or degenerate.
std::optional<double> accuracyRadiusImagePx(const SimilarityTransform& transform,
                                            std::optional<double> metres);

}  // namespace korvalt
