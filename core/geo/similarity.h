#pragma once

#include <cstddef>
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

// The steps of the robust fit, each with its numbers.
namespace robust_fit {

// Anchors from which the fit starts from the best consistent pair.
inline constexpr std::size_t kPairStartMinAnchors = 5;
// What is left, in the first round, of the weight of an anchor the pair start left out.
inline constexpr double kPushedAsideFactor = 0.05;

// Residual in metres up to which an anchor of `weight` agrees with a fit: 18 m at full weight,
// rising linearly to 24.48 m at 0.1 and below.
double inlierThresholdM(double weight);

// The weight a reweighting round gives an anchor of its own `weight` whose residual under the
// round's fit is `residualM`: its own within the threshold h, else weight · (h / r)² · 0.25, so an
// anchor pushed aside keeps only a little pull.
double reweighted(double weight, double residualM);

// The first round's weights, one per anchor (all with weight above 0): their own, except that
// with the pair start asked for and at least kPairStartMinAnchors anchors, those outside the best
// consistent pair's inliers keep kPushedAsideFactor of theirs. `pairInliers` are that pair's
// inlier keys when the pair start ran and found two.
struct StartWeights {
    std::vector<double> weights;
    std::optional<std::vector<std::string>> pairInliers;
};
StartWeights startWeights(std::span<const KeyedWeightedAnchor> anchors, bool useRansac);

}  // namespace robust_fit

}  // namespace korvalt
