/*
 * Projects GPS fixes onto the map and joins the visible ones into one polyline that ends at the
 * course marks' own pixels. The finish instant picks the walk: newest to oldest without one,
 * forward through a time window with one. Hidden points are dropped without splitting the line, so
 * their visible neighbours are joined directly.
 */
#include "core/geo/track_draw.h"

#include "core/geo/haversine.h"

namespace korvalt {

namespace {

// The runner counts as back at the start within this distance.
constexpr double kStartPassM = 15.0;

std::optional<Pixel> visiblePixel(const std::optional<MapEntity>& mark,
                                  const std::function<bool(const Pixel&)>& isVisible) {
    if (!mark || !mark->pixel || !isVisible(*mark->pixel)) {
        return std::nullopt;
    }
    return mark->pixel;
}

}  // namespace

std::vector<Pixel> buildVisibleTrackPixels(const CourseState& courseState,
                                           std::optional<Instant> finishInstant,
                                           std::optional<Instant> startInstant,
                                           const std::function<bool(const Pixel&)>& isVisible,
                                           std::span<const TrackPoint> track,
                                           const SimilarityTransform& transform) {
    if (!courseState.start) {
        return {};
    }
    std::vector<Pixel> out;

    if (!finishInstant) {
        const GpsPoint startGps = courseState.start->gps;
        for (auto it = track.rbegin(); it != track.rend(); ++it) {
            const Pixel p = transform.gpsToPixel(it->gps());
            if (isVisible(p)) {
                out.push_back(p);
            }
            // Tested on hidden fixes too, and after the push, so the fix that ends the walk is
            // itself kept if visible. At 40, 12 and 30 m, newest first, the 30 m fix is not
            // reached.
            if (haversineM(it->gps(), startGps) <= kStartPassM) {
                break;
            }
        }
        if (const auto start = visiblePixel(courseState.start, isVisible)) {
            if (out.empty() || out.back() != *start) {
                out.push_back(*start);
            }
        }
        return out;
    }

    if (!courseState.finish) {
        return {};
    }
    const Instant from = startInstant    ? *startInstant
                         : track.empty() ? *finishInstant
                                         : track.front().t;
    const Instant to = *finishInstant;
    for (const auto& fix : track) {
        // Skips rather than stops, so a fix out of time order does not cut off later ones inside
        // the window.
        if (fix.t < from || fix.t > to) {
            continue;
        }
        const Pixel p = transform.gpsToPixel(fix.gps());
        if (isVisible(p)) {
            out.push_back(p);
        }
    }
    if (const auto start = visiblePixel(courseState.start, isVisible)) {
        if (out.empty() || out.front() != *start) {
            out.insert(out.begin(), *start);
        }
    }
    if (const auto finish = visiblePixel(courseState.finish, isVisible)) {
        // Compared after the start is in place: with no visible fix and both marks on one pixel, a
        // single point remains.
        if (out.empty() || out.back() != *finish) {
            out.push_back(*finish);
        }
    }
    return out;
}

}  // namespace korvalt
