#include "app/view_models/map_clip.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace korvalt {

std::optional<MapLeg> clipSegment(const Pixel& a, const Pixel& b, const MapRect& rect) {
    if (!isFinitePixel(a) || !isFinitePixel(b)) {
        return std::nullopt;
    }
    // Liang–Barsky: the parameter range [t0, t1] of a + t (b − a) inside each slab.
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    double t0 = 0.0;
    double t1 = 1.0;
    const auto slab = [&](double p, double q) {
        if (p == 0.0) {
            return q >= 0.0;  // parallel to this edge: inside or out for the whole length
        }
        const double t = q / p;
        if (p < 0.0) {
            if (t > t1) {
                return false;
            }
            t0 = std::max(t0, t);
        } else {
            if (t < t0) {
                return false;
            }
            t1 = std::min(t1, t);
        }
        return true;
    };
    if (!slab(-dx, a.x - rect.left) || !slab(dx, rect.right - a.x) || !slab(-dy, a.y - rect.top) ||
        !slab(dy, rect.bottom - a.y)) {
        return std::nullopt;
    }
    const auto at = [&](double t) {
        return t == 0.0 ? a : (t == 1.0 ? b : Pixel{a.x + t * dx, a.y + t * dy});
    };
    return MapLeg{at(t0), at(t1)};
}

std::vector<std::vector<Pixel>> clipPolyline(std::span<const Pixel> points, const MapRect& rect) {
    std::vector<std::vector<Pixel>> runs;
    std::vector<Pixel> run;
    const auto endRun = [&] {
        if (run.size() >= 2) {
            runs.push_back(std::move(run));
        }
        run.clear();
    };
    std::optional<Pixel> previous;
    for (const Pixel& p : points) {
        if (!isFinitePixel(p)) {
            continue;
        }
        if (!previous) {
            previous = p;
            continue;
        }
        const Pixel a = *previous;
        previous = p;
        const bool aIn = rect.contains(a);
        const bool bIn = rect.contains(p);
        if (aIn && bIn) {
            if (run.empty()) {
                run.push_back(a);
            }
            run.push_back(p);
            continue;
        }
        const std::optional<MapLeg> inside = clipSegment(a, p, rect);
        if (aIn) {
            if (run.empty()) {
                run.push_back(a);
            }
            if (inside) {
                run.push_back(inside->to);
            }
            endRun();
        } else if (bIn) {
            endRun();
            if (inside) {
                run.push_back(inside->from);
            }
            run.push_back(p);
        } else {
            endRun();
            if (inside) {
                runs.push_back({inside->from, inside->to});
            }
        }
    }
    endRun();
    return runs;
}

std::vector<Pixel> simplifyPolyline(std::span<const Pixel> points, double tolerance) {
    if (points.size() <= 2 || !(tolerance > 0.0)) {
        return {points.begin(), points.end()};
    }
    const double limit = tolerance * tolerance;
    std::vector<char> keep(points.size(), 0);
    keep.front() = 1;
    keep.back() = 1;
    // Ranges still to split, as [first, last] index pairs; a stack keeps it free of recursion.
    std::vector<std::pair<std::size_t, std::size_t>> ranges = {{0, points.size() - 1}};
    while (!ranges.empty()) {
        const auto [first, last] = ranges.back();
        ranges.pop_back();
        if (last <= first + 1) {
            continue;
        }
        const Pixel& a = points[first];
        const Pixel& b = points[last];
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        const double length2 = dx * dx + dy * dy;
        double worst = -1.0;
        std::size_t worstAt = first;
        for (std::size_t i = first + 1; i < last; ++i) {
            const Pixel& p = points[i];
            // Distance to the segment a–b (to its nearer end beyond either end).
            double t = length2 > 0.0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0;
            t = std::clamp(t, 0.0, 1.0);
            const double ex = a.x + t * dx - p.x;
            const double ey = a.y + t * dy - p.y;
            const double d2 = ex * ex + ey * ey;
            if (d2 > worst) {
                worst = d2;
                worstAt = i;
            }
        }
        if (worst > limit) {
            keep[worstAt] = 1;
            ranges.push_back({first, worstAt});
            ranges.push_back({worstAt, last});
        }
    }
    std::vector<Pixel> kept;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (keep[i] != 0) {
            kept.push_back(points[i]);
        }
    }
    return kept;
}

std::vector<ColoredRun> colorRuns(std::span<const ColoredPixelSegment> segments) {
    std::vector<ColoredRun> runs;
    bool open = false;  // whether the last run may take the next segment
    for (const ColoredPixelSegment& segment : segments) {
        if (!isFinitePixel(segment.a) || !isFinitePixel(segment.b)) {
            open = false;
            continue;
        }
        if (open && runs.back().color == segment.color && runs.back().points.back() == segment.a) {
            runs.back().points.push_back(segment.b);
            continue;
        }
        runs.push_back({segment.color, {segment.a, segment.b}});
        open = true;
    }
    return runs;
}

}  // namespace korvalt
