/*
 * Runs anchors through planning and then fitting, and checks which method was used, which anchors
 * were kept and how well the transform matches them. The anchors sit on an ideal map with chosen
 * pixel errors, so the expected outliers and residuals are known beforehand. A plan names the
 * active set and possibly a pinned landmark; the fit may then drop outliers or fall back to a
 * simpler method, so its keys and method can differ from the plan's. The last tests build change
 * events from the same anchors, plan and fit, and check when such an event is due.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/geo/georeference_active_set.h"
#include "core/geo/haversine.h"
#include "core/models/georef_change_event.h"

namespace korvalt {
namespace {

using Keys = std::vector<std::string>;

const GpsPoint kFitBase{60.0, 25.0};
const Instant kFitAt = instantFromEpochMicros(1'714'557'600'000'000);

// An anchor `east` and `north` metres from the base on a north-up map at 0.5 px/m, its pixel
// moved by (dx, dy) from where it belongs.
GeoreferenceAnchorRef anchor(const std::string& key, double east, double north,
                             GpsTrustLevel trust = GpsTrustLevel::ok, double dx = 0, double dy = 0,
                             std::optional<double> accuracyM = std::nullopt) {
    // Pixel y grows downwards, so north is subtracted. At 0.5 px/m a shift of one pixel is an
    // error of 2 m on the ground.
    return {key,
            fromEnu({east, north}, kFitBase),
            {1000 + east * 0.5 + dx, 1000 - north * 0.5 + dy},
            trust,
            std::nullopt,
            accuracyM};
}

// Three or more keys make a multi-anchor set, fewer a two-point set. The count is taken before the
// keys are moved away.
GeoreferenceActiveSet setOf(Keys keys) {
    const int n = static_cast<int>(keys.size());
    return {n >= 3 ? GeoreferenceMethod::multiAnchor : GeoreferenceMethod::twoPoint, n,
            std::move(keys)};
}

// Plan and fit must see the same anchors, since the plan refers to them by key and the fit looks
// them up in the map built here.
GeoreferenceFitResult planAndFit(const std::vector<GeoreferenceAnchorRef>& anchors, int maxOrder,
                                 const std::optional<std::string>& added,
                                 const std::optional<GeoreferenceActiveSet>& previous,
                                 bool useRobust) {
    const auto plan = planGeoreference(anchors, maxOrder, added, previous);
    return fitGeoreferenceDetailed(georeferenceAnchorsByKey(anchors), plan, useRobust);
}

TEST(GeoreferenceFitTest, APinnedLandmarkIsFittedExactly) {
    // All three pixels are shifted in different directions, so no similarity transform can pass
    // through them all, and it shows which anchor the fit favours.
    const std::vector anchors{anchor("S", 0, 0, GpsTrustLevel::ok, 3, -2),
                              anchor("F", 800, 100, GpsTrustLevel::ok, -4, 1),
                              anchor("L7", 300, 600, GpsTrustLevel::weak, 6, 5)};
    const auto plan = planGeoreference(anchors, 5, "L7", setOf({"S", "F"}));
    ASSERT_EQ(plan.newlyAddedKey, "L7");
    // The robust fit is asked for, yet the pinned landmark takes precedence: the method stays
    // multiAnchor, L7 leads the keys and nothing is dropped as an outlier. L7 is met within 1e-6
    // m, while S is left with an error of more than a metre.
    const auto fit = fitGeoreferenceDetailed(georeferenceAnchorsByKey(anchors), plan, true);
    ASSERT_TRUE(fit.transform.has_value());
    EXPECT_EQ(fit.method, GeoreferenceMethod::multiAnchor);
    EXPECT_EQ(fit.keys, (Keys{"L7", "S", "F"}));
    EXPECT_TRUE(fit.outlierKeys.empty());
    EXPECT_LT(fit.transform->gpsPixelResidualM(anchors[2].gps, anchors[2].pixel), 1e-6);
    EXPECT_GT(fit.transform->gpsPixelResidualM(anchors[0].gps, anchors[0].pixel), 1.0);
    EXPECT_TRUE(fit.medianResidualM.has_value());
}

TEST(GeoreferenceFitTest, RobustFitByOrderAndSetting) {
    // L3's pixel is 400 px, or 800 m, east of its place, while the other four agree exactly.
    const std::vector five{anchor("S", 0, 0), anchor("F", 900, 0), anchor("L1", 0, 700),
                           anchor("L2", 500, 500),
                           anchor("L3", 200, 900, GpsTrustLevel::ok, 400, 0)};
    const auto setOfFive = setOf({"S", "F", "L1", "L2", "L3"});
    // Five anchors bring in the robust fit even with the setting off. L3 moves to the outliers,
    // and the median residual stays under half a metre.
    const auto robust = planAndFit(five, 5, std::nullopt, setOfFive, false);
    EXPECT_EQ(robust.method, GeoreferenceMethod::robustMultiAnchor);
    EXPECT_EQ(robust.keys, (Keys{"S", "F", "L1", "L2"}));
    EXPECT_EQ(robust.outlierKeys, (Keys{"L3"}));
    ASSERT_TRUE(robust.medianResidualM.has_value());
    EXPECT_LT(*robust.medianResidualM, 0.5);

    // The first three anchors have no pixel error, so the method depends here on the setting
    // alone.
    const std::vector three(five.begin(), five.begin() + 3);
    const auto plain = planAndFit(three, 5, std::nullopt, setOf({"S", "F", "L1"}), false);
    EXPECT_EQ(plain.method, GeoreferenceMethod::multiAnchor);
    EXPECT_EQ(plain.keys, (Keys{"S", "F", "L1"}));
    EXPECT_TRUE(plain.outlierKeys.empty());
    EXPECT_EQ(planAndFit(three, 5, std::nullopt, setOf({"S", "F", "L1"}), true).method,
              GeoreferenceMethod::robustMultiAnchor);
}

// The robust fit takes a set of five anchors on its own and one of three or four when the setting
// asks for it; its start from the best pair runs from five anchors on.
TEST(GeoreferenceFitTest, TheRobustFitStartsAtFiveAnchorsOrAtThreeWhenAsked) {
    const std::vector five{anchor("S", 0, 0), anchor("F", 900, 0), anchor("L1", 0, 700),
                           anchor("L2", 500, 500), anchor("L3", 200, 900)};
    struct Case {
        std::size_t count;
        bool useRobust;
        GeoreferenceMethod method;
    };
    const Case cases[] = {
        {3, false, GeoreferenceMethod::multiAnchor},
        {3, true, GeoreferenceMethod::robustMultiAnchor},
        {4, false, GeoreferenceMethod::multiAnchor},
        {4, true, GeoreferenceMethod::robustMultiAnchor},
        {5, false, GeoreferenceMethod::robustMultiAnchor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " anchors, robust " << c.useRobust);
        // Takes the first anchors in order, so S and F are in each case. None has a pixel error,
        // and the fit has to keep them all in the order given.
        const std::vector anchors(five.begin(), five.begin() + static_cast<long>(c.count));
        Keys keys;
        for (const auto& a : anchors) {
            keys.push_back(a.key);
        }
        const auto fit = planAndFit(anchors, 5, std::nullopt, setOf(keys), c.useRobust);
        EXPECT_EQ(fit.method, c.method);
        EXPECT_EQ(fit.keys, keys);
    }

    // Two of five landmarks 200 m off alike: only the pair start keeps the three good anchors.
    // With four anchors it does not run, and the plain weighted fit takes all four.
    const std::vector pulled{
        anchor("S", 0, 0), anchor("F", 900, 0), anchor("L1", 0, 700, GpsTrustLevel::ok, 100, 0),
        anchor("L2", 500, 500), anchor("L3", 200, 900, GpsTrustLevel::ok, 100, 0)};
    // L1 and L3 are shifted by the same 100 px, so they support each other and could drag a fit
    // that starts from all five towards them.
    const auto rescued =
        planAndFit(pulled, 5, std::nullopt, setOf({"S", "F", "L1", "L2", "L3"}), true);
    EXPECT_EQ(rescued.method, GeoreferenceMethod::robustMultiAnchor);
    EXPECT_EQ(rescued.keys, (Keys{"S", "F", "L2"}));
    EXPECT_EQ(rescued.outlierKeys, (Keys{"L1", "L3"}));
    // Without L2, half of the set is shifted. The robust fit is still asked for, but the method
    // reports the plain fit that gave the result, with no anchor dropped.
    const std::vector fourPulled{pulled[0], pulled[1], pulled[2], pulled[4]};
    const auto plain = planAndFit(fourPulled, 5, std::nullopt, setOf({"S", "F", "L1", "L3"}), true);
    EXPECT_EQ(plain.method, GeoreferenceMethod::multiAnchor);
    EXPECT_EQ(plain.keys, (Keys{"S", "F", "L1", "L3"}));
}

TEST(GeoreferenceFitTest, DegenerateSetsFallBackOrGiveNoTransform) {
    // Three anchors within a millimetre: every fit fails, down to the best pair.
    const std::vector huddle{anchor("S", 0, 0), anchor("F", 0.0003, 0, GpsTrustLevel::ok, 50),
                             anchor("L1", 0, 0.0004, GpsTrustLevel::ok, 0, 50)};
    // F and L1 are only 0.5 mm apart on the ground, though their pixels lie about 70 px apart. A
    // scale from such a distance would mean nothing, so the result is empty: no transform, no keys
    // and no median, with the method at twoPoint.
    const auto none = planAndFit(huddle, 5, std::nullopt, std::nullopt, true);
    EXPECT_FALSE(none.transform.has_value());
    EXPECT_EQ(none.method, GeoreferenceMethod::twoPoint);
    EXPECT_TRUE(none.keys.empty());
    EXPECT_FALSE(none.medianResidualM.has_value());

    // Fewer than two keys: nothing to fit.
    const std::vector one{anchor("S", 0, 0)};
    // The plan does hold this one key, but the fit returns no keys when it has no transform.
    const auto single = planAndFit(one, 5, std::nullopt, std::nullopt, true);
    EXPECT_FALSE(single.transform.has_value());
    EXPECT_TRUE(single.keys.empty());

    // Two usable anchors: through both, the first the origin.
    const std::vector pair{anchor("S", 0, 0), anchor("F", 1000, 0)};
    const auto two = planAndFit(pair, 5, std::nullopt, std::nullopt, true);
    ASSERT_TRUE(two.transform.has_value());
    EXPECT_EQ(two.method, GeoreferenceMethod::twoPoint);
    EXPECT_EQ(two.keys, (Keys{"S", "F"}));
    // The origin is compared exactly because it is the first anchor's own position, not a computed
    // one. A similarity transform can meet two anchors fully, so the median residual is zero up to
    // rounding.
    EXPECT_EQ(two.transform->originGps, pair[0].gps);
    EXPECT_NEAR(*two.medianResidualM, 0.0, 1e-6);
}

TEST(GeoreferenceFitTest, ReboundAnchorsKeepAWorkingSet) {
    // The start bound again with better trust used to give the set [S, S] and no transform.
    const std::vector anchors{anchor("S", 0, 0), anchor("F", 1000, 0, GpsTrustLevel::weak)};
    // S is ok and F is weak, so S handled as a newcomer could push F out and leave one point
    // twice. Both a full set, with two allowed, and one with room to grow, with five, must keep
    // two distinct keys.
    for (int maxOrder : {2, 5}) {
        const auto plan = planGeoreference(anchors, maxOrder, "S", setOf({"S", "F"}));
        EXPECT_EQ(plan.activeSet.activeKeys, (Keys{"S", "F"})) << maxOrder;
        const auto fit = fitGeoreferenceDetailed(georeferenceAnchorsByKey(anchors), plan, true);
        EXPECT_TRUE(fit.transform.has_value()) << maxOrder;
        EXPECT_EQ(fit.keys, (Keys{"S", "F"})) << maxOrder;
    }
}

TEST(GeorefChangeEventTest, BuildsFromAnchorsFitAndPlan) {
    // Only two anchors are allowed, which leaves L1 out of the transform. The figures for all
    // anchors and for the transform's anchors therefore differ, and a mix-up between them would
    // show. F has no accuracy and adds nothing to either maximum.
    const std::vector anchors{anchor("S", 0, 0, GpsTrustLevel::ok, 0, 0, 4.0), anchor("F", 1000, 0),
                              anchor("L1", 0, 600, GpsTrustLevel::weak, 10, 0, 9.0)};
    const auto plan = planGeoreference(anchors, 2, std::nullopt, setOf({"S", "F"}));
    const auto fit = fitGeoreferenceDetailed(georeferenceAnchorsByKey(anchors), plan, true);
    ASSERT_EQ(fit.keys, (Keys{"S", "F"}));

    const auto e = buildGeorefChangeEvent(kFitAt, anchors, fit, plan);
    EXPECT_EQ(e.atUtc, kFitAt);
    EXPECT_EQ(e.totalAnchors, 3);
    EXPECT_EQ(e.transformAnchors, 2);
    // L1 counts as a landmark although the transform does not use it; S and F are reported by
    // their own flags.
    EXPECT_EQ(e.landmarkCount, 1);
    EXPECT_TRUE(e.hasStart);
    EXPECT_TRUE(e.hasFinish);
    EXPECT_EQ(e.maxAccuracyAllM, 9.0);
    EXPECT_EQ(e.maxAccuracyTransformM, 4.0);
    // L1's pixel is 10 px (20 m) east of where it belongs.
    EXPECT_NEAR(*e.maxResidualAllM, 20.0, 0.01);
    EXPECT_NEAR(*e.maxResidualTransformM, 0.0, 1e-6);
    EXPECT_EQ(e.method, GeoreferenceMethod::twoPoint);
    EXPECT_EQ(e.activeKeys, (Keys{"S", "F"}));
    EXPECT_EQ(e.medianResidualM, fit.medianResidualM);

    // Without a transform the keys come from the plan and no residual is known.
    GeoreferenceFitResult failed;
    // The default fit result has no transform and no keys. The transform count of 2 comes from the
    // plan, and the accuracies remain known because they belong to the anchors.
    const auto bare = buildGeorefChangeEvent(kFitAt, anchors, failed, plan);
    EXPECT_FALSE(bare.method.has_value());
    EXPECT_EQ(bare.transformAnchors, 2);
    EXPECT_FALSE(bare.maxResidualAllM.has_value());
    EXPECT_FALSE(bare.maxResidualTransformM.has_value());
    EXPECT_EQ(bare.maxAccuracyAllM, 9.0);
}

TEST(GeorefChangeEventTest, WarrantedOnlyForChangesThatMatter) {
    // Both map 100 m east, to 50 px in t1 and 60 px in t2, so the two transforms differ in scale.
    const auto t1 =
        SimilarityTransform::tryCreate(kFitBase, {0, 0}, fromEnu({100, 0}, kFitBase), {50, 0});
    const auto t2 =
        SimilarityTransform::tryCreate(kFitBase, {0, 0}, fromEnu({100, 0}, kFitBase), {60, 0});
    const std::optional<SimilarityTransform> none;
    const auto sf = std::optional(setOf({"S", "F"}));
    const auto fs = std::optional(setOf({"F", "S"}));
    const auto sfRobust =
        std::optional(GeoreferenceActiveSet{GeoreferenceMethod::robustMultiAnchor, 2, {"S", "F"}});
    const std::optional<GeoreferenceActiveSet> noSet;
    struct Case {
        const char* name;
        std::optional<GeoreferenceActiveSet> newSet;
        std::optional<SimilarityTransform> newT;
        std::optional<GeoreferenceActiveSet> oldSet;
        std::optional<SimilarityTransform> oldT;
        bool warranted;
    };
    // An event is due when a transform appears or goes, or when the keys, their order or the
    // method change while one exists. With no transform on either side even a different key order
    // does not count. A new scale alone, t1 to t2 with the same set, does not count either.
    const Case cases[] = {
        {"no transform either side", sf, none, fs, none, false},
        {"a transform appears", sf, t1, sf, none, true},
        {"the transform goes", sf, none, sf, t1, true},
        {"keys reordered", fs, t2, sf, t1, true},
        {"same keys and method", sf, t2, sf, t1, false},
        {"method changed", sfRobust, t2, sf, t1, true},
        {"no set before", sf, t2, noSet, t1, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(georefChangeEventWarranted(c.newSet, c.newT, c.oldSet, c.oldT), c.warranted)
            << c.name;
    }
}

}  // namespace
}  // namespace korvalt
