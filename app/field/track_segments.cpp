// The track module's builders of drawn track pieces and landmark squares: GPS segments coloured
// by trust, pixel-track segments within the tail, pace segments, tick dots and the landmark
// squares with their replay colours. Every builder is const and runs at each build of the map
// stage, so each is one pass over its fixes, points or landmarks.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include "app/field/field_controller.h"
#include "app/services/gps_trust_colors.h"
#include "core/geo/pace_along_track.h"

namespace korvalt {

namespace {

constexpr std::uint32_t kTrackOkArgb = 0xFF00E676;
constexpr double kTrustSegmentOpacity = 0.9;
constexpr double kPaceSegmentOpacity = 0.95;
// Landmark colours of the GPS canvas.
constexpr std::uint32_t kLandmarkAmber = 0xFFFFB300;
constexpr std::uint32_t kLandmarkFoundRed = 0xFFFF0000;
constexpr std::uint32_t kLandmarkRejectedGrey = 0xFF9E9E9E;
constexpr std::uint32_t kLandmarkValidationPurple = 0xFF8E24AA;
constexpr std::uint32_t kLandmarkInTransformBlue = 0xFF1E88E5;
// Golden-angle steps keep neighbouring landmarks' labels apart.
constexpr double kLandmarkLabelAngleStep = 2.399963;
// Sums of decimal seconds land a hair off their exact value; a window edge holds within this.
constexpr double kSegmentTimeSlack = 1e-9;

// Scales the alpha the colour already carries and leaves its RGB bytes alone. The clamp keeps the
// product within one byte, so the shift loses no bits: 0xFF at 0.9 gives 229.5, which lround takes
// to 230, or 0xE6.
std::uint32_t segmentWithOpacity(std::uint32_t argb, double opacity) {
    const double alpha = static_cast<double>(argb >> 24) * std::clamp(opacity, 0.0, 1.0);
    return (static_cast<std::uint32_t>(std::lround(alpha)) << 24) | (argb & 0x00FFFFFFu);
}

double trackSecondsBetween(Instant from, Instant to) {
    return std::chrono::duration<double>(to - from).count();
}

// The lower edge of the tail window ending at `endSec`; -infinity keeps everything up to it.
double tailWindowStart(double endSec, double tailSec) {
    // A negative tail means the whole track: an end of 120 s with a tail of 30 starts at 90, with
    // a tail of -1 it has no lower edge. Zero and NaN would also fall into the unbounded case, so
    // the callers return early on both.
    return tailSec > 0 ? endSec - tailSec : -std::numeric_limits<double>::infinity();
}

// Compares the enumerators' underlying values, so their declared order decides the outcome.
// Reordering GpsTrustLevel would change the colour of mixed segments.
GpsTrustLevel worseTrust(GpsTrustLevel a, GpsTrustLevel b) {
    return static_cast<int>(a) >= static_cast<int>(b) ? a : b;
}

}  // namespace

std::vector<ColoredPixelSegment> FieldController::segmentsFromGpsTrack(
    const std::optional<SimilarityTransform>& transform, GpsSegmentOptions options) const {
    const auto& gpsTrack = s_.tracks.modeTracks[WorkMode::gpsFact];
    // Pace colouring works on the ready pixel track of gpsFact, so it needs neither the transform
    // nor the raw fixes and comes before their checks. With fewer than two points the trust
    // colours below are tried instead.
    if (options.speedColor && s_.show.rgVizPrefs.speedColors && gpsTrack &&
        gpsTrack->points.size() >= 2) {
        return speedSegmentsFromPixelTrack(gpsTrack->points, options.endSec);
    }
    const std::vector<TrackPoint>& fixes = s_.tracks.rawGps;
    const double tail = s_.tracks.trackTailSeconds;
    // NaN needs its own test: it compares false with everything, so tailWindowStart would read it
    // as an unlimited tail.
    if (!transform || fixes.size() < 2 || !s_.tracks.gpsT0 || tail == 0 || std::isnan(tail)) {
        return {};
    }
    const Instant t0 = *s_.tracks.gpsT0;
    // Times are seconds since gpsT0. Without an explicit end the last fix closes the window, which
    // relies on the fixes being in time order.
    const double endSec = options.endSec.value_or(trackSecondsBetween(t0, fixes.back().t));
    const double windowStart = tailWindowStart(endSec, tail);

    // An ok fix reads as weak while the course's start or finish was stamped with weak trust.
    const auto weakMark = [](const std::optional<MapEntity>& mark) {
        return mark && mark->gpsTrustLevel == GpsTrustLevel::weak;
    };
    const bool courseWeak = weakMark(s_.course.course.start) || weakMark(s_.course.course.finish);
    const auto trustOf = [courseWeak](const TrackPoint& fix) {
        // A fix without a level counts as ok and can then drop to weak with the course. Bad and
        // lost fixes keep their own level.
        const GpsTrustLevel level = fix.trustLevel.value_or(GpsTrustLevel::ok);
        return level == GpsTrustLevel::ok && courseWeak ? GpsTrustLevel::weak : level;
    };

    // These two lists grow together, so one index finds a fix and its trust in both.
    std::vector<GpsPoint> kept;
    std::vector<GpsTrustLevel> keptTrust;
    for (const TrackPoint& fix : fixes) {
        const double t = trackSecondsBetween(t0, fix.t);
        // A fix outside the window is dropped whole, so the line begins at the first fix inside
        // it. With fixes at 0, 10, 20 and 30 s and a tail of 15, the window starts at 15 and one
        // segment remains, from 20 to 30.
        if (t < windowStart - kSegmentTimeSlack || t > endSec + kSegmentTimeSlack) {
            continue;
        }
        kept.push_back(fix.gps());
        keptTrust.push_back(trustOf(fix));
    }
    if (kept.size() < 2) {
        return {};
    }
    const std::vector<Pixel> pixels = transform->gpsToPixels(kept);
    std::vector<ColoredPixelSegment> out;
    out.reserve(pixels.size() - 1);
    for (std::size_t i = 1; i < pixels.size(); ++i) {
        // The pixels must match the kept fixes one for one, since their index also reads
        // keptTrust. A segment takes the worse trust of its two ends.
        const GpsTrustLevel level = worseTrust(keptTrust[i - 1], keptTrust[i]);
        out.push_back({pixels[i - 1], pixels[i],
                       segmentWithOpacity(trustColor(level), kTrustSegmentOpacity)});
    }
    return out;
}

std::vector<ColoredPixelSegment> FieldController::segmentsFromPixelTrack(
    std::span<const PixelTrackPoint> points, std::optional<double> endSec, bool speedColors) const {
    // Both the caller's flag and the user's preference must be on. The tail is not passed on, so
    // pace segments reach back past the tail window.
    if (speedColors && s_.show.rgVizPrefs.speedColors) {
        return speedSegmentsFromPixelTrack(points, endSec);
    }
    const double tail = s_.tracks.trackTailSeconds;
    if (points.size() < 2 || tail == 0 || std::isnan(tail)) {
        return {};
    }
    const double end = endSec.value_or(points.back().tSec);
    const double windowStart = tailWindowStart(end, tail);
    const std::uint32_t color = segmentWithOpacity(kTrackOkArgb, kTrustSegmentOpacity);
    std::vector<ColoredPixelSegment> out;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const PixelTrackPoint& p = points[i - 1];
        const PixelTrackPoint& q = points[i];
        // Tests the segment rather than its points: one that crosses a window edge is kept uncut.
        // With points at 0, 10, 20 and 30 s and a tail of 15, both 10 to 20 and 20 to 30 are
        // drawn.
        if (q.tSec < windowStart - kSegmentTimeSlack || p.tSec > end + kSegmentTimeSlack) {
            continue;
        }
        out.push_back({{p.x, p.y}, {q.x, q.y}, color});
    }
    return out;
}

std::vector<ColoredPixelSegment> FieldController::speedSegmentsFromPixelTrack(
    std::span<const PixelTrackPoint> points, std::optional<double> endSec) const {
    const RgVizPrefs& viz = s_.show.rgVizPrefs;
    // Apart from the points, whatever shapes the result must be in this key. The builder below
    // reads the key and not the state, so a new input added there has to be added here too, or a
    // stored result could outlive its change.
    const PaceSegmentsMemo::Key key{endSec, metersPerPixel(), viz.greenPace, viz.redPace};
    return paceSegments_.get(points, key, [&] {
        const std::vector<PaceSegment> paced =
            paceAlongPixelTrack(points, key.endSec, key.metresPerPixel, key.greenPace, key.redPace);
        std::vector<ColoredPixelSegment> out;
        out.reserve(paced.size());
        for (const PaceSegment& piece : paced) {
            // A piece without a pace has no colour to take, so it leaves a gap in the line.
            if (!piece.pace) {
                continue;
            }
            out.push_back(
                {piece.a, piece.b,
                 segmentWithOpacity(paceColorArgb(key.greenPace, *piece.pace, key.redPace),
                                    kPaceSegmentOpacity)});
        }
        return out;
    });
}

std::optional<double> FieldController::metersPerPixel() const {
    const auto& transform = s_.georef.transform;
    // The negated comparison also turns away a NaN scale, and the limit keeps the division below
    // away from zero. The scale is pixels per metre, so 2 gives 0.5 m per pixel.
    if (!transform || !(std::abs(transform->scale) >= 1e-12)) {
        return std::nullopt;
    }
    return 1.0 / transform->scale;
}

std::vector<Pixel> FieldController::tickDotsFor(std::span<const PixelTrackPoint> points,
                                                std::optional<double> playheadSec) const {
    const double step = s_.show.rgVizPrefs.tickSec;
    // Written as a negation so that NaN is refused along with zero and negative steps.
    if (!(step > 0)) {
        return {};
    }
    return tickDotsAlongTrack(points, playheadSec, step);
}

std::uint32_t FieldController::landmarkDisplayColor(const LandmarkAnchor& landmark) const {
    // The checks run in order of precedence: a find the replay has not reached, then found, then
    // own planned, then usage. Moving one changes the colour of landmarks that fit several.
    const bool playing = s_.scenario.stage == FieldStage::play && s_.show.playing;
    if (playing && s_.tracks.gpsT0 && landmark.foundAtUtc &&
        landmark.planKind == LandmarkPlanKind::ownPlanned) {
        // Turns red only once the replay reaches the moment it was found.
        const double foundSec = trackSecondsBetween(*s_.tracks.gpsT0, *landmark.foundAtUtc);
        // The change comes 0.05 s early: a find at 100 s stays amber until the playhead reaches
        // 99.95. After that the status below decides.
        if (s_.show.playTSec + 0.05 < foundSec - kSegmentTimeSlack) {
            return kLandmarkAmber;
        }
    }
    if (landmark.findStatus == LandmarkFindStatus::found) {
        return kLandmarkFoundRed;
    }
    if (landmark.planKind == LandmarkPlanKind::ownPlanned) {
        return kLandmarkAmber;
    }
    switch (landmark.usage) {
        case LandmarkUsage::rejected:
            return kLandmarkRejectedGrey;
        case LandmarkUsage::validation:
            return kLandmarkValidationPurple;
        case LandmarkUsage::inTransform:
            return kLandmarkInTransformBlue;
    }
    return kLandmarkInTransformBlue;
}

double FieldController::landmarkPlayAlpha(const LandmarkAnchor& landmark) const {
    const bool playing = s_.scenario.stage == FieldStage::play && s_.show.playing;
    if (playing && s_.tracks.gpsT0) {
        // A find attempt flashes its landmark fully opaque while the replay passes it.
        for (const LandmarkFindAttempt& attempt : s_.georef.landmarkFindAttempts) {
            // Either id counts, so the landmark sought and the one the attempt was judged against
            // both flash.
            if (attempt.landmarkId != landmark.id && attempt.evaluatedLandmarkId != landmark.id) {
                continue;
            }
            const double at = trackSecondsBetween(*s_.tracks.gpsT0, attempt.atUtc);
            // The flash spans 0.45 s on each side: an attempt at 10 s shows from 9.55 to 10.45.
            if (std::abs(s_.show.playTSec - at) <= 0.45 + kSegmentTimeSlack) {
                return 1.0;
            }
        }
    }
    // Unknown trust is drawn as faintly as lost trust.
    if (!landmark.trustLevel) {
        return 0.55;
    }
    switch (*landmark.trustLevel) {
        case GpsTrustLevel::ok:
            return 1.0;
        case GpsTrustLevel::weak:
            return 0.75;
        case GpsTrustLevel::bad:
            return 0.9;
        case GpsTrustLevel::lost:
            return 0.55;
    }
    return 0.55;
}

std::vector<LandmarkSquareOverlay> FieldController::landmarkSquareOverlays() const {
    std::vector<LandmarkSquareOverlay> out;
    for (const LandmarkAnchor& landmark : s_.georef.landmarks) {
        if (!landmark.enabled) {
            continue;
        }
        LandmarkSquareOverlay square;
        square.pixel = landmark.pixel;
        square.color =
            segmentWithOpacity(landmarkDisplayColor(landmark), landmarkPlayAlpha(landmark));
        square.strokeScale = landmark.usage == LandmarkUsage::inTransform ? 1.2 : 1.0;
        // A sequence below 1 leaves the label and its angle at their defaults. The angle is not
        // wrapped to one turn: L3 gets about 7.2 rad.
        if (landmark.sequence >= 1) {
            square.label = "L" + std::to_string(landmark.sequence);
            square.labelAngleRad = landmark.sequence * kLandmarkLabelAngleStep;
        }
        out.push_back(std::move(square));
    }
    return out;
}

}  // namespace korvalt
