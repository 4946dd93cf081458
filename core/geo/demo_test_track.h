#pragma once

#include <optional>
#include <span>
#include <vector>

#include "base/time.h"
#include "core/geo/gps_point.h"
#include "core/geo/pixel.h"
#include "core/models/pixel_track.h"
#include "core/models/track_point.h"

namespace korvalt {

// The map image's size in pixels, named so that width and height cannot be swapped.
struct DemoImageSize {
    int width = 0;
    int height = 0;
};

// A synthetic GPS run through a course drawn on the map.
struct DemoTestTrack {
    // The start position used: the given one, or the default when missing or implausible.
    GpsPoint gpsStart;
    // The finish position used: the given one, or derived from the start on a north-up map.
    GpsPoint gpsFinish;
    bool startDefaulted = false;
    bool finishDefaulted = false;
    // One point per whole second from 0, plus one at the end for a fractional play time.
    std::vector<PixelTrackPoint> pixelPoints;
    // The same points as fixes from the fixed start instant, trust ok.
    std::vector<TrackPoint> trackPoints;
    Duration duration{};
    // Per control (start and finish excluded), when the run passes it, in whole milliseconds.
    std::vector<Duration> controlTimes;
    double lengthM = 0.0;
};

// The run starts at this instant.
Instant demoTestTrackStartInstant();

// Longest play time accepted; longer would only make a huge track.
inline constexpr Duration kMaxDemoPlayTime = std::chrono::hours{48};

// A run from the start through every control to the finish that bends off every leg, leaves the
// map on its longest leg, is lengthened towards 1.5 times the straight course and takes exactly
// `playTime`. Throws ArgumentError "Need S/F geometry, Length > 0 and a map" (course of no
// length, length not above 0, image side below 2), "T_play must be > 0" (under 1 ms) or "T_play
// must be at most 48 h", and StateError "Test: cannot build GPS↔pixel transform" when the start
// and finish positions give no transform.
DemoTestTrack buildDemoTestTrack(const Pixel& finishPixel, std::optional<GpsPoint> finishGps,
                                 std::optional<GpsPoint> startGps,
                                 std::span<const Pixel> controlPixels, const Pixel& startPixel,
                                 Duration playTime, double courseLengthKm, DemoImageSize image);

// Euclidean length of a polyline in pixels.
double polylineLengthPx(std::span<const Pixel> pixels);

}  // namespace korvalt
