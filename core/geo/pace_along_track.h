#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/geo/pixel.h"
#include "core/models/pixel_track.h"

namespace korvalt {

// Ends of the pace colour ramp, ARGB.
inline constexpr std::uint32_t kPaceGreenArgb = 0xFF4CAF50;
inline constexpr std::uint32_t kPaceYellowArgb = 0xFFFFEB3B;
inline constexpr std::uint32_t kPaceRedArgb = 0xFFF44336;

// One step of a timed run with its pace in minutes per kilometre; no pace when the step does not
// move (shorter than 1e-6 px).
struct PaceSegment {
    Pixel a;
    Pixel b;
    std::optional<double> pace;
};

// The steps of `points` that begin by `endSec` (the whole track when none), each with its pace.
// Steps whose time does not advance are left out. Without a usable `metresPerPixel` the scale is
// estimated so that a typical step lands midway between the two paces.
std::vector<PaceSegment> paceAlongPixelTrack(std::span<const PixelTrackPoint> points,
                                             std::optional<double> endSec,
                                             std::optional<double> metresPerPixel, double greenPace,
                                             double redPace);

// The colour of `pace` on the green-yellow-red ramp; the faster of the two paces is green
// whichever argument holds it.
std::uint32_t paceColorArgb(double greenPace, double pace, double redPace);

// No caller draws more dots than one a second over 48 hours; the cap keeps a hostile step from
// filling memory or spinning.
inline constexpr std::size_t kMaxTickDots = 200000;

// Positions along the run every `stepSec` seconds, from one step after the start up to `endSec`
// (the last point when none); never beyond the last point. At most kMaxTickDots steps are
// walked; a step or end that is not finite gives none.
std::vector<Pixel> tickDotsAlongTrack(std::span<const PixelTrackPoint> points,
                                      std::optional<double> endSec, double stepSec);

}  // namespace korvalt
