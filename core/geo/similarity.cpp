/*
 * Fits and applies the similarity (one scale, one rotation, one shift) that ties GPS positions to
 * map pixels. Positions are first turned into east and north metres about an origin, then rotated,
 * scaled and added to the origin's pixel; pixel y grows downward, so the upward part is
 * subtracted. Two anchors give a direct solution, while weighted and pinned sets go through a
 * shared grid search for angle and scale. The robust fit repeats the weighted fit while lowering
 * the weight of anchors that lie far off, then refits on the inliers alone. A fit that cannot be
 * made gives an empty optional, so callers must test it before use.
 */
#include "core/geo/similarity.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/geo/haversine.h"

namespace korvalt {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kDegToRad = kPi / 180.0;
// Anchors closer than this in metres cannot fix a direction.
constexpr double kMinSpreadM = 0.001;
// Shortest usable length for the direct two-anchor solution, applied to metres on the ground and
// to pixels alike.
constexpr double kMinSpan = 1e-6;
constexpr double kMinWeightSum = 1e-12;

// Scale is in pixels per metre. Rotation is in radians, counter-clockwise from the east/north
// plane to the pixel plane with y turned upward.
struct ScaleAndRotation {
    double scale;
    double rotation;
};

// One fit entry on the local plane about the fixed centre, with its normalised weight.
struct PlaneEntry {
    // The entry's share of the total positive weight, so the shares of all entries add up to 1.
    double weight;
    double east;
    double north;
    // Pixel offsets from the centre pixel, with the vertical one negated so that up is positive
    // like north.
    double dx;
    double dyUp;
};

// Searches angle and scale with `centreGps` pinned onto `centrePixel`. The search is a fixed
// grid (a whole-degree sweep, then tenths of a degree around the running best) so that the
// same anchors always give the same transform.
std::optional<ScaleAndRotation> fitWeightedSimilarity(std::span<const WeightedAnchor> anchors,
                                                      const GpsPoint& centreGps,
                                                      const Pixel& centrePixel, double weightSum) {
    std::vector<PlaneEntry> entries;
    entries.reserve(anchors.size());
    for (const auto& a : anchors) {
        // Written as a negated comparison so that a NaN weight is skipped along with zero and
        // negative ones.
        if (!(a.weight > 0.0)) {
            continue;
        }
        const EnuMeters enu = toEnu(a.gps, centreGps);
        entries.push_back({a.weight / weightSum, enu.east, enu.north, a.pixel.x - centrePixel.x,
                           -(a.pixel.y - centrePixel.y)});
    }

    // Least-squares scale for one angle; none when the turned offsets carry no length.
    const auto optimalScale = [&entries](double theta) -> std::optional<double> {
        const double c = std::cos(theta);
        const double s = std::sin(theta);
        double b = 0.0;
        double a = 0.0;
        for (const auto& e : entries) {
            const double u = e.east * c - e.north * s;
            const double v = e.east * s + e.north * c;
            // The error is a quadratic in the scale, with its minimum at a / b: b is the weighted
            // squared length of the turned ground offsets, a their weighted dot product with the
            // pixel offsets. If every pixel offset is exactly twice its turned ground offset, a is
            // 2b and the scale is 2.
            b += e.weight * (u * u + v * v);
            a += e.weight * (e.dx * u + e.dyUp * v);
        }
        if (b < 1e-12) {
            return std::nullopt;
        }
        return a / b;
    };
    const auto weightedError = [&entries](double theta, double scale) {
        const double c = std::cos(theta);
        const double s = std::sin(theta);
        double sum = 0.0;
        for (const auto& e : entries) {
            const double u = e.east * c - e.north * s;
            const double v = e.east * s + e.north * c;
            const double ex = e.dx - scale * u;
            const double ey = e.dyUp - scale * v;
            sum += e.weight * (ex * ex + ey * ey);
        }
        return sum;
    };

    // Infinity marks that no angle has been accepted yet; the check after both sweeps relies on
    // it.
    double bestError = std::numeric_limits<double>::infinity();
    double bestScale = 1.0;
    double bestAngle = 0.0;
    // Angles whose best scale is not positive would mirror the map; ties keep the earlier angle.
    const auto consider = [&](double theta) {
        const auto s = optimalScale(theta);
        if (!s || !std::isfinite(*s) || !(*s > 0.0)) {
            return;
        }
        const double err = weightedError(theta, *s);
        if (err < bestError) {
            bestError = err;
            bestScale = *s;
            bestAngle = theta;
        }
    };
    // A negative scale at one angle describes the same map as the positive scale half a turn
    // further on, so going round the full circle loses no candidate by refusing negative scales.
    for (int i = 0; i < 360; ++i) {
        consider(i * kPi / 180.0);
    }
    // The step is added to the best angle at that moment, so the grid shifts with each
    // improvement. With 40 degrees from the first sweep and an ideal of 39.62, k = -7 takes 39.3,
    // k = 1 then takes 39.4 and k = 2 takes 39.6, where it stays.
    for (int k = -30; k <= 30; ++k) {
        consider(bestAngle + k * kPi / 1800.0);
    }
    if (!std::isfinite(bestScale) || !(bestScale > 0.0) ||
        !(bestError < std::numeric_limits<double>::infinity())) {
        return std::nullopt;
    }
    return ScaleAndRotation{bestScale, bestAngle};
}

// The limit is inclusive and depends on the weight handed in. Callers here pass the anchor's own
// weight, not one lowered during the robust rounds.
bool isInlier(const SimilarityTransform& t, const GpsPoint& gps, const Pixel& pixel,
              double weight) {
    return t.gpsPixelResidualM(gps, pixel) <= robust_fit::inlierThresholdM(weight);
}

bool containsKey(const std::vector<std::string>& keys, const std::string& key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// The inlier keys of the two-anchor transform that agrees with the most anchor weight; ties keep
// the earlier pair. None when no pair has two inliers.
std::optional<std::vector<std::string>> ransacBestPair(
    std::span<const KeyedWeightedAnchor> anchors) {
    // Every pair is tried rather than a random sample, so the result is repeatable. The cost grows
    // with the cube of the anchor count, since each pair is scored against all anchors.
    std::optional<std::vector<std::string>> best;
    // Below zero, so that a first pair whose inliers add up to a score of 0 is still taken.
    double bestScore = -1.0;
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        for (std::size_t j = i + 1; j < anchors.size(); ++j) {
            const auto t = SimilarityTransform::tryCreate(anchors[i].gps, anchors[i].pixel,
                                                          anchors[j].gps, anchors[j].pixel);
            if (!t) {
                continue;
            }
            std::vector<std::string> inliers;
            double score = 0.0;
            for (const auto& a : anchors) {
                if (isInlier(*t, a.gps, a.pixel, a.weight)) {
                    inliers.push_back(a.key);
                    score += a.weight;
                }
            }
            if (inliers.size() >= 2 && score > bestScore) {
                bestScore = score;
                best = std::move(inliers);
            }
        }
    }
    return best;
}

// The inverse mapping divides by the scale, so zero must be refused as well as NaN and infinity.
// Origins are not looked at here.
bool isUsableTransform(const SimilarityTransform& t) {
    return std::isfinite(t.scale) && t.scale > 0.0 && std::isfinite(t.rotation);
}

}  // namespace

// Turns trust into a fit weight. The lowest value, 0.1, is also where the inlier tolerance stops
// widening.
double georeferenceWeight(GpsTrustLevel trust) {
    switch (trust) {
        case GpsTrustLevel::ok:
            return 1.0;
        case GpsTrustLevel::weak:
            return 0.35;
        case GpsTrustLevel::bad:
            return 0.15;
        case GpsTrustLevel::lost:
            return 0.1;
    }
    // Reached only by a value outside the listed levels, which then counts like lost.
    return 0.1;
}

// With scale 2, rotation 0 and origin pixel (100, 100), a point 10 m east and 5 m north lands on
// (120, 90).
Pixel SimilarityTransform::gpsToPixel(const GpsPoint& gps) const {
    const EnuMeters enu = toEnu(gps, originGps);
    const double c = std::cos(rotation);
    const double s = std::sin(rotation);
    return {originPixel.x + scale * (enu.east * c - enu.north * s),
            originPixel.y - scale * (enu.east * s + enu.north * c)};
}

// Undoes gpsToPixel: flips y back to up, turns by the opposite angle and divides by the scale,
// which must not be zero. In the example there, (120, 90) gives offsets 20 and 10, hence 10 m east
// and 5 m north.
GpsPoint SimilarityTransform::pixelToGps(const Pixel& pixel) const {
    const double dx = pixel.x - originPixel.x;
    const double du = -(pixel.y - originPixel.y);
    const double c = std::cos(rotation);
    const double s = std::sin(rotation);
    return fromEnu({(c * dx + s * du) / scale, (-s * dx + c * du) / scale}, originGps);
}

// Measured on the ground in metres, not in pixels, so one tolerance suits maps of any scale.
double SimilarityTransform::gpsPixelResidualM(const GpsPoint& gps, const Pixel& pixel) const {
    return haversineM(gps, pixelToGps(pixel));
}

std::optional<SimilarityTransform> SimilarityTransform::tryCreate(const GpsPoint& originGps,
                                                                  const Pixel& originPixel,
                                                                  const GpsPoint& otherGps,
                                                                  const Pixel& otherPixel) {
    if (haversineM(originGps, otherGps) < kMinSpreadM) {
        return std::nullopt;
    }
    if (originPixel.x == otherPixel.x && originPixel.y == otherPixel.y) {
        return std::nullopt;
    }
    const EnuMeters enu = toEnu(otherGps, originGps);
    const double dm = std::sqrt(enu.east * enu.east + enu.north * enu.north);
    if (dm < kMinSpan) {
        return std::nullopt;
    }
    const double dx = otherPixel.x - originPixel.x;
    const double dy = otherPixel.y - originPixel.y;
    const double dp = std::sqrt(dx * dx + dy * dy);
    if (dp < kMinSpan) {
        return std::nullopt;
    }
    // Scale is pixel length over ground length, and rotation is the pixel direction minus the
    // ground direction. An anchor 100 m due east drawn 50 pixels straight up gives 0.5 pixels per
    // metre and a quarter turn. The angle is not wrapped into one turn; the mappings only take its
    // sine and cosine.
    const SimilarityTransform t{originGps, originPixel, dp / dm,
                                std::atan2(-dy, dx) - std::atan2(enu.north, enu.east), originGps};
    // NaN or infinite coordinates slip past the span tests; a transform must stay usable.
    if (!isUsableTransform(t)) {
        return std::nullopt;
    }
    return t;
}

std::optional<SimilarityTransform> SimilarityTransform::tryCreateWeighted(
    std::span<const WeightedAnchor> anchors) {
    if (anchors.size() < 2) {
        return std::nullopt;
    }
    double weightSum = 0.0;
    for (const auto& a : anchors) {
        if (a.weight > 0.0) {
            weightSum += a.weight;
        }
    }
    // Rejects sets without usable weight before the sum is used as a divisor below.
    if (!(weightSum > kMinWeightSum)) {
        return std::nullopt;
    }
    // Every entry counts for the spread, whatever its weight.
    double spread = 0.0;
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        for (std::size_t j = i + 1; j < anchors.size(); ++j) {
            spread = std::max(spread, haversineM(anchors[i].gps, anchors[j].gps));
        }
    }
    if (spread < kMinSpreadM) {
        return std::nullopt;
    }
    // For any angle and scale, the least-squares shift maps the weighted mean position onto the
    // weighted mean pixel, which leaves only angle and scale to search. Weights 1 and 0.35 at
    // pixel x 100 and 235 give 182.25 / 1.35 = 135.
    GpsPoint centreGps{0.0, 0.0};
    Pixel centrePixel{0.0, 0.0};
    for (const auto& a : anchors) {
        if (a.weight > 0.0) {
            centreGps.lat += a.weight * a.gps.lat;
            centreGps.lon += a.weight * a.gps.lon;
            centrePixel.x += a.weight * a.pixel.x;
            centrePixel.y += a.weight * a.pixel.y;
        }
    }
    centreGps = {centreGps.lat / weightSum, centreGps.lon / weightSum};
    centrePixel = {centrePixel.x / weightSum, centrePixel.y / weightSum};

    const auto fit = fitWeightedSimilarity(anchors, centreGps, centrePixel, weightSum);
    if (!fit) {
        return std::nullopt;
    }
    // The origin is the weighted centre, while the last member takes the first entry's position
    // even if that entry has no weight.
    return SimilarityTransform{centreGps, centrePixel, fit->scale, fit->rotation,
                               anchors.front().gps};
}

std::optional<SimilarityTransform> SimilarityTransform::tryCreatePinned(
    std::span<const WeightedAnchor> anchors, const GpsPoint& pinGps, const Pixel& pinPixel) {
    // Dropping entries without positive weight first makes the size tests below count only anchors
    // that can shape the fit.
    std::vector<WeightedAnchor> working;
    for (const auto& a : anchors) {
        if (a.weight > 0.0) {
            working.push_back(a);
        }
    }
    if (working.empty()) {
        return std::nullopt;
    }
    // The pin and one anchor determine the transform exactly, so no search is needed and the
    // anchor's weight has no effect.
    if (working.size() == 1) {
        return tryCreate(pinGps, pinPixel, working.front().gps, working.front().pixel);
    }
    double weightSum = 0.0;
    double spread = 0.0;
    for (const auto& a : working) {
        weightSum += a.weight;
        // Spread is measured from the pin, not between anchors, because the pin is the centre that
        // the search turns about.
        spread = std::max(spread, haversineM(pinGps, a.gps));
    }
    if (!(weightSum > kMinWeightSum) || spread < kMinSpreadM) {
        return std::nullopt;
    }
    const auto fit = fitWeightedSimilarity(working, pinGps, pinPixel, weightSum);
    if (!fit) {
        return std::nullopt;
    }
    return SimilarityTransform{pinGps, pinPixel, fit->scale, fit->rotation, pinGps};
}

namespace robust_fit {

// Less trusted anchors may lie further off: 18 m at full weight, up to 24.48 m at 0.1 and below.
// (1.4 − 0.4 w) · 18, written so that both ends come out exactly: the product form gives
// 17.999999999999996 m at full weight and would push aside an anchor lying exactly 18 m off.
double inlierThresholdM(double weight) {
    // A weight of 0.35 gives 18 + 7.2 · 0.65 = 22.68 m.
    return 18.0 + 7.2 * (1.0 - std::clamp(weight, 0.1, 1.0));
}

// Up to the tolerance the weight is untouched; beyond it, it drops at once to about a quarter and
// then falls with the square of the distance. At weight 1 and 36 m off, it becomes 0.5 · 0.5 ·
// 0.25 = 0.0625. The division cannot meet a zero, as the residual there exceeds at least 18 m.
double reweighted(double weight, double residualM) {
    const double h = inlierThresholdM(weight);
    return residualM <= h ? weight : weight * (h / residualM) * (h / residualM) * 0.25;
}

// Weights stay parallel to the anchors by index. The pair inliers stay empty when the pair search
// is off, there are too few anchors or no pair qualifies; the weights are then the anchors' own.
StartWeights startWeights(std::span<const KeyedWeightedAnchor> anchors, bool useRansac) {
    StartWeights start;
    for (const auto& a : anchors) {
        start.weights.push_back(a.weight);
    }
    if (useRansac && anchors.size() >= kPairStartMinAnchors) {
        start.pairInliers = ransacBestPair(anchors);
        if (start.pairInliers) {
            for (std::size_t i = 0; i < anchors.size(); ++i) {
                if (!containsKey(*start.pairInliers, anchors[i].key)) {
                    start.weights[i] *= kPushedAsideFactor;
                }
            }
        }
    }
    return start;
}

}  // namespace robust_fit

std::optional<RobustSimilarityResult> SimilarityTransform::tryCreateRobustWeighted(
    std::span<const KeyedWeightedAnchor> anchors, bool useRansac) {
    if (anchors.size() < 2) {
        return std::nullopt;
    }
    std::vector<KeyedWeightedAnchor> working;
    for (const auto& a : anchors) {
        if (a.weight > 0.0) {
            working.push_back(a);
        }
    }
    if (working.size() < 2) {
        return std::nullopt;
    }
    // From here on, indices refer to the filtered list, and the weights and key owners run
    // parallel to it.
    const std::size_t n = working.size();

    // Iteration weights are kept per key: an entry whose key repeats an earlier one follows
    // that first entry.
    std::vector<std::size_t> keyOwner(n);
    for (std::size_t i = 0; i < n; ++i) {
        // Keys A, B, A give owners 0, 1, 0.
        keyOwner[i] = i;
        for (std::size_t j = 0; j < i; ++j) {
            if (working[j].key == working[i].key) {
                keyOwner[i] = j;
                break;
            }
        }
    }

    robust_fit::StartWeights start = robust_fit::startWeights(working, useRansac);
    std::vector<double>& weights = start.weights;
    const std::optional<std::vector<std::string>>& ransacKeys = start.pairInliers;

    std::optional<SimilarityTransform> current;
    // Fit, measure, reweight, three times over. A failure in any round ends the whole fit, so a
    // transform is present once the loop is done.
    for (int iteration = 0; iteration < 3; ++iteration) {
        std::vector<WeightedAnchor> fitAnchors;
        for (std::size_t i = 0; i < n; ++i) {
            // Repeated keys read the first entry's weight, so they rise and fall together by that
            // entry's residual, though each still adds its own position and pixel.
            const double w = weights[keyOwner[i]];
            if (w > 0.0) {
                fitAnchors.push_back({working[i].gps, working[i].pixel, w});
            }
        }
        current = tryCreateWeighted(fitAnchors);
        if (!current) {
            return std::nullopt;
        }
        // Each round reweights from the anchors' own weights, so the pair's push-aside only
        // shapes the first fit.
        for (std::size_t i = 0; i < n; ++i) {
            weights[i] = robust_fit::reweighted(
                working[i].weight, current->gpsPixelResidualM(working[i].gps, working[i].pixel));
        }
    }

    // Sorting uses each anchor's own weight for its tolerance, so an anchor pushed down in the
    // rounds can still come back as an inlier.
    std::vector<std::string> inliers;
    std::vector<std::string> outliers;
    for (const auto& a : working) {
        (isInlier(*current, a.gps, a.pixel, a.weight) ? inliers : outliers).push_back(a.key);
    }
    // With fewer than two inliers there is nothing to refit, so the best pair's agreeing keys take
    // over if the pair search found them. The outliers are rebuilt to match that choice.
    if (inliers.size() < 2) {
        if (!ransacKeys || ransacKeys->size() < 2) {
            return std::nullopt;
        }
        inliers = *ransacKeys;
        outliers.clear();
        for (const auto& a : working) {
            if (!containsKey(inliers, a.key)) {
                outliers.push_back(a.key);
            }
        }
    }

    // The last fit goes back to the anchors' own weights, so the lowered ones influence which
    // anchors are kept but not how strongly they pull.
    std::vector<WeightedAnchor> finalAnchors;
    for (const auto& a : working) {
        if (containsKey(inliers, a.key)) {
            finalAnchors.push_back({a.gps, a.pixel, a.weight});
        }
    }
    if (finalAnchors.size() < 2) {
        return RobustSimilarityResult{std::move(inliers), std::move(outliers), *current};
    }
    const auto finalTransform = tryCreateWeighted(finalAnchors);
    if (!finalTransform) {
        return std::nullopt;
    }
    // The lists are formed again by key, in input order. If a repeated key was an inlier once and
    // an outlier once, both entries now count as inliers, just as both entered the last fit.
    // Residuals are not tested again against the new transform.
    RobustSimilarityResult result{{}, {}, *finalTransform};
    for (const auto& a : working) {
        (containsKey(inliers, a.key) ? result.inlierKeys : result.outlierKeys).push_back(a.key);
    }
    return result;
}

namespace {

// The same arithmetic as toEnu followed by gpsToPixel, in the same order, so that projecting a
// whole track gives exactly the pixels of projecting it fix by fix.
class BatchProjector {
  public:
    // The cosine of the origin's latitude and the rotation's sine and cosine are the same for
    // every point, so they are worked out once here.
    explicit BatchProjector(const SimilarityTransform& t)
        : t_(t),
          cosLat_(std::cos(t.originGps.lat * kDegToRad)),
          c_(std::cos(t.rotation)),
          s_(std::sin(t.rotation)) {}

    Pixel operator()(double lat, double lon) const {
        // Longitude degrees shrink by the cosine of the origin's latitude, not the point's own:
        // with an origin at 60 degrees, one degree of longitude counts for half as many metres as
        // one of latitude.
        const double east = (lon - t_.originGps.lon) * kDegToRad * cosLat_ * kEarthRadiusM;
        const double north = (lat - t_.originGps.lat) * kDegToRad * kEarthRadiusM;
        return {t_.originPixel.x + t_.scale * (east * c_ - north * s_),
                t_.originPixel.y - t_.scale * (east * s_ + north * c_)};
    }

  private:
    // Held by reference, so the projector must not outlive its transform. Both users create it as
    // a local inside a call on that transform.
    const SimilarityTransform& t_;
    double cosLat_;
    double c_;
    double s_;
};

}  // namespace

// Gives one pixel per point in the same order, so callers can match them by index; no points give
// an empty list.
std::vector<Pixel> SimilarityTransform::gpsToPixels(std::span<const GpsPoint> points) const {
    const BatchProjector project(*this);
    std::vector<Pixel> out;
    out.reserve(points.size());
    for (const GpsPoint& p : points) {
        out.push_back(project(p.lat, p.lon));
    }
    return out;
}

// Reads only the latitude and longitude of each fix and drops none, so indices match the track's.
std::vector<Pixel> SimilarityTransform::gpsToPixels(std::span<const TrackPoint> fixes) const {
    const BatchProjector project(*this);
    std::vector<Pixel> out;
    out.reserve(fixes.size());
    for (const TrackPoint& p : fixes) {
        out.push_back(project(p.lat, p.lon));
    }
    return out;
}

}  // namespace korvalt
