#include "core/geo/pixel_track_resample.h"

#include <algorithm>
#include <cmath>

namespace korvalt {

namespace {

PixelTrackPoint between(const PixelTrackPoint& a, const PixelTrackPoint& b, double tSec) {
    const double span = b.tSec - a.tSec;
    const double f = span >= 1e-9 ? (tSec - a.tSec) / span : 0.0;
    return {a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), tSec};
}

}  // namespace

PixelTrackPoint interpolatePixelTrackAt(std::span<const PixelTrackPoint> points, double tSec) {
    if (points.empty()) {
        return {0.0, 0.0, tSec};
    }
    const PixelTrackPoint& first = points.front();
    const PixelTrackPoint& last = points.back();
    if (tSec <= first.tSec) {
        return {first.x, first.y, tSec};
    }
    if (tSec >= last.tSec) {
        return {last.x, last.y, tSec};
    }
    // A time that compares false with everything (NaN).
    if (std::isnan(tSec)) {
        return {last.x, last.y, tSec};
    }
    // The playhead asks for this on every frame of a long track, so the segment is found by a
    // binary search on time: the first point from the second on at or after `tSec`.
    const auto it = std::lower_bound(points.begin() + 1, points.end(), tSec,
                                     [](const PixelTrackPoint& p, double t) { return p.tSec < t; });
    const auto i = static_cast<std::size_t>(it - points.begin());
    return between(points[i - 1], points[i], tSec);
}

std::vector<PixelTrackPoint> resamplePixelTrack1s(std::span<const PixelTrackPoint> points) {
    std::vector<PixelTrackPoint> sorted;
    sorted.reserve(points.size());
    for (const PixelTrackPoint& p : points) {
        if (std::isfinite(p.tSec)) {
            sorted.push_back(p);
        }
    }
    if (sorted.empty()) {
        return {};
    }
    if (sorted.size() == 1) {
        return {{sorted.front().x, sorted.front().y, 0.0}};
    }
    std::stable_sort(
        sorted.begin(), sorted.end(),
        [](const PixelTrackPoint& a, const PixelTrackPoint& b) { return a.tSec < b.tSec; });

    const PixelTrackPoint& first = sorted.front();
    const PixelTrackPoint& last = sorted.back();
    const double endT = last.tSec;
    const double wholeEnd = std::floor(endT);
    const double lastSecond = std::min(wholeEnd, kResampleMaxSeconds);

    std::vector<PixelTrackPoint> out;
    if (lastSecond >= 0.0) {
        out.reserve(static_cast<std::size_t>(lastSecond) + 2);
    }
    // The seconds rise, so the segment holding each one is found by walking forward instead of
    // searching from the start every time; the result is what interpolatePixelTrackAt gives.
    std::size_t seg = 1;
    for (double i = 0.0; i <= lastSecond; i += 1.0) {
        if (i <= first.tSec) {
            out.push_back({first.x, first.y, i});
            continue;
        }
        if (i >= endT) {
            out.push_back({last.x, last.y, i});
            continue;
        }
        while (sorted[seg].tSec < i) {
            ++seg;
        }
        out.push_back(between(sorted[seg - 1], sorted[seg], i));
    }
    if (std::fabs(endT - wholeEnd) > 1e-6 && endT <= kResampleMaxSeconds) {
        out.push_back({last.x, last.y, endT});
    }
    return out;
}

std::vector<Pixel> pixelTrackUntilTSec(std::span<const PixelTrackPoint> points, double tSec) {
    if (points.empty()) {
        return {};
    }
    // Everything before the first point later than the playhead, found by a binary search.
    const double limit = tSec + 1e-6;
    const auto end =
        std::upper_bound(points.begin(), points.end(), limit,
                         [](double t, const PixelTrackPoint& p) { return t < p.tSec; });
    std::vector<Pixel> out;
    out.reserve(static_cast<std::size_t>(end - points.begin()) + 1);
    for (auto it = points.begin(); it != end; ++it) {
        out.push_back({it->x, it->y});
    }
    const PixelTrackPoint e = interpolatePixelTrackAt(points, tSec);
    if (out.empty()) {
        return {{e.x, e.y}};
    }
    if (!(std::fabs(e.x - out.back().x) <= 1e-6 && std::fabs(e.y - out.back().y) <= 1e-6)) {
        out.push_back({e.x, e.y});
    }
    return out;
}

}  // namespace korvalt
