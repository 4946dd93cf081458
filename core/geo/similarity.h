#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/geo/gps_point.h"
#include "core/geo/pixel.h"
#include "core/models/gps_trust_level.h"
#include "core/models/track_point.h"

namespace korvalt {

// Weight of an anchor in a georeference fit, by how far its GPS position can be trusted.
double georeferenceWeight(GpsTrustLevel trust);

// One anchor of a fit: a GPS position and the map pixel where it lies. Only weight ratios
// matter; an entry whose weight is not above 0 takes no part in a fit.
struct WeightedAnchor {
    GpsPoint gps;
    Pixel pixel;
    double weight = 1.0;
};

// An anchor named by its key ("S", "F", "L<id>") so the robust fit can say which it kept.
// Callers pass each key once.
struct KeyedWeightedAnchor {
    GpsPoint gps;
    std::string key;
    Pixel pixel;
    double weight = 1.0;
};

struct RobustSimilarityResult;

// Rotation, uniform scale and shift between the local metric plane about `originGps` and the
// map image. North is up on the map, so a northward offset decreases pixel y.
struct SimilarityTransform {
    // The position about which the local plane is taken; maps exactly onto `originPixel`.
    GpsPoint originGps;
    Pixel originPixel;
    // Map pixels per metre on the local plane; always finite and above 0.
    double scale = 1.0;
    // Radians, counter-clockwise from the local plane (east right, north up) to the map with y
    // pointing up; not normalised.
    double rotation = 0.0;
    // A position at one of the anchors, where callers turn a radius in metres into pixels.
    GpsPoint referenceGps;

    Pixel gpsToPixel(const GpsPoint& gps) const;
    GpsPoint pixelToGps(const Pixel& pixel) const;
    // gpsToPixel over many positions at once, with the cosine of the origin's latitude and the
    // rotation's sine and cosine taken once; every pixel equals gpsToPixel's exactly.
    std::vector<Pixel> gpsToPixels(std::span<const GpsPoint> points) const;
    std::vector<Pixel> gpsToPixels(std::span<const TrackPoint> fixes) const;
    // Metres between `gps` and the position of `pixel`: the anchor's residual.
    double gpsPixelResidualM(const GpsPoint& gps, const Pixel& pixel) const;

    // Exactly through two anchors; the first becomes the origin. None when the positions are
    // under 1 mm apart, the pixels coincide, or either span is below 1e-6.
    static std::optional<SimilarityTransform> tryCreate(const GpsPoint& originGps,
                                                        const Pixel& originPixel,
                                                        const GpsPoint& otherGps,
                                                        const Pixel& otherPixel);

    // Weighted least squares about the weighted centroid; `referenceGps` is the first entry's.
    static std::optional<SimilarityTransform> tryCreateWeighted(
        std::span<const WeightedAnchor> anchors);

    // The weighted fit reweighted three times so that outliers lose their pull, optionally
    // seeded by the best consistent pair when there are five or more anchors.
    static std::optional<RobustSimilarityResult> tryCreateRobustWeighted(
        std::span<const KeyedWeightedAnchor> anchors, bool useRansac);

    // The weighted fit forced exactly through the pin, which is not one of `anchors`.
    static std::optional<SimilarityTransform> tryCreatePinned(
        std::span<const WeightedAnchor> anchors, const GpsPoint& pinGps, const Pixel& pinPixel);
};

struct RobustSimilarityResult {
    // Keys of the entries with positive weight, in input order; others are in neither list.
    std::vector<std::string> inlierKeys;
    std::vector<std::string> outlierKeys;
    SimilarityTransform transform;
};

}  // namespace korvalt
