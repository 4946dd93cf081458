/*
 * Builds a made-up run over a drawn course, as pixel points and as matching GPS fixes. The course
 * vertices are first widened into a longer path, which is timed at constant speed and sampled once
 * a second. A transform fixed by the start and finish positions then turns each sample into a fix.
 * Course vertices stay in the path unchanged, and that is how control times are found again
 * afterwards. Input is checked before this work starts, because the helpers rely on a course with
 * length and an image at least two pixels wide and high.
 */
#include "core/geo/demo_test_track.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "base/errors.h"
#include "core/geo/haversine.h"
#include "core/geo/similarity.h"

namespace korvalt {

namespace {

constexpr double kBendDepth = 0.18;
constexpr double kMinDetourPx = 40.0;
constexpr double kDetourShare = 0.18;
constexpr double kDetourGrowth = 1.35;
constexpr int kMaxGrowths = 12;
constexpr double kRequiredStretch = 1.5;
constexpr double kLoopOutside = 0.35;
constexpr GpsPoint kDefaultStart{55.75, 37.61};

struct TimedPixel {
    Pixel p;
    double t = 0.0;
};

double distance(const Pixel& a, const Pixel& b) {
    return std::hypot(b.x - a.x, b.y - a.y);
}

// The strict comparison keeps the first of several equally long legs. With fewer than two vertices
// the result is 0.
std::size_t longestLegIndex(const std::vector<Pixel>& vertices) {
    std::size_t best = 0;
    double bestLength = -1.0;
    for (std::size_t i = 0; i + 1 < vertices.size(); ++i) {
        const double length = distance(vertices[i], vertices[i + 1]);
        if (length > bestLength) {
            best = i;
            bestLength = length;
        }
    }
    return best;
}

// Bends a leg by moving its midpoint sideways by 0.18 of the leg's length. From (100,100) to
// (200,100) the normal is (0,1), so the bend lies at (150,118) if the image has room for it. A leg
// of almost no length has no usable normal and stays straight.
std::vector<Pixel> inMapBend(const Pixel& p, const Pixel& q, double width, double height) {
    const double g = distance(p, q);
    if (g < 1e-6) {
        return {p, q};
    }
    const Pixel normal{-(q.y - p.y) / g, (q.x - p.x) / g};
    // The clamp keeps the bend at least one pixel inside the image. std::clamp needs its lower
    // bound not above its upper one, so both image sides must be at least 2, which
    // buildDemoTestTrack checks.
    const Pixel bend{
        std::clamp((p.x + q.x) / 2.0 + normal.x * kBendDepth * g, 1.0, width - 1.0),
        std::clamp((p.y + q.y) / 2.0 + normal.y * kBendDepth * g, 1.0, height - 1.0),
    };
    return {p, bend, q};
}

// How far from `origin` along `direction` the image edge lies.
double rayToImageEdge(const Pixel& origin, const Pixel& direction, double width, double height) {
    // Each axis the ray moves along gives the distance to the edge ahead, and the nearer one wins.
    // Components near zero are skipped, as dividing by them would give huge or undefined
    // distances.
    double best = std::numeric_limits<double>::infinity();
    if (direction.x > 1e-12) {
        best = std::min(best, (width - origin.x) / direction.x);
    } else if (direction.x < -1e-12) {
        best = std::min(best, (0.0 - origin.x) / direction.x);
    }
    if (direction.y > 1e-12) {
        best = std::min(best, (height - origin.y) / direction.y);
    } else if (direction.y < -1e-12) {
        best = std::min(best, (0.0 - origin.y) / direction.y);
    }
    if (std::isfinite(best) && best >= 0.0) {
        return best;
    }
    // Reached when the direction is practically zero or the origin already lies past the edge
    // ahead, which makes the distance negative. The smallest margin to an edge serves instead,
    // raised to at least 1 so that the reach stays positive.
    const double fallback = std::min({origin.x, origin.y, width - origin.x, height - origin.y});
    return std::clamp(fallback, 1.0, 1e9);
}

// The leg runs to its midpoint, out to `detour` pixels beyond the nearer image edge across it,
// and back to its end.
std::vector<Pixel> offMapLeg(const Pixel& p, const Pixel& q, double width, double height,
                             double detour) {
    const Pixel mid{(p.x + q.x) / 2.0, (p.y + q.y) / 2.0};
    const double g = distance(p, q);
    // Coincident ends have no perpendicular, so the x axis stands in and the leg still leaves the
    // map.
    const Pixel normal = g < 1e-6 ? Pixel{1.0, 0.0} : Pixel{-(q.y - p.y) / g, (q.x - p.x) / g};
    const double plus = rayToImageEdge(mid, normal, width, height);
    const double minus = rayToImageEdge(mid, {-normal.x, -normal.y}, width, height);
    Pixel direction = normal;
    double reach = plus;
    // The shorter way out wins. In a 300 by 200 image with the midpoint at (150,40) and the normal
    // (0,1), the edges are 160 and 40 pixels away; the run goes up, and a detour of 40 puts the
    // far point at (150,-40).
    if (plus > minus) {
        direction = {-normal.x, -normal.y};
        reach = minus;
    }
    const Pixel far{mid.x + direction.x * (reach + detour), mid.y + direction.y * (reach + detour)};
    return {p, mid, far, q};
}

std::vector<Pixel> detourVertices(const std::vector<Pixel>& vertices, double width, double height,
                                  double detour) {
    const std::size_t longest = longestLegIndex(vertices);
    std::vector<Pixel> path{vertices.front()};
    for (std::size_t i = 0; i + 1 < vertices.size(); ++i) {
        const std::vector<Pixel> leg =
            i == longest ? offMapLeg(vertices[i], vertices[i + 1], width, height, detour)
                         : inMapBend(vertices[i], vertices[i + 1], width, height);
        // Each leg begins where the last one ended, so its first point is skipped to avoid a
        // doubled vertex.
        path.insert(path.end(), leg.begin() + 1, leg.end());
    }
    return path;
}

// Lengthens the path by inserting one point above the image before the middle vertex, and a second
// one right of the image if the first is not enough. In a 300 by 200 image these lie at y = -70
// and x = 405. Existing vertices are kept, so controls can still be found in the result.
std::vector<Pixel> extendWithExtraLoop(const std::vector<Pixel>& path, double width, double height,
                                       double required) {
    if (path.size() < 2) {
        return path;
    }
    const std::size_t k = path.size() / 2;
    const Pixel above{path[k].x, -kLoopOutside * height};
    std::vector<Pixel> once = path;
    once.insert(once.begin() + static_cast<std::ptrdiff_t>(k), above);
    if (polylineLengthPx(once) >= required) {
        return once;
    }
    const Pixel beyond{(1.0 + kLoopOutside) * width, path[k].y};
    std::vector<Pixel> twice = path;
    twice.insert(twice.begin() + static_cast<std::ptrdiff_t>(k), {above, beyond});
    return twice;
}

// Spreads the total time over the path in proportion to distance, which gives one constant speed.
// Legs of 30 and 90 pixels in 60 seconds put the vertices at 0, 15 and 60 seconds.
std::vector<TimedPixel> timeAlong(const std::vector<Pixel>& path, double total) {
    std::vector<double> cumulative(path.size(), 0.0);
    for (std::size_t k = 1; k < path.size(); ++k) {
        cumulative[k] = cumulative[k - 1] + distance(path[k - 1], path[k]);
    }
    const double length = cumulative.back();
    // The negated comparison also catches a NaN length, and the division below never sees a length
    // near zero.
    if (!(length >= 1e-9)) {
        return {{path.front(), 0.0}, {path.back(), total}};
    }
    std::vector<TimedPixel> out;
    out.reserve(path.size());
    for (std::size_t k = 0; k < path.size(); ++k) {
        out.push_back({path[k], cumulative[k] / length * total});
    }
    return out;
}

// Finds the position at time t on the leg that contains it. Times outside the path hold the end
// position but keep the requested t. Between (0,0) at 10 s and (100,0) at 30 s, t = 15 gives f =
// 0.25 and x = 25.
PixelTrackPoint lerpTimed(const std::vector<TimedPixel>& timed, double t) {
    if (t <= timed.front().t) {
        return {timed.front().p.x, timed.front().p.y, t};
    }
    if (t >= timed.back().t) {
        return {timed.back().p.x, timed.back().p.y, t};
    }
    std::size_t j = 1;
    while (j + 1 < timed.size() && timed[j].t < t) {
        ++j;
    }
    const TimedPixel& a = timed[j - 1];
    const TimedPixel& b = timed[j];
    const double span = b.t - a.t;
    // Coincident vertices share one time, and this avoids dividing by that zero span.
    const double f = span < 1e-9 ? 0.0 : (t - a.t) / span;
    return {a.p.x + f * (b.p.x - a.p.x), a.p.y + f * (b.p.y - a.p.y), t};
}

std::vector<PixelTrackPoint> resample1s(const std::vector<TimedPixel>& timed, double total) {
    const double whole = std::floor(total);
    std::vector<PixelTrackPoint> out;
    out.reserve(static_cast<std::size_t>(whole) + 2);
    for (double s = 0.0; s <= whole; s += 1.0) {
        out.push_back(lerpTimed(timed, s));
    }
    // A total of 90.5 s gives 91 points for seconds 0 to 90 and one more at 90.5. A whole total
    // already ends on its last second and gets no extra point.
    if (total - whole > 1e-6) {
        out.push_back(lerpTimed(timed, total));
    }
    return out;
}

// Looks up a control's time by its nearest path vertex. Controls are vertices of the path
// themselves, so the match is normally at distance zero; the first vertex wins a tie.
double timeAtVertex(const std::vector<TimedPixel>& timed, const Pixel& pixel) {
    double best = std::numeric_limits<double>::infinity();
    double at = timed.front().t;
    for (const auto& v : timed) {
        const double d = distance(v.p, pixel);
        if (d < best) {
            best = d;
            at = v.t;
        }
    }
    return at;
}

Duration roundedMs(double seconds) {
    return std::chrono::milliseconds{static_cast<std::int64_t>(std::round(seconds * 1000.0))};
}

}  // namespace

Instant demoTestTrackStartInstant() {
    using namespace std::chrono;
    // A fixed noon in UTC rather than the current clock, so equal input gives equal fix times.
    return Instant{sys_days{year{2026} / August / 18}} + hours{12};
}

double polylineLengthPx(std::span<const Pixel> pixels) {
    double total = 0.0;
    for (std::size_t k = 1; k < pixels.size(); ++k) {
        total += distance(pixels[k - 1], pixels[k]);
    }
    return total;
}

DemoTestTrack buildDemoTestTrack(const Pixel& finishPixel, std::optional<GpsPoint> finishGps,
                                 std::optional<GpsPoint> startGps,
                                 std::span<const Pixel> controlPixels, const Pixel& startPixel,
                                 Duration playTime, double courseLengthKm, DemoImageSize image) {
    std::vector<Pixel> vertices{startPixel};
    vertices.insert(vertices.end(), controlPixels.begin(), controlPixels.end());
    vertices.push_back(finishPixel);
    const double straight = polylineLengthPx(vertices);

    // Written so that NaN geometry or length fails here too.
    if (!(straight >= 1e-6) || !(courseLengthKm > 0.0) || image.width < 2 || image.height < 2) {
        throw ArgumentError("Need S/F geometry, Length > 0 and a map");
    }
    // The cast drops fractions, so 0.9 ms counts as 0 and is refused.
    if (std::chrono::duration_cast<std::chrono::milliseconds>(playTime).count() < 1) {
        throw ArgumentError("T_play must be > 0");
    }
    // This must come before sampling: even the 48 hours allowed give 172,801 points.
    if (playTime > kMaxDemoPlayTime) {
        throw ArgumentError("T_play must be at most 48 h");
    }
    const double total = toSeconds(playTime);
    const auto width = static_cast<double>(image.width);
    const auto height = static_cast<double>(image.height);

    // The detour scales with the shorter image side: 800 pixels give 144, while a side under about
    // 222 pixels falls back to the minimum of 40.
    double detour = std::max(kMinDetourPx, kDetourShare * std::min(width, height));
    const double required = kRequiredStretch * straight;
    std::vector<Pixel> path = detourVertices(vertices, width, height, detour);
    // Each round rebuilds the path from the original vertices with a detour 1.35 times larger, so
    // bends do not pile up. The cap ends the loop at about 36.6 times the first detour, after
    // which the extra loop takes over.
    for (int growth = 0; growth < kMaxGrowths && polylineLengthPx(path) < required; ++growth) {
        detour *= kDetourGrowth;
        path = detourVertices(vertices, width, height, detour);
    }
    if (polylineLengthPx(path) < required) {
        path = extendWithExtraLoop(path, width, height, required);
    }

    const std::vector<TimedPixel> timed = timeAlong(path, total);

    DemoTestTrack out;
    out.startDefaulted = !startGps || !startGps->isPlausible();
    out.finishDefaulted = !finishGps || !finishGps->isPlausible();
    out.gpsStart = out.startDefaulted ? kDefaultStart : *startGps;

    // The map is taken as north-up at the scale that spreads the course length over the
    // straight course.
    const double metresPerPx = courseLengthKm * 1000.0 / straight;
    // Pixel y grows downwards and north grows upwards, hence the minus. At 5 m per pixel, a finish
    // 200 pixels right of and 100 above the start lies 1000 m east and 500 m north.
    out.gpsFinish = out.finishDefaulted ? fromEnu({(finishPixel.x - startPixel.x) * metresPerPx,
                                                   -(finishPixel.y - startPixel.y) * metresPerPx},
                                                  out.gpsStart)
                                        : *finishGps;

    // Only the start and finish tie pixels to positions here; the controls have no say in it.
    const auto transform =
        SimilarityTransform::tryCreate(out.gpsStart, startPixel, out.gpsFinish, finishPixel);
    if (!transform) {
        throw StateError("Test: cannot build GPS↔pixel transform");
    }

    out.pixelPoints = resample1s(timed, total);
    const Instant zero = demoTestTrackStartInstant();
    out.trackPoints.reserve(out.pixelPoints.size());
    for (const auto& p : out.pixelPoints) {
        const GpsPoint gps = transform->pixelToGps({p.x, p.y});
        TrackPoint fix;
        fix.lat = gps.lat;
        fix.lon = gps.lon;
        fix.t = zero + roundedMs(p.tSec);
        fix.trustLevel = GpsTrustLevel::ok;
        out.trackPoints.push_back(fix);
    }
    out.duration = playTime;
    for (const auto& c : controlPixels) {
        out.controlTimes.push_back(roundedMs(timeAtVertex(timed, c)));
    }
    // This is the length of the widened path, not the course length passed in: a 5 km course
    // stretched 1.5 times gives 7.5 km.
    out.lengthM = polylineLengthPx(path) * metresPerPx;
    return out;
}

}  // namespace korvalt
