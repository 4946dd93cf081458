/*
 * Edits and times the pixel tracks of a course leg by leg. Leg i runs from ordered pixel i to
 * pixel i + 1. The drawing functions check the leg, slice its current points out of the track,
 * reduce them to bends, change these and let one shared step time the result, update the control's
 * route figure and splice the leg back. Retiming and the random walk take their leg times from the
 * metrics instead, by summing minutes. Tracks are returned as new values, but the drawing
 * functions do write to the course they are given.
 */
#include "core/models/mode_tracks.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/geo/brownian_path.h"
#include "core/geo/manual_path.h"
#include "core/geo/octile.h"

namespace korvalt {

void ModeTrackBag::clearAll() {
    for (auto& track : tracks_) {
        track.reset();
    }
}

// A GPS track that is present but has no points counts as no GPS.
bool ModeTrackBag::hasGps() const {
    const auto& track = (*this)[WorkMode::gpsFact];
    return track.has_value() && !track->points.empty();
}

// The range is given the address of this bag, so the bag must outlive it.
ModeTrackBag::NonEmptyRange ModeTrackBag::nonEmpty() const {
    return NonEmptyRange{this};
}

// ---- Routes drawn on the map, leg by leg ------------------------------------------------------

namespace {

// Squared radii of the proximity tests.
constexpr double kNearWaypointSq = 2.25;        // 1.5 px: waypoints, slicing, stitching
constexpr double kNearVertexSq = 0.25;          // 0.5 px: repeated vertex when timing
constexpr double kNearIntermediateSq = 0.5625;  // 0.75 px: leg intermediates, retiming
constexpr double kNearTargetEmptySq = 1.0;      // 1 px: the last point of a leg at its target

// Time windows are closed and widened by this on each side.
constexpr double kWindowSlackSec = 1e-6;
// An untimed leg steps from bend to bend by one millisecond.
constexpr double kUntimedStepSec = 0.001;

Pixel pixelOf(const PixelTrackPoint& p) {
    return {p.x, p.y};
}

bool near(const Pixel& a, const Pixel& b, double square) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return dx * dx + dy * dy <= square;
}

// With a start and three controls there are four ordered pixels, so legs 0 to 2 are valid. Without
// the start there are three, and leg 2 fails because 3 < 3 is false. Callers test this before they
// index either list.
bool validLeg(const AnalysisCourse& course, const std::vector<Pixel>& ordered, int legIndex) {
    if (legIndex < 0) {
        return false;
    }
    const auto i = static_cast<std::size_t>(legIndex);
    // Without a start the ordered pixels are one short, so the last control has no target.
    return i < course.controls.size() && i + 1 < ordered.size();
}

// An end of zero or less is treated like no end at all, so later code can take a present value as
// a real limit.
std::optional<double> targetEndSec(std::optional<Duration> targetEnd) {
    if (!targetEnd) {
        return std::nullopt;
    }
    const double s = toSeconds(*targetEnd);
    return s > 0.0 ? std::optional<double>{s} : std::nullopt;
}

// Skips the leg's own two ends: for leg 0 of four pixels it gives pixels 2 and 3, for the last leg
// nothing. The span only views the vector, so the vector must stay alive and unchanged while it is
// used.
std::span<const Pixel> laterControls(const std::vector<Pixel>& ordered, int legIndex) {
    const auto first = static_cast<std::size_t>(legIndex) + 2;
    if (first >= ordered.size()) {
        return {};
    }
    return std::span<const Pixel>(ordered).subspan(first);
}

// A leg made by the grid walk: six or more waypoints joined mostly by short steps.
bool mostlyUnitSteps(const std::vector<Pixel>& waypoints) {
    // This also keeps the division below away from zero steps.
    if (waypoints.size() < 6) {
        return false;
    }
    std::size_t shortSteps = 0;
    for (std::size_t k = 1; k < waypoints.size(); ++k) {
        // The limit is above one pixel because openWaypoints has already thinned the points: a
        // straight walk over neighbouring cells arrives here as steps of 2 px.
        if (octileLength(waypoints[k - 1], waypoints[k]) <= 2.5) {
            ++shortSteps;
        }
    }
    // Six waypoints make five steps; four short ones give 0.8 and pass, three give 0.6 and do not.
    return static_cast<double>(shortSteps) / static_cast<double>(waypoints.size() - 1) > 0.7;
}

// The bends of a leg's open path, from point first. With `reset`, a grid-walk leg gives only
// the from point, so that a hand-drawn bend replaces the walk rather than extending it.
std::vector<Pixel> openWaypoints(bool reset, std::span<const PixelTrackPoint> legPoints,
                                 const Pixel& target, const Pixel& from) {
    std::vector<Pixel> waypoints{from};
    for (const auto& p : legPoints) {
        const Pixel px = pixelOf(p);
        // Points at the target are dropped wherever they occur, so a closed leg comes back as its
        // open form and can be extended or undone.
        if (near(px, target, kNearWaypointSq)) {
            continue;
        }
        // The distance is taken to the last point kept, not the last one seen, so slow drift still
        // adds up: after (0, 0), the point (1, 0) is dropped and (2, 0) is kept.
        if (!near(px, waypoints.back(), kNearWaypointSq)) {
            waypoints.push_back(px);
        }
    }
    if (reset && mostlyUnitSteps(waypoints)) {
        return {from};
    }
    return waypoints;
}

// Gives each vertex a time. With a usable end, time is shared out by distance: for lengths 0, 30
// and 100 so far, a start of 60 s and an end of 160 s, the times are 60, 90 and 160. Without one,
// the vertices follow each other by a millisecond, which keeps their order in time.
std::vector<PixelTrackPoint> timedVertices(std::optional<double> targetEnd,
                                           const std::vector<Pixel>& vertices, double legStart) {
    if (vertices.empty()) {
        return {};
    }
    std::vector<double> cumulative(vertices.size(), 0.0);
    for (std::size_t k = 1; k < vertices.size(); ++k) {
        cumulative[k] = cumulative[k - 1] + octileLength(vertices[k - 1], vertices[k]);
    }
    const double total = cumulative.back();
    std::optional<double> duration;
    // An end at or before the start cannot be spread over the path, so such a leg is treated as
    // untimed.
    if (targetEnd && *targetEnd - legStart > 1e-9) {
        duration = *targetEnd - legStart;
    }
    std::vector<PixelTrackPoint> out;
    out.reserve(vertices.size());
    for (std::size_t k = 0; k < vertices.size(); ++k) {
        double t = legStart;
        if (!duration) {
            t = legStart + static_cast<double>(k) * kUntimedStepSec;
        } else if (total >= 1e-9) {
            t = legStart + *duration * cumulative[k] / total;
        }
        out.push_back({vertices[k].x, vertices[k].y, t});
    }
    return out;
}

// Compares with the last vertex kept, and so removes only neighbouring repeats; a path that
// returns to an earlier spot keeps that visit.
std::vector<Pixel> withoutRepeats(const std::vector<Pixel>& vertices) {
    std::vector<Pixel> kept;
    for (const auto& v : vertices) {
        if (kept.empty() || !near(v, kept.back(), kNearVertexSq)) {
            kept.push_back(v);
        }
    }
    return kept;
}

// No end is passed even if one is known: the path has not reached its control yet, so spreading
// the full leg time over it would put the tip at the control's time.
std::vector<PixelTrackPoint> timedOpenLeg(const std::vector<Pixel>& waypoints, double legStart) {
    return timedVertices(std::nullopt, withoutRepeats(waypoints), legStart);
}

std::vector<PixelTrackPoint> timedClosedLeg(const Pixel& target, std::optional<double> targetEnd,
                                            std::vector<Pixel> waypoints, double legStart) {
    waypoints.push_back(target);
    // A last bend within 0.5 px of the target ends the leg in the target's place.
    std::vector<Pixel> kept = withoutRepeats(waypoints);
    if (!near(kept.back(), target, kNearVertexSq)) {
        kept.push_back(target);
    }
    return timedVertices(targetEnd, kept, legStart);
}

// Fewer than two points give 0.
double polylineLen(std::span<const PixelTrackPoint> points) {
    double total = 0.0;
    for (std::size_t k = 1; k < points.size(); ++k) {
        total += octileLength(pixelOf(points[k - 1]), pixelOf(points[k]));
    }
    return total;
}

// Times the leg's new path, writes its route stretch and splices it into the track over the
// span that the old leg occupied.
PixelTrack stitchLeg(const PixelTrack& track, bool closed, int legIndex, AnalysisCourse& course,
                     Duration legStart, PixelTrackSource source, std::optional<Duration> targetEnd,
                     std::vector<Pixel> waypoints) {
    // legIndex must already have passed validLeg, since the from and target pixels are indexed
    // without a further check.
    const std::vector<Pixel> ordered = course.orderedPixels();
    const auto i = static_cast<std::size_t>(legIndex);
    const Pixel from = ordered[i];
    const Pixel target = ordered[i + 1];
    const double startSec = toSeconds(legStart);
    const std::optional<double> endSec = targetEndSec(targetEnd);

    if (waypoints.empty()) {
        waypoints.push_back(from);
    } else if (!near(waypoints.front(), from, kNearWaypointSq)) {
        // The path has to begin at the leg's from point, otherwise the piece between them would be
        // missing from the length and the track.
        waypoints.insert(waypoints.begin(), from);
    }

    const std::vector<PixelTrackPoint> timed =
        closed ? timedClosedLeg(target, endSec, waypoints, startSec)
               : timedOpenLeg(waypoints, startSec);
    if (timed.empty()) {
        return track;
    }

    // An open leg is measured as if it ran on straight to its target.
    double drawn = polylineLen(timed);
    if (!near(pixelOf(timed.back()), target, kNearWaypointSq)) {
        drawn += octileLength(pixelOf(timed.back()), target);
    }
    const double straight = octileLength(from, target);
    // The extra length over the straight way in percent: 125 px drawn over 100 px straight gives
    // 25. Ends that coincide give 0 instead of a division by zero.
    course.controls[i].lpPercent = straight < 1e-9 ? 0.0 : (drawn / straight - 1.0) * 100.0;

    // The stretch to replace reaches to the latest of the new path's end, the old leg's points and
    // the target end. An open leg lasts only milliseconds, so its own end alone could leave old
    // points of the leg behind it in the track.
    double replacedTo = timed.back().tSec;
    for (const auto& p :
         sliceThisLegPoints(laterControls(ordered, legIndex), target, endSec, track, startSec)) {
        replacedTo = std::max(replacedTo, p.tSec);
    }
    if (endSec) {
        replacedTo = std::max(replacedTo, *endSec);
    }
    return stitchTrack(track, timed, source, startSec, replacedTo);
}

// The current points of a valid leg.
std::vector<PixelTrackPoint> currentLegPoints(const PixelTrack& track,
                                              const std::vector<Pixel>& ordered, int legIndex,
                                              Duration legStart,
                                              std::optional<Duration> targetEnd) {
    return sliceThisLegPoints(laterControls(ordered, legIndex),
                              ordered[static_cast<std::size_t>(legIndex) + 1],
                              targetEndSec(targetEnd), track, toSeconds(legStart));
}

// The points of a leg other than its ends: points at the target go, and points at the from
// point go while nothing has been kept.
std::vector<PixelTrackPoint> legIntermediates(std::span<const PixelTrackPoint> points,
                                              const Pixel& from, const Pixel& target) {
    std::vector<PixelTrackPoint> kept;
    for (const auto& p : points) {
        const Pixel px = pixelOf(p);
        if (near(px, target, kNearIntermediateSq)) {
            continue;
        }
        // Only leading points at the from point go. A path that returns there after a bend keeps
        // that point, because it is part of the route.
        if (kept.empty() && near(px, from, kNearIntermediateSq)) {
            continue;
        }
        kept.push_back(p);
    }
    return kept;
}

// The limit stays below the largest 32-bit int, 2147483647, so the rounding in cellOf fits.
// Infinite and NaN coordinates fail as well.
bool usableLegEnd(const Pixel& p) {
    constexpr double kMaxCoordinate = 1e9;
    return std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) <= kMaxCoordinate &&
           std::fabs(p.y) <= kMaxCoordinate;
}

// Halves round away from zero, so 2.5 becomes 3 and -2.5 becomes -3. The pixel must pass
// usableLegEnd first: converting a double that int cannot hold is undefined.
GridPixel cellOf(const Pixel& p) {
    return {static_cast<int>(std::round(p.x)), static_cast<int>(std::round(p.y))};
}

}  // namespace

PixelTrack startOnlyTrack(PixelTrackSource source, const Pixel& start) {
    return PixelTrack{source, {{start.x, start.y, 0.0}}};
}

// Adds a bend at the end of the leg and leaves the leg open. An invalid leg returns the track
// unchanged and does not touch the course.
PixelTrack pathInsertTip(const PixelTrack& track, int legIndex, AnalysisCourse& course,
                         Duration legStart, PixelTrackSource source,
                         std::optional<Duration> targetEnd, const Pixel& tip) {
    const std::vector<Pixel> ordered = course.orderedPixels();
    if (!validLeg(course, ordered, legIndex)) {
        return track;
    }
    const auto i = static_cast<std::size_t>(legIndex);
    const auto points = currentLegPoints(track, ordered, legIndex, legStart, targetEnd);
    std::vector<Pixel> waypoints = openWaypoints(true, points, ordered[i + 1], ordered[i]);
    // The tip is added without a distance test here; the timing step later drops it if it lies
    // within 0.5 px of the bend before it.
    waypoints.push_back(tip);
    return stitchLeg(track, false, legIndex, course, legStart, source, targetEnd,
                     std::move(waypoints));
}

// Takes off the last bend and leaves the leg open. On a closed leg the target point is filtered
// out first, so one undo both reopens the leg and removes its last bend. No value means there was
// nothing to undo, which an unchanged track could not tell the caller.
std::optional<PixelTrack> pathUndoBend(const PixelTrack& track, int legIndex,
                                       AnalysisCourse& course, Duration legStart,
                                       PixelTrackSource source, std::optional<Duration> targetEnd) {
    const std::vector<Pixel> ordered = course.orderedPixels();
    if (!validLeg(course, ordered, legIndex)) {
        return std::nullopt;
    }
    const auto i = static_cast<std::size_t>(legIndex);
    const auto points = currentLegPoints(track, ordered, legIndex, legStart, targetEnd);
    // Without the reset a grid walk keeps its thinned points, so undo takes it back one point at a
    // time.
    std::vector<Pixel> waypoints = openWaypoints(false, points, ordered[i + 1], ordered[i]);
    // Only the from point is left, and it must stay as the beginning of the leg.
    if (waypoints.size() < 2) {
        return std::nullopt;
    }
    waypoints.pop_back();
    return stitchLeg(track, false, legIndex, course, legStart, source, targetEnd,
                     std::move(waypoints));
}

// Ends the leg at its control and spreads its time up to the target end when there is one. A leg
// without bends becomes the straight line, with a route figure of 0 percent.
PixelTrack pathCloseToTarget(const PixelTrack& track, int legIndex, AnalysisCourse& course,
                             Duration legStart, PixelTrackSource source,
                             std::optional<Duration> targetEnd) {
    const std::vector<Pixel> ordered = course.orderedPixels();
    if (!validLeg(course, ordered, legIndex)) {
        return track;
    }
    const auto i = static_cast<std::size_t>(legIndex);
    const auto points = currentLegPoints(track, ordered, legIndex, legStart, targetEnd);
    std::vector<Pixel> waypoints = openWaypoints(false, points, ordered[i + 1], ordered[i]);
    return stitchLeg(track, true, legIndex, course, legStart, source, targetEnd,
                     std::move(waypoints));
}

// A leg counts as drawn if it has a point away from both ends, or if it reaches the target. The
// plain straight line is therefore not empty, while points that all lie at the from point are.
bool isLegPathEmpty(int legIndex, const AnalysisCourse& course, const AnalysisMetrics& metrics,
                    const std::optional<PixelTrack>& track) {
    if (!track || track->points.empty()) {
        return true;
    }
    const std::vector<Pixel> ordered = course.orderedPixels();
    if (!validLeg(course, ordered, legIndex) ||
        static_cast<std::size_t>(legIndex) >= metrics.legs.size()) {
        return true;
    }
    const auto i = static_cast<std::size_t>(legIndex);
    const auto points =
        sliceLegPoints(*track, legStartSec(metrics, legIndex), legEndSec(metrics, legIndex));
    if (points.size() < 2) {
        return true;
    }
    if (!legIntermediates(points, ordered[i], ordered[i + 1]).empty()) {
        return false;
    }
    return !near(pixelOf(points.back()), ordered[i + 1], kNearTargetEmptySq);
}

// Sums the minutes of the legs before this one: with legs of 2, 3 and 5 minutes, leg 2 starts at
// 300 s. An index past the last leg gives the total, a negative one 0.
double legStartSec(const AnalysisMetrics& metrics, int legIndex) {
    double sum = 0.0;
    for (int k = 0; k < legIndex && static_cast<std::size_t>(k) < metrics.legs.size(); ++k) {
        sum += metrics.legs[static_cast<std::size_t>(k)].minutes * 60.0;
    }
    return sum;
}

double legEndSec(const AnalysisMetrics& metrics, int legIndex) {
    // An index outside the metrics gives 0 here, unlike legStartSec, so callers check the index
    // first.
    if (legIndex < 0 || static_cast<std::size_t>(legIndex) >= metrics.legs.size()) {
        return 0.0;
    }
    return legStartSec(metrics, legIndex) +
           metrics.legs[static_cast<std::size_t>(legIndex)].minutes * 60.0;
}

// Both limits are included, so a point exactly on the border between two legs is returned for each
// of them.
std::vector<PixelTrackPoint> sliceLegPoints(const PixelTrack& track, double fromSec, double toSec) {
    std::vector<PixelTrackPoint> out;
    for (const auto& p : track.points) {
        if (p.tSec >= fromSec - kWindowSlackSec && p.tSec <= toSec + kWindowSlackSec) {
            out.push_back(p);
        }
    }
    return out;
}

// Collects one leg from a track whose points must be in time order, since the loop stops for good
// at the first point past the end. Without a target end, only reaching the target or a later
// control separates this leg from the next.
std::vector<PixelTrackPoint> sliceThisLegPoints(std::span<const Pixel> laterControls,
                                                const Pixel& target,
                                                std::optional<double> targetEndSec,
                                                const PixelTrack& track, double legStartSec) {
    std::vector<PixelTrackPoint> out;
    for (const auto& p : track.points) {
        if (p.tSec < legStartSec - kWindowSlackSec) {
            continue;
        }
        if (targetEndSec && p.tSec > *targetEndSec + kWindowSlackSec) {
            break;
        }
        const Pixel px = pixelOf(p);
        // A drawn leg never runs on into the following controls.
        const bool atLater =
            std::any_of(laterControls.begin(), laterControls.end(),
                        [&](const Pixel& c) { return near(px, c, kNearWaypointSq); });
        if (atLater) {
            break;
        }
        out.push_back(p);
        // The first point is exempt: where from and target lie within 1.5 px of each other, the
        // leg would otherwise end at its own start.
        if (out.size() > 1 && near(px, target, kNearWaypointSq)) {
            break;
        }
    }
    return out;
}

// Rebuilds the track so that each leg fills exactly the time the metrics give it. The shape of
// each leg is kept, apart from points that merge with its ends. Points after the last leg's end
// are not carried over.
PixelTrack retimeTrackFromLeg(const AnalysisCourse& course, const AnalysisMetrics& metrics,
                              const PixelTrack& track) {
    if (track.points.empty() || metrics.legs.empty()) {
        return track;
    }
    const std::vector<Pixel> ordered = course.orderedPixels();
    // Only legs that both the metrics and the course have: the metrics may be stale.
    const std::size_t legs = std::min({metrics.legs.size(), course.controls.size(),
                                       ordered.empty() ? std::size_t{0} : ordered.size() - 1});

    PixelTrack out;
    out.source = track.source;
    // Points before time zero belong to no leg and are copied as they are.
    for (const auto& p : track.points) {
        if (p.tSec < -kWindowSlackSec) {
            out.points.push_back(p);
        }
    }

    for (std::size_t i = 0; i < legs; ++i) {
        const double s = legStartSec(metrics, static_cast<int>(i));
        const double e = legEndSec(metrics, static_cast<int>(i));
        const Pixel from = ordered[i];
        const Pixel target = ordered[i + 1];

        std::vector<PixelTrackPoint> legPoints = sliceLegPoints(track, s, e);
        // A leg with no points in its window becomes a straight line, so the track has no gap.
        if (legPoints.empty()) {
            legPoints = {{from.x, from.y, s}, {target.x, target.y, e}};
        }

        std::vector<Pixel> vertices{from};
        for (const auto& p : legPoints) {
            const Pixel px = pixelOf(p);
            if (near(px, target, kNearIntermediateSq)) {
                continue;
            }
            // Once a vertex has been added, a point back at the from pixel is a real part of the
            // path and stays.
            if (vertices.size() == 1 && near(px, from, kNearIntermediateSq)) {
                continue;
            }
            vertices.push_back(px);
        }
        vertices.push_back(target);

        // Each vertex takes the share of the time left that its own step has of the step plus
        // the straight way on to the control, so the control is reached exactly at e.
        std::vector<PixelTrackPoint> timed;
        timed.reserve(vertices.size());
        timed.push_back({from.x, from.y, s});
        for (std::size_t k = 1; k + 1 < vertices.size(); ++k) {
            const double p = timed.back().tSec;
            const double a = octileLength(vertices[k - 1], vertices[k]);
            const double b = octileLength(vertices[k], target);
            // For a leg from 0 to 100 s along a line from x = 0 to x = 100 with bends at 30 and
            // 60, the first gets 100 * 30 / 100 = 30 s, the second 30 + 70 * 30 / 70 = 60 s. When
            // both distances vanish, the vertex takes the end time instead of dividing by zero.
            const double t = a + b < 1e-9 ? e : p + (e - p) * a / (a + b);
            timed.push_back({vertices[k].x, vertices[k].y, t});
        }
        timed.push_back({target.x, target.y, e});

        // A later leg begins at the very pixel and time at which the previous one ended, so its
        // from point would stand in the track twice.
        const std::size_t skip = out.points.empty() ? 0 : 1;
        out.points.insert(out.points.end(), timed.begin() + static_cast<std::ptrdiff_t>(skip),
                          timed.end());
    }
    return out;
}

// Without a limit this is a plain copy. Each point is tested on its own, so the points need not be
// in time order.
std::vector<PixelTrackPoint> clipTrackToMaxSec(std::span<const PixelTrackPoint> points,
                                               std::optional<double> maxSec) {
    if (!maxSec) {
        return {points.begin(), points.end()};
    }
    std::vector<PixelTrackPoint> out;
    for (const auto& p : points) {
        if (p.tSec <= *maxSec + kWindowSlackSec) {
            out.push_back(p);
        }
    }
    return out;
}

// Adds up the splits from the start to the first gap: 60 s, 90.5 s, none, 30 s gives 150.5, as the
// time of anything after a missing split is unknown. Without a start the first leg has no
// beginning, so there is no limit at all.
std::optional<double> maxTimedTrackSec(const AnalysisCourse& course) {
    if (!course.start) {
        return std::nullopt;
    }
    double sum = 0.0;
    bool any = false;
    for (const auto& c : course.controls) {
        if (!c.split) {
            break;
        }
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*c.split).count();
        // The cast cuts off fractions of a millisecond, so a split shorter than 1 ms counts as
        // missing, like a negative one.
        if (ms < 1) {
            break;
        }
        sum += static_cast<double>(ms) / 1000.0;
        any = true;
    }
    return any ? std::optional<double>{sum} : std::nullopt;
}

// Seeds a fresh engine on each call, so repeated calls can give different walks. Pass an engine to
// the other overload to control the sequence.
PixelTrack generateBrownianLegTrack(const std::optional<PixelTrack>& track, int legIndex,
                                    const AnalysisCourse& course, const AnalysisMetrics& metrics,
                                    PixelTrackSource source) {
    std::random_device seed;
    std::mt19937 random(seed());
    return generateBrownianLegTrack(track, legIndex, course, metrics, source, random);
}

// Replaces one leg with a random walk between its ends. The course is only read, so the route
// figure of the control stays as it was. Without a track, the result starts from a single point at
// time zero, or from no points if the course has no pixels.
PixelTrack generateBrownianLegTrack(const std::optional<PixelTrack>& track, int legIndex,
                                    const AnalysisCourse& course, const AnalysisMetrics& metrics,
                                    PixelTrackSource source, std::mt19937& random) {
    const std::vector<Pixel> ordered = course.orderedPixels();
    PixelTrack base;
    if (track) {
        base = *track;
    } else if (!ordered.empty()) {
        base = startOnlyTrack(source, ordered.front());
    } else {
        base.source = source;
    }

    // The metrics may be stale and the pixels hostile: such a leg is left as it is rather than
    // indexed out of range or rounded into an undefined cell.
    if (!validLeg(course, ordered, legIndex) ||
        static_cast<std::size_t>(legIndex) >= metrics.legs.size()) {
        return base;
    }
    const auto i = static_cast<std::size_t>(legIndex);
    if (!usableLegEnd(ordered[i]) || !usableLegEnd(ordered[i + 1])) {
        return base;
    }

    const LegStats& leg = metrics.legs[i];
    // The walk runs on whole pixels, so each end may move by up to half a pixel per axis from the
    // exact position.
    const std::vector<GridPixel> cells =
        generateBrownianLeg(cellOf(ordered[i]), random, cellOf(ordered[i + 1]), leg.extraPx);
    const double start = legStartSec(metrics, legIndex);
    const std::vector<PixelTrackPoint> timed = timeAlongGridPath(cells, leg.minutes, start);
    // The replaced stretch is the leg's full window from the metrics, so the old points in it give
    // way to the walk.
    return stitchTrack(base, timed, source, start, legEndSec(metrics, legIndex));
}

}  // namespace korvalt
