#include "app/field/map_paint_positions.h"

#include <chrono>
#include <cmath>

#include "app/field/map_view.h"
#include "core/geo/haversine.h"
#include "core/geo/pixel_track_resample.h"
#include "core/geo/track_lookup.h"

namespace korvalt {

namespace {

double distanceSq(const Pixel& a, const Pixel& b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return dx * dx + dy * dy;
}

double angleFromTo(const Pixel& from, const Pixel& to) {
    return std::atan2(to.y - from.y, to.x - from.x);
}

}  // namespace

std::uint32_t placementBlinkColor(double blinkValue) {
    return blinkValue >= 0.5 ? kBlinkRedArgb : kBlinkOrangeArgb;
}

std::uint32_t meSecondParityColor(std::int64_t localSeconds) {
    return localSeconds % 2 != 0 ? kBlinkRedArgb : kBlinkOrangeArgb;
}

ImageViewport imageViewport(const FieldSession::MapView& map, ViewSize stage) {
    const MapLayout l = layout(map, stage);
    return ImageViewport::fromLayout(l.scale(),
                                     ImageSize{double(map.imageWidthPx), double(map.imageHeightPx)},
                                     l.left, l.top, stage);
}

std::optional<TrackPoint> currentGpsTrackPointAt(const FieldSession& s, double tSec) {
    if (!s.tracks.gpsT0 || s.tracks.rawGps.empty() || !std::isfinite(tSec)) {
        return std::nullopt;
    }
    const auto ms = std::chrono::milliseconds(std::llround(tSec * 1000.0));
    return nearestTrackPoint(s.tracks.rawGps, *s.tracks.gpsT0 + ms);
}

std::optional<GpsPoint> gpsAtPlayhead(const FieldSession& s) {
    const double t = s.show.playTSec;
    if (s.tracks.gpsT0 && !s.tracks.rawGps.empty()) {
        return interpolateGpsTrackAtTSec(*s.tracks.gpsT0, s.tracks.rawGps, t);
    }
    const auto& track = s.tracks.modeTracks[WorkMode::gpsFact];
    if (track && !track->points.empty() && s.georef.transform) {
        const PixelTrackPoint p = interpolatePixelTrackAt(track->points, t);
        return s.georef.transform->pixelToGps({p.x, p.y});
    }
    return std::nullopt;
}

std::optional<double> pixelTrackAngleAt(std::span<const PixelTrackPoint> points, double tSec) {
    if (points.size() < 2) {
        return std::nullopt;
    }
    const PixelTrackPoint here = interpolatePixelTrackAt(points, tSec);
    const Pixel p{here.x, here.y};
    // Points at or after the playhead cannot lie behind the runner; the rest are walked back
    // from the newest, found by a binary search so a long track costs no scan from its end.
    auto it = std::lower_bound(points.begin(), points.end(), tSec,
                               [](const PixelTrackPoint& q, double t) { return q.tSec < t; });
    while (it != points.begin()) {
        --it;
        const Pixel q{it->x, it->y};
        if (distanceSq(q, p) >= kMinHeadingDistanceSq) {
            return angleFromTo(q, p);
        }
    }
    return std::nullopt;
}

std::optional<double> gpsAngleRadAtCurrent(const FieldSession& s,
                                           const SimilarityTransform& transform) {
    const auto& fixes = s.tracks.rawGps;
    if (fixes.size() < 2) {
        return std::nullopt;
    }
    const Pixel last = transform.gpsToPixel(fixes.back().gps());
    for (auto i = fixes.size() - 1; i-- > 0;) {
        const Pixel q = transform.gpsToPixel(fixes[i].gps());
        if (distanceSq(q, last) >= kMinHeadingDistanceSq) {
            return angleFromTo(q, last);
        }
    }
    return std::nullopt;
}

std::optional<double> gpsAngleRadAtPlayhead(const FieldSession& s,
                                            const SimilarityTransform& transform) {
    const auto& fixes = s.tracks.rawGps;
    if (fixes.size() < 2 || !s.tracks.gpsT0) {
        return std::nullopt;
    }
    const auto current = currentGpsTrackPointAt(s, s.show.playTSec);
    if (!current) {
        return std::nullopt;
    }
    const Pixel p = transform.gpsToPixel(current->gps());
    const Instant head =
        *s.tracks.gpsT0 + std::chrono::milliseconds(std::llround(s.show.playTSec * 1000.0));
    for (auto i = fixes.size(); i-- > 0;) {
        if (fixes[i].t >= head) {
            continue;
        }
        const Pixel q = transform.gpsToPixel(fixes[i].gps());
        if (distanceSq(q, p) >= kMinHeadingDistanceSq) {
            return angleFromTo(q, p);
        }
    }
    return std::nullopt;
}

std::optional<double> meAngleRad(const FieldSession& s, const SimilarityTransform& transform,
                                 bool atPlayhead) {
    const auto& prev = s.pointer.prevMePixel;
    const auto& last = s.pointer.lastMePixel;
    if (prev && last && distanceSq(*prev, *last) >= kMinHeadingDistanceSq) {
        return angleFromTo(*prev, *last);
    }
    return atPlayhead ? gpsAngleRadAtPlayhead(s, transform) : gpsAngleRadAtCurrent(s, transform);
}

void rememberMePixel(FieldSession::Pointer& pointer, const Pixel& pixel) {
    if (pointer.lastMePixel && distanceSq(*pointer.lastMePixel, pixel) >= kMinHeadingDistanceSq) {
        pointer.prevMePixel = pointer.lastMePixel;
    }
    pointer.lastMePixel = pixel;
}

std::optional<double> accuracyRadiusImagePx(const SimilarityTransform& transform,
                                            std::optional<double> metres) {
    if (!metres || !(*metres > 0.0)) {
        return std::nullopt;
    }
    const GpsPoint ref = transform.referenceGps;
    const Pixel a = transform.gpsToPixel(ref);
    const Pixel b = transform.gpsToPixel(fromEnu(EnuMeters{*metres, 0.0}, ref));
    const double r = std::sqrt(distanceSq(a, b));
    if (std::isfinite(r) && r > 0.0) {
        return r;
    }
    return std::nullopt;
}

}  // namespace korvalt
