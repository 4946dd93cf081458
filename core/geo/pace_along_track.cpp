/*
 * Turns a timed pixel track into paces for colouring and into evenly timed dots.
 * `paceAlongPixelTrack` filters the steps, settles one metres-per-pixel scale for all of them and
 * then computes each pace, which `paceColorArgb` can map to a colour. `tickDotsAlongTrack` walks
 * the same kind of track by time and interpolates positions. Points are taken in the order given,
 * without sorting.
 */
#include "core/geo/pace_along_track.h"

#include <algorithm>
#include <cmath>

namespace korvalt {

namespace {

struct Candidate {
    Pixel a;
    Pixel b;
    double pxLen;
    double t0;
    double t1;
};

// Blends red, green and blue separately, rounded to whole values; the alpha bits of both inputs
// are ignored and the result is opaque.
std::uint32_t lerpArgb(std::uint32_t from, std::uint32_t to, double t) {
    auto channel = [&](int shift) -> std::uint32_t {
        const double f = static_cast<double>((from >> shift) & 0xFFu);
        const double g = static_cast<double>((to >> shift) & 0xFFu);
        const double c = std::clamp(std::round(f + (g - f) * t), 0.0, 255.0);
        return static_cast<std::uint32_t>(c) << shift;
    };
    return 0xFF000000u | channel(16) | channel(8) | channel(0);
}

}  // namespace

std::vector<PaceSegment> paceAlongPixelTrack(std::span<const PixelTrackPoint> points,
                                             std::optional<double> endSec,
                                             std::optional<double> metresPerPixel, double greenPace,
                                             double redPace) {
    if (points.size() < 2) {
        return {};
    }
    const double end = endSec.value_or(points.back().tSec);

    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const PixelTrackPoint& p = points[i];
        const PixelTrackPoint& q = points[i + 1];
        // The small tolerances keep a step that touches 0 or `end` despite rounding. A step that
        // begins before `end` and finishes after it is kept whole, not cut.
        if (q.tSec < -1e-9 || p.tSec > end + 1e-9 || q.tSec - p.tSec <= 1e-9) {
            continue;
        }
        candidates.push_back(
            {{p.x, p.y}, {q.x, q.y}, std::hypot(q.x - p.x, q.y - p.y), p.tSec, q.tSec});
    }
    if (candidates.empty()) {
        return {};
    }

    double scale = 1.0;
    if (metresPerPixel && *metresPerPixel > 0.0) {
        scale = *metresPerPixel;
    } else {
        // Reads the track as if a pixel were a metre, then scales so that the upper-middle pace
        // sits midway between green and red.
        std::vector<double> raw;
        for (const auto& c : candidates) {
            if (c.pxLen >= 1e-6) {
                // Minutes over kilometres: 30 s across 100 px, read as 100 m, is 0.5 / 0.1 = 5.
                const double pace = ((c.t1 - c.t0) / 60.0) / (c.pxLen / 1000.0);
                // A hostile coordinate can make a pace that no sort may see.
                if (std::isfinite(pace)) {
                    raw.push_back(pace);
                }
            }
        }
        if (!raw.empty()) {
            // Only the middle one counts: a selection finds it without sorting the rest.
            const auto middleAt = raw.begin() + static_cast<std::ptrdiff_t>(raw.size() / 2);
            std::nth_element(raw.begin(), middleAt, raw.end());
            const double middle = *middleAt;
            if (middle > 1e-9) {
                // Pace falls as the scale grows. With paces 4 and 8 and a middle of 12, the scale
                // is 12 / 6 = 2, and the middle step then reads 12 / 2 = 6.
                scale = middle / ((greenPace + redPace) / 2.0);
            }
        }
    }

    std::vector<PaceSegment> out;
    out.reserve(candidates.size());
    for (const auto& c : candidates) {
        std::optional<double> pace;
        // Written as a negation, the test gives a NaN length a NaN pace, not a missing one.
        if (!(c.pxLen < 1e-6)) {
            pace = ((c.t1 - c.t0) / 60.0) / (c.pxLen * scale / 1000.0);
        }
        out.push_back({c.a, c.b, pace});
    }
    return out;
}

std::uint32_t paceColorArgb(double greenPace, double pace, double redPace) {
    const double lo = std::min(greenPace, redPace);
    const double hi = std::max(greenPace, redPace);
    double t = 0.5;
    if (hi > lo + 1e-9) {
        // For paces 4 and 8, a pace of 7 gives t = 0.75: it falls in the upper half and is blended
        // halfway from yellow to red.
        t = (pace - lo) / (hi - lo);
        // A NaN pace has no place on the ramp; it takes the middle rather than an undefined
        // channel value.
        t = std::isnan(t) ? 0.5 : std::clamp(t, 0.0, 1.0);
    }
    if (t > 0.5) {
        return lerpArgb(kPaceYellowArgb, kPaceRedArgb, (t - 0.5) * 2.0);
    }
    return lerpArgb(kPaceGreenArgb, kPaceYellowArgb, t * 2.0);
}

std::vector<Pixel> tickDotsAlongTrack(std::span<const PixelTrackPoint> points,
                                      std::optional<double> endSec, double stepSec) {
    if (points.empty() || !(stepSec > 0.0) || !std::isfinite(stepSec)) {
        return {};
    }
    double end = endSec.value_or(points.back().tSec);
    if (!std::isfinite(end) || end < stepSec) {
        return {};
    }
    end += 1e-9;

    std::vector<Pixel> dots;
    std::size_t i = 0;
    // Counting steps rather than dots also bounds a run of steps that yield no dot.
    std::size_t steps = 0;
    for (double t = stepSec; t <= end && steps < kMaxTickDots; t += stepSec, ++steps) {
        // `i` only moves forward, since `t` rises, so the points are passed over once however many
        // dots there are.
        while (i + 1 < points.size() && points[i + 1].tSec < t) {
            ++i;
        }
        if (i + 1 >= points.size()) {
            break;
        }
        const PixelTrackPoint& a = points[i];
        const PixelTrackPoint& b = points[i + 1];
        const double span = b.tSec - a.tSec;
        if (span <= 1e-12) {
            continue;
        }
        // The clamp holds the first position while `t` is still before the first point's time.
        const double f = std::clamp((t - a.tSec) / span, 0.0, 1.0);
        dots.push_back({a.x + f * (b.x - a.x), a.y + f * (b.y - a.y)});
    }
    return dots;
}

}  // namespace korvalt
