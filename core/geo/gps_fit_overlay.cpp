/*
 * Corrects a recorded run on the map image in two steps: point times are shifted by a clock
 * offset, then the pixels between locked course points are bent towards the locks. The offset has
 * to come first because punch times are compared with the shifted times. The first step changes
 * only times and the second only positions. An overlay carries both corrections and is read back
 * from JSON leniently, so an index that does not fit the course survives reading and is passed
 * over when the locks are applied.
 */
#include "core/geo/gps_fit_overlay.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace korvalt {

namespace {

// Window ends and punch-time comparisons allow this much rounding in seconds.
constexpr double kTimeSlackSec = 1e-9;

// A lock key is decimal text with an optional sign, consumed whole; anything else (a fraction,
// an empty key, a number that does not fit) names no course point.
std::optional<int> parseLockIndex(std::string_view text) {
    // std::from_chars takes a minus but no plus, so the plus is stripped by hand. Without the
    // second check "+-5" would then read as -5.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc{} || ptr != end || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// A shift, rotation and scale in image pixels taking `fromA` to `toA` and `fromB` to `toB`.
struct SegmentSimilarity {
    Pixel fromA;
    Pixel toA;
    double scale;
    double cosTheta;
    double sinTheta;

    Pixel apply(double x, double y) const {
        const double dx = x - fromA.x;
        const double dy = y - fromA.y;
        return {toA.x + (dx * cosTheta - dy * sinTheta) * scale,
                toA.y + (dx * sinTheta + dy * cosTheta) * scale};
    }
};

// Example: pA (0,0), pB (10,0), lockA (5,5) and lockB (5,25) give scale 20/10 = 2 and a quarter
// turn, so the midpoint (5,0) goes to (5,15), halfway between the locks. Stretches shorter than
// 1e-6 pixels on either side give none, which also keeps the division below away from zero.
std::optional<SegmentSimilarity> segmentSimilarity(const Pixel& pA, const Pixel& pB,
                                                   const Pixel& lockA, const Pixel& lockB) {
    const double pdx = pB.x - pA.x;
    const double pdy = pB.y - pA.y;
    const double ldx = lockB.x - lockA.x;
    const double ldy = lockB.y - lockA.y;
    const double pLength = std::hypot(pdx, pdy);
    const double lLength = std::hypot(ldx, ldy);
    // Written as negations so that NaN lengths count as degenerate too.
    if (!(pLength >= 1e-6) || !(lLength >= 1e-6)) {
        return std::nullopt;
    }
    // The difference may fall outside -pi to pi; only its cosine and sine are used, so it needs no
    // wrapping.
    const double theta = std::atan2(ldy, ldx) - std::atan2(pdy, pdx);
    return SegmentSimilarity{pA, lockA, lLength / pLength, std::cos(theta), std::sin(theta)};
}

// The first of the points nearest in time to `t`; none when no point has a comparable time.
std::optional<std::size_t> nearestInTime(const std::vector<PixelTrackPoint>& points, double t) {
    std::optional<std::size_t> best;
    double bestGap = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < points.size(); ++i) {
        const double gap = std::abs(points[i].tSec - t);
        if (gap < bestGap) {
            bestGap = gap;
            best = i;
        }
    }
    return best;
}

}  // namespace

PunchLocks::PunchLocks(std::initializer_list<Entry> entries) {
    for (const auto& [index, pixel] : entries) {
        set(index, pixel);
    }
}

void PunchLocks::set(int index, const Pixel& pixel) {
    entries_.set(index, pixel);
}

bool PunchLocks::erase(int index) {
    return entries_.erase(index);
}

std::optional<Pixel> PunchLocks::find(int index) const {
    const Pixel* pixel = entries_.find(index);
    return pixel != nullptr ? std::optional<Pixel>(*pixel) : std::nullopt;
}

// An overlay with locks is not the identity even when each lock sits on its own course pixel,
// because the locks still bend the run.
bool GpsFitOverlay::isIdentity() const {
    return std::abs(clockOffsetSec) < 1e-9 && locks.empty();
}

GpsFitOverlay GpsFitOverlay::copyWith(PunchLocks newLocks) const {
    return {clockOffsetSec, std::move(newLocks)};
}

Json GpsFitOverlay::toJson() const {
    Json out = Json::object();
    out["clockOffsetSec"] = clockOffsetSec;
    Json lockJson = Json::object();
    for (const auto& [index, pixel] : locks) {
        lockJson[std::to_string(index)] = pixel.toJson();
    }
    out["locks"] = std::move(lockJson);
    return out;
}

GpsFitOverlay GpsFitOverlay::fromJson(const Json& json) {
    GpsFitOverlay out;
    if (!json.is_object()) {
        return out;
    }
    out.clockOffsetSec = json::optionalDouble(json, "clockOffsetSec").value_or(0.0);
    const auto lockJson = json.find("locks");
    // The clock offset read above is kept even when the locks are missing or malformed.
    if (lockJson == json.end() || !lockJson->is_object()) {
        return out;
    }
    for (const auto& [key, value] : lockJson->items()) {
        const auto index = parseLockIndex(key);
        if (!index || !value.is_object()) {
            continue;
        }
        // Different spellings such as "1" and "+1" name the same index; the one read later
        // replaces the pixel but keeps the earlier one's place. A missing coordinate reads as 0.
        out.locks.set(*index, {json::optionalDouble(value, "x").value_or(0.0),
                               json::optionalDouble(value, "y").value_or(0.0)});
    }
    return out;
}

GpsFitOverlay autofitLocks(std::span<const Pixel> orderedPixels) {
    GpsFitOverlay out;
    for (std::size_t i = 0; i < orderedPixels.size(); ++i) {
        out.locks.set(static_cast<int>(i), orderedPixels[i]);
    }
    return out;
}

std::vector<PixelTrackPoint> applyClockOffset(std::vector<PixelTrackPoint> points,
                                              double offsetSec) {
    if (offsetSec == 0.0 || std::abs(offsetSec) < 1e-12) {
        return points;
    }
    for (auto& p : points) {
        p.tSec += offsetSec;
    }
    return points;
}

std::vector<PixelTrackPoint> applyPunchLocks(std::span<const Pixel> orderedPixels,
                                             const PunchLocks& locks,
                                             std::vector<PixelTrackPoint> points,
                                             std::span<const double> punchTimes) {
    if (points.size() < 2 || locks.size() < 2) {
        return points;
    }
    std::vector<std::pair<int, Pixel>> usable;
    for (const auto& [index, pixel] : locks) {
        // The sign is tested first, since a negative index cast to size_t would turn into a huge
        // number.
        if (index >= 0 && static_cast<std::size_t>(index) < orderedPixels.size()) {
            usable.emplace_back(index, pixel);
        }
    }
    if (usable.size() < 2) {
        return points;
    }
    // Locks come in insertion order, but stretches must join neighbours along the course: locks
    // set as 3, 0, 2 give the stretches 0 to 2 and 2 to 3.
    std::sort(usable.begin(), usable.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });

    // Every stretch is bent from the positions as given, so one stretch's result never feeds
    // another's. Where two stretches share a lock, the later one moves the shared point; both
    // send the point nearest the shared punch time onto that lock, so the run passes through it.
    std::vector<PixelTrackPoint> result = points;
    for (std::size_t k = 0; k + 1 < usable.size(); ++k) {
        const auto& [indexA, lockA] = usable[k];
        const auto& [indexB, lockB] = usable[k + 1];
        const auto a = static_cast<std::size_t>(indexA);
        const auto b = static_cast<std::size_t>(indexB);
        // A lock without a usable time is not bridged: with locks 0, 2 and 5 and no time for 2,
        // both stretches are skipped and 0 is not joined to 5.
        if (a >= punchTimes.size() || b >= punchTimes.size()) {
            continue;
        }
        const double tA = punchTimes[a];
        const double tB = punchTimes[b];
        // Punch times must be finite and strictly increasing within a stretch; equal or reversed
        // times leave no window to bend.
        if (!std::isfinite(tA) || !std::isfinite(tB) || tB <= tA + kTimeSlackSec) {
            continue;
        }
        const auto nearA = nearestInTime(points, tA);
        const auto nearB = nearestInTime(points, tB);
        if (!nearA || !nearB) {
            continue;
        }
        const Pixel pA{points[*nearA].x, points[*nearA].y};
        const Pixel pB{points[*nearB].x, points[*nearB].y};
        // When both punches share the same nearest point the track side has zero length, so the
        // stretch is skipped.
        const auto similarity = segmentSimilarity(pA, pB, lockA, lockB);
        if (!similarity) {
            continue;
        }
        for (std::size_t i = 0; i < points.size(); ++i) {
            const double t = points[i].tSec;
            // Membership goes by time and not by position in the list; the slack keeps a point
            // whose time differs from a window end only by rounding.
            if (t >= tA - kTimeSlackSec && t <= tB + kTimeSlackSec) {
                const Pixel moved = similarity->apply(points[i].x, points[i].y);
                result[i].x = moved.x;
                result[i].y = moved.y;
            }
        }
    }
    return result;
}

std::vector<PixelTrackPoint> applyGpsFitOverlay(std::span<const Pixel> orderedPixels,
                                                const GpsFitOverlay& overlay,
                                                std::vector<PixelTrackPoint> points,
                                                std::span<const double> punchTimes) {
    return applyPunchLocks(orderedPixels, overlay.locks,
                           applyClockOffset(std::move(points), overlay.clockOffsetSec), punchTimes);
}

}  // namespace korvalt
