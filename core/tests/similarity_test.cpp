/*
 * Checks the map georeference, a transform of shift, scale and rotation between GPS positions and
 * image pixels, from the exact two-anchor case up to the robust fit. Positions are made as metre
 * offsets from one origin, so expected scales and angles can be worked out by hand. The later
 * tests place anchors with a known transform, displace some of them, and check which keys the
 * robust fit keeps and which it sets aside. The start weights and the per-round reweighting behind
 * that fit are also tested on their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/geo/haversine.h"
#include "core/geo/similarity.h"

namespace korvalt {
namespace {

constexpr double kPi = 3.141592653589793;
// Radians: pi is 180 degrees, so pi / 1800 is 0.1 degree, about 0.00175.
constexpr double kTenthDegree = kPi / 1800.0;

// At 60 degrees north a degree of longitude is about half as long as one of latitude, so code that
// treats the two alike gives visibly wrong distances.
const GpsPoint kOrigin{60.0, 25.0};
const Pixel kOriginPixel{500.0, 500.0};

// Takes metres, east first and then north, whereas a GpsPoint holds latitude first.
GpsPoint offsetM(double east, double north) {
    return fromEnu({east, north}, kOrigin);
}

// Compares all five fields without tolerance. It suits two calls that should end in the same
// arithmetic on the same anchors; results reached by different routes need expectPixelNear or
// EXPECT_NEAR.
void expectSameTransform(const SimilarityTransform& a, const SimilarityTransform& b) {
    EXPECT_EQ(a.originGps, b.originGps);
    EXPECT_EQ(a.originPixel, b.originPixel);
    EXPECT_EQ(a.scale, b.scale);
    EXPECT_EQ(a.rotation, b.rotation);
    EXPECT_EQ(a.referenceGps, b.referenceGps);
}

// The tolerance is in pixels and applies to each axis by itself, so the distance between the
// points may be up to 1.41 times larger.
void expectPixelNear(const Pixel& actual, const Pixel& expected, double tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

TEST(SimilarityTransformTest, TrustLevelsWeighAnchors) {
    EXPECT_EQ(georeferenceWeight(GpsTrustLevel::ok), 1.0);
    EXPECT_EQ(georeferenceWeight(GpsTrustLevel::weak), 0.35);
    EXPECT_EQ(georeferenceWeight(GpsTrustLevel::bad), 0.15);
    EXPECT_EQ(georeferenceWeight(GpsTrustLevel::lost), 0.1);
}

// Scale is pixels per metre: 200 px for 100 m gives 2.0, and 100 px gives 1.0. Rotation is the
// angle on the map at which east points, positive towards the top. Pixel y grows downwards, so the
// anchor at y = 300, above the origin's 500, gives +pi/2.
TEST(SimilarityTransformTest, TwoAnchorsFixScaleRotationAndNorthUp) {
    struct Case {
        const char* name;
        Pixel otherPixel;
        double scale;
        double rotation;
    };
    const GpsPoint east100 = offsetM(100, 0);
    const Case cases[] = {
        {"east along +x", {700, 500}, 2.0, 0.0},
        {"east straight up the map", {500, 300}, 2.0, kPi / 2},
        {"east along -x", {300, 500}, 2.0, -kPi},
        {"east half as far along +x", {600, 500}, 1.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto t = SimilarityTransform::tryCreate(kOrigin, kOriginPixel, east100, c.otherPixel);
        ASSERT_TRUE(t.has_value());
        EXPECT_NEAR(t->scale, c.scale, 1e-9);
        // The sign counts too: for east along -x the expected value is -pi, and +pi, though the
        // same direction, would fail this check.
        EXPECT_NEAR(t->rotation, c.rotation, 1e-12);
        EXPECT_EQ(t->originGps, kOrigin);
        EXPECT_EQ(t->referenceGps, kOrigin);
        expectPixelNear(t->gpsToPixel(kOrigin), kOriginPixel, 1e-9);
        expectPixelNear(t->gpsToPixel(east100), c.otherPixel, 1e-9);
        // Both anchors are exact, so their residuals vanish.
        EXPECT_NEAR(t->gpsPixelResidualM(kOrigin, kOriginPixel), 0.0, 1e-6);
        EXPECT_NEAR(t->gpsPixelResidualM(east100, c.otherPixel), 0.0, 1e-6);
    }

    // North is up: with no rotation, 50 m north lies 100 px above the origin pixel.
    const auto t = SimilarityTransform::tryCreate(kOrigin, kOriginPixel, east100, {700, 500});
    ASSERT_TRUE(t.has_value());
    // 50 m at 2 px/m is 100 px, taken away from y = 500 because north lies towards smaller y.
    expectPixelNear(t->gpsToPixel(offsetM(0, 50)), {500, 400}, 1e-9);
}

TEST(SimilarityTransformTest, MappingBothWaysRoundTrips) {
    // Filled in field by field instead of fitted, so an error here points to the two mappings and
    // not to the way a transform is created.
    const SimilarityTransform t{kOrigin, {1200, 800}, 1.7, -2.4, kOrigin};
    // The points are the image corner, the origin pixel itself and one with a negative y: the
    // mapping is plain arithmetic and has to hold outside the image as well.
    for (const Pixel& p : {Pixel{0, 0}, Pixel{1200, 800}, Pixel{3000, -150.5}}) {
        expectPixelNear(t.gpsToPixel(t.pixelToGps(p)), p, 1e-6);
    }
    const GpsPoint g = offsetM(-420, 1300);
    const GpsPoint back = t.pixelToGps(t.gpsToPixel(g));
    // 1e-10 degree of latitude is about a hundredth of a millimetre on the ground.
    EXPECT_NEAR(back.lat, g.lat, 1e-10);
    EXPECT_NEAR(back.lon, g.lon, 1e-10);
    // A pixel 1 m east of the origin, at 1.7 px/m, lies 1.7 px away whatever the rotation.
    const Pixel oneMetre = t.gpsToPixel(offsetM(1, 0));
    EXPECT_NEAR(std::hypot(oneMetre.x - 1200, oneMetre.y - 800), 1.7, 1e-6);
}

// A pair must give a usable scale and direction. Positions half a millimetre apart leave nothing
// reliable to divide by, and one pixel for two places would mean a scale of zero. NaN needs care
// because every ordering comparison with it is false, so a guard that merely asks whether a
// distance is too small would let it through.
TEST(SimilarityTransformTest, DegenerateAnchorPairsGiveNone) {
    const double nan = std::nan("");
    struct Case {
        const char* name;
        GpsPoint other;
        Pixel otherPixel;
    };
    const Case cases[] = {
        {"half a millimetre apart", offsetM(0.0005, 0), {700, 500}},
        {"the same pixel twice", offsetM(100, 0), kOriginPixel},
        {"a NaN position", {nan, nan}, {700, 500}},
        {"a NaN pixel", offsetM(100, 0), {nan, 500}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(SimilarityTransform::tryCreate(kOrigin, kOriginPixel, c.other, c.otherPixel));
    }
}

TEST(SimilarityTransformTest, WeightedFitOfTwoAnchorsMatchesThePairAboutTheCentroid) {
    // One rotation on the whole-degree grid and one between its tenths.
    for (const double rotation : {0.0, 0.3}) {
        SCOPED_TRACE(rotation);
        const GpsPoint other = offsetM(100, 0);
        // Sine is subtracted because y grows downwards. For 0.3 rad the pixel is about (691.07,
        // 440.90), still 200 px from the origin pixel, so the scale stays 2.0.
        const Pixel otherPixel{500 + 200 * std::cos(rotation), 500 - 200 * std::sin(rotation)};
        const auto pair = SimilarityTransform::tryCreate(kOrigin, kOriginPixel, other, otherPixel);
        ASSERT_TRUE(pair.has_value());
        const std::vector<WeightedAnchor> anchors{{kOrigin, kOriginPixel, 1.0},
                                                  {other, otherPixel, 1.0}};
        const auto fit = SimilarityTransform::tryCreateWeighted(anchors);
        ASSERT_TRUE(fit.has_value());
        // 0.3 rad is about 17.19 degrees, which lies between two tenths of a degree, so the fitted
        // angle is held to one such step and not to rounding error.
        EXPECT_NEAR(fit->rotation, pair->rotation, kTenthDegree);
        EXPECT_NEAR(fit->scale, pair->scale, 1e-5);
        // The weighted fit turns about the weighted centroid, here the midpoint because both
        // weights are 1, while the pair turns about its first anchor. The reference position stays
        // the first entry's.
        EXPECT_NEAR(fit->originGps.lat, (kOrigin.lat + other.lat) / 2, 1e-12);
        EXPECT_NEAR(fit->originGps.lon, (kOrigin.lon + other.lon) / 2, 1e-12);
        expectPixelNear(fit->originPixel, {(500 + otherPixel.x) / 2, (500 + otherPixel.y) / 2},
                        1e-9);
        EXPECT_EQ(fit->referenceGps, kOrigin);
    }
}

// The first entry supplies referenceGps even when its weight is zero, so the order of the list
// matters. Its position and pixel must not leak into anything else, hence exact equality with the
// fit made without it, although the two references are about 3.6 km apart.
TEST(SimilarityTransformTest, ZeroWeightEntryGivesReferenceButNotCentroidOrFit) {
    const GpsPoint far = offsetM(-3000, 2000);
    const std::vector<WeightedAnchor> pair{{offsetM(0, 0), {500, 500}, 1.0},
                                           {offsetM(200, 100), {900, 300}, 1.0}};
    // The unweighted first entry sits on a pixel that agrees with nothing.
    std::vector<WeightedAnchor> withIdle{{far, {-40000, 90000}, 0.0}};
    withIdle.insert(withIdle.end(), pair.begin(), pair.end());

    const auto expected = SimilarityTransform::tryCreateWeighted(pair);
    const auto fit = SimilarityTransform::tryCreateWeighted(withIdle);
    ASSERT_TRUE(expected.has_value());
    ASSERT_TRUE(fit.has_value());
    EXPECT_EQ(fit->referenceGps, far);
    EXPECT_EQ(fit->originGps, expected->originGps);
    EXPECT_EQ(fit->originPixel, expected->originPixel);
    EXPECT_EQ(fit->scale, expected->scale);
    EXPECT_EQ(fit->rotation, expected->rotation);
}

// The fit needs two entries of positive weight that differ in position and in pixel. A negative
// weight counts as no weight, and 0.2 mm between positions counts as none.
TEST(SimilarityTransformTest, WeightedFitRefusesDegenerateSets) {
    struct Case {
        const char* name;
        std::vector<WeightedAnchor> anchors;
    };
    const std::vector<Case> cases{
        {"one entry", {{kOrigin, {0, 0}, 1.0}}},
        {"no positive weight", {{kOrigin, {0, 0}, 0.0}, {offsetM(100, 0), {200, 0}, -1.0}}},
        {"all positions together", {{kOrigin, {0, 0}, 1.0}, {offsetM(0.0002, 0), {200, 0}, 1.0}}},
        {"every pixel on the centroid", {{kOrigin, {7, 7}, 1.0}, {offsetM(100, 0), {7, 7}, 1.0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(SimilarityTransform::tryCreateWeighted(c.anchors));
    }
}

TEST(SimilarityTransformTest, PinnedFitPassesThroughThePin) {
    const GpsPoint other = offsetM(150, -80);
    const Pixel otherPixel{760, 700};
    const auto pair = SimilarityTransform::tryCreate(kOrigin, kOriginPixel, other, otherPixel);
    ASSERT_TRUE(pair.has_value());

    // One usable anchor: exactly the pair through the pin, whatever its weight.
    const std::vector<WeightedAnchor> single{{offsetM(900, 900), {0, 0}, 0.0},
                                             {other, otherPixel, 0.35}};
    const auto pinnedSingle = SimilarityTransform::tryCreatePinned(single, kOrigin, kOriginPixel);
    ASSERT_TRUE(pinnedSingle.has_value());
    // Scale here is 328.02 px / 170 m, about 1.93. The equality also shows that the reference is
    // the pin, not the first list entry as in the weighted fit, and that the zero-weight entry was
    // ignored.
    expectSameTransform(*pinnedSingle, *pair);

    // Several anchors that disagree: the pin stays exact, the others share the error.
    const std::vector<WeightedAnchor> several{{offsetM(100, 0), {705, 497}, 1.0},
                                              {offsetM(0, 100), {498, 296}, 0.35},
                                              {offsetM(-100, -50), {296, 603}, 1.0}};
    const auto pinned = SimilarityTransform::tryCreatePinned(several, kOrigin, kOriginPixel);
    ASSERT_TRUE(pinned.has_value());
    EXPECT_EQ(pinned->originGps, kOrigin);
    EXPECT_EQ(pinned->referenceGps, kOrigin);
    expectPixelNear(pinned->gpsToPixel(kOrigin), kOriginPixel, 1e-9);
    // Measured from the pin, the three anchors ask for about 2.05, 2.04 and 2.04 px/m, so the
    // tolerance has to leave room for a result somewhat above 2.0.
    EXPECT_NEAR(pinned->scale, 2.0, 0.05);
    EXPECT_NEAR(pinned->rotation, 0.0, 0.03);

    EXPECT_FALSE(SimilarityTransform::tryCreatePinned({}, kOrigin, kOriginPixel));
    // These lie 0.4 mm and 0.3 mm from the pin, too close to give a scale even though their pixels
    // are 100 px away.
    const std::vector<WeightedAnchor> onPin{{offsetM(0.0004, 0), {600, 500}, 1.0},
                                            {offsetM(0, 0.0003), {500, 400}, 1.0}};
    EXPECT_FALSE(SimilarityTransform::tryCreatePinned(onPin, kOrigin, kOriginPixel));
    const std::vector<WeightedAnchor> unweighted{{other, otherPixel, 0.0}};
    EXPECT_FALSE(SimilarityTransform::tryCreatePinned(unweighted, kOrigin, kOriginPixel));
}

// Anchors placed by a known transform, so every residual is near zero unless displaced.
struct Field {
    // 1.5 px/m, turned by 10 degrees.
    SimilarityTransform truth{kOrigin, {1000, 1000}, 1.5, 10 * kPi / 180, kOrigin};

    // The pixel is where the position displaced by (displacedEastM, displacedNorthM) belongs.
    KeyedWeightedAnchor anchor(std::string key, double east, double north, double weight = 1.0,
                               double displacedNorthM = 0.0, double displacedEastM = 0.0) const {
        // The stored position is the undisplaced one and the pixel alone moves. With (200, 200)
        // and 200 m north, the pixel is that of (200, 400), so the anchor is off by 200 m, or 300
        // px. Note the argument order: north displacement comes before east.
        return {offsetM(east, north), std::move(key),
                truth.gpsToPixel(offsetM(east + displacedEastM, north + displacedNorthM)), weight};
    }
};

// Keeps the order, since the first entry sets the fit's reference position.
std::vector<WeightedAnchor> unkeyed(const std::vector<KeyedWeightedAnchor>& anchors) {
    std::vector<WeightedAnchor> out;
    for (const auto& a : anchors) {
        out.push_back({a.gps, a.pixel, a.weight});
    }
    return out;
}

TEST(SimilarityTransformTest, RobustFitPushesADisplacedAnchorAside) {
    const Field f;
    const std::vector<KeyedWeightedAnchor> consistent{
        f.anchor("S", 0, 0), f.anchor("F", 800, 300), f.anchor("L1", 300, 700),
        f.anchor("L2", -400, 500, 0.35), f.anchor("L3", 500, -600, 0.15)};
    std::vector<KeyedWeightedAnchor> anchors = consistent;
    // Inserted after the first two, so "S" remains the first entry and the reference positions can
    // match.
    anchors.insert(anchors.begin() + 2, f.anchor("L9", 200, 200, 1.0, 200.0));
    // Entries without positive weight take no part and are in neither list.
    anchors.push_back(f.anchor("L0", 50, 50, 0.0, 5000.0));
    anchors.push_back(f.anchor("L-", -50, 50, -1.0));

    const auto expected = SimilarityTransform::tryCreateWeighted(unkeyed(consistent));
    ASSERT_TRUE(expected.has_value());
    EXPECT_NEAR(expected->scale, 1.5, 1e-3);
    // Reweighting alone is enough here; the pair start must not change the outcome.
    for (const bool useRansac : {true, false}) {
        SCOPED_TRACE(useRansac);
        const auto result = SimilarityTransform::tryCreateRobustWeighted(anchors, useRansac);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->inlierKeys, (std::vector<std::string>{"S", "F", "L1", "L2", "L3"}));
        EXPECT_EQ(result->outlierKeys, (std::vector<std::string>{"L9"}));
        // Equal to the fit of the five consistent anchors with their own weights: once set aside,
        // the outlier has no remaining pull on the final transform, not even a small one.
        expectSameTransform(result->transform, *expected);
    }
}

TEST(SimilarityTransformTest, PairStartRescuesOutliersThatPullTogether) {
    // Two of five anchors displaced alike by 200 m drag the plain reweighting off every anchor;
    // starting from the best consistent pair keeps the three good ones.
    const Field f;
    const std::vector<KeyedWeightedAnchor> anchors{
        f.anchor("S", 0, 0), f.anchor("F", 800, 300), f.anchor("L1", 300, 700, 1.0, 0, 200),
        f.anchor("L2", -400, 500), f.anchor("L3", 500, -600, 1.0, 0, 200)};
    const auto withPair = SimilarityTransform::tryCreateRobustWeighted(anchors, true);
    ASSERT_TRUE(withPair.has_value());
    EXPECT_EQ(withPair->inlierKeys, (std::vector<std::string>{"S", "F", "L2"}));
    EXPECT_EQ(withPair->outlierKeys, (std::vector<std::string>{"L1", "L3"}));
    // When the reweighting loses its anchors the result is empty, so callers have to check it
    // before use.
    EXPECT_FALSE(SimilarityTransform::tryCreateRobustWeighted(anchors, false));

    // With fewer than five anchors no pair start runs at all.
    const std::vector<KeyedWeightedAnchor> four{anchors[0], anchors[1], anchors[2], anchors[4]};
    EXPECT_FALSE(SimilarityTransform::tryCreateRobustWeighted(four, true));
}

// A reweighting round keeps an anchor's own weight within the threshold of its trust and leaves
// one pushed aside w · (h / r)² · 0.25; the threshold grows from 18 m at full trust to 24.48 m.
TEST(SimilarityTransformTest, RoundsWeighAnAnchorByItsResidualAndTrust) {
    struct Case {
        double weight;
        double thresholdM;
        double residualM;
        double roundWeight;
    };
    const Case cases[] = {
        {1.0, 18.0, 18.0, 1.0},     {1.0, 18.0, 36.0, 0.0625},      {2.0, 18.0, 36.0, 0.125},
        {0.35, 22.68, 22.68, 0.35}, {0.35, 22.68, 45.36, 0.021875}, {0.1, 24.48, 48.96, 0.00625},
        {0.0, 24.48, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.weight << " at " << c.residualM << " m");
        EXPECT_NEAR(robust_fit::inlierThresholdM(c.weight), c.thresholdM, 1e-9);
        EXPECT_NEAR(robust_fit::reweighted(c.weight, c.residualM), c.roundWeight, 1e-12);
    }
}

// From five anchors on, the fit starts from the pair that most anchor weight agrees with; the
// anchors that pair leaves out begin with a twentieth of their own weight.
TEST(SimilarityTransformTest, ThePairStartRunsFromFiveAnchorsAndLeavesTheOthersATwentieth) {
    const Field f;
    const std::vector<KeyedWeightedAnchor> five{
        f.anchor("S", 0, 0), f.anchor("F", 800, 300), f.anchor("L1", 300, 700, 1.0, 0, 200),
        f.anchor("L2", -400, 500), f.anchor("L3", 500, -600, 0.35, 0, 200)};
    const auto started = robust_fit::startWeights(five, true);
    // "L1" and "L3" are shifted alike and so agree with each other, but they bring only 1 + 0.35 =
    // 1.35 of weight against 3 for "S", "F" and "L2".
    EXPECT_EQ(started.pairInliers, (std::vector<std::string>{"S", "F", "L2"}));
    ASSERT_EQ(started.weights.size(), 5u);
    // The twentieth multiplies the anchor's own weight, so "L3" starts at 0.35 · 0.05 = 0.0175 and
    // keeps its lower standing against "L1".
    const double expected[] = {1.0, 1.0, 0.05, 1.0, 0.35 * 0.05};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_NEAR(started.weights[i], expected[i], 1e-15) << five[i].key;
    }

    // Without the pair start, or with four anchors, every anchor begins with its own weight.
    const std::vector<KeyedWeightedAnchor> four{five[0], five[1], five[2], five[4]};
    for (const auto& [anchors, useRansac] :
         {std::pair{five, false}, std::pair{four, true}, std::pair{four, false}}) {
        const auto own = robust_fit::startWeights(anchors, useRansac);
        // An empty optional tells that no pair start ran, which differs from a pair that found no
        // inliers.
        EXPECT_FALSE(own.pairInliers);
        std::vector<double> weights;
        for (const auto& a : anchors) {
            weights.push_back(a.weight);
        }
        EXPECT_EQ(own.weights, weights);
    }
}

// Shift, scale and rotation are four unknowns and two anchors give four coordinates, so two usable
// anchors cannot contradict each other and neither is set aside. The third entry has no weight and
// appears in neither list; with it as the sole partner, one usable anchor remains and there is no
// fit.
TEST(SimilarityTransformTest, RobustFitOfTwoFarAnchorsKeepsBoth) {
    const Field f;
    const std::vector<KeyedWeightedAnchor> anchors{f.anchor("S", 0, 0), f.anchor("F", 900, 200),
                                                   f.anchor("L1", 10, 10, 0.0)};
    for (const bool useRansac : {false, true}) {
        const auto result = SimilarityTransform::tryCreateRobustWeighted(anchors, useRansac);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->inlierKeys, (std::vector<std::string>{"S", "F"}));
        EXPECT_TRUE(result->outlierKeys.empty());
    }
    EXPECT_FALSE(SimilarityTransform::tryCreateRobustWeighted(
        std::vector<KeyedWeightedAnchor>{anchors[0], anchors[2]}, true));
    EXPECT_FALSE(SimilarityTransform::tryCreateRobustWeighted(
        std::vector<KeyedWeightedAnchor>{anchors[0]}, true));
}

TEST(SimilarityTransformTest, LessTrustedAnchorsMayLieFurtherOff) {
    // Eight exact anchors around one displaced by 21 m near their centre: beyond the 18 m
    // allowed at full trust, within the 22.68 m allowed a weak fix.
    const Field f;
    std::vector<KeyedWeightedAnchor> anchors;
    int i = 0;
    for (const auto& [e, n] : std::vector<std::pair<double, double>>{{-500, -500},
                                                                     {0, -500},
                                                                     {500, -500},
                                                                     {-500, 0},
                                                                     {500, 0},
                                                                     {-500, 500},
                                                                     {0, 500},
                                                                     {500, 500}}) {
        anchors.push_back(f.anchor("L" + std::to_string(++i), e, n));
    }
    struct Case {
        double weight;
        bool displacedIsInlier;
    };
    for (const Case c : {Case{1.0, false}, Case{0.35, true}}) {
        SCOPED_TRACE(c.weight);
        auto withDisplaced = anchors;
        // At the centre the anchor shifts the fit without turning or scaling it. At weight 1 it
        // pulls the fit 21 / 9 = 2.33 m its way, leaving 18.67 m, still beyond 18. At 0.35 the
        // pull is 21 · 0.35 / 8.35 = 0.88 m, leaving 20.12 m, within 22.68.
        withDisplaced.push_back(f.anchor("X", 0, 0, c.weight, 21.0));
        const auto result = SimilarityTransform::tryCreateRobustWeighted(withDisplaced, false);
        ASSERT_TRUE(result.has_value());
        const bool inlier = std::find(result->inlierKeys.begin(), result->inlierKeys.end(), "X") !=
                            result->inlierKeys.end();
        EXPECT_EQ(inlier, c.displacedIsInlier);
        // Each of the nine anchors has positive weight, so each must land in one of the two lists.
        EXPECT_EQ(result->inlierKeys.size() + result->outlierKeys.size(), 9u);
    }
}

}  // namespace
}  // namespace korvalt
