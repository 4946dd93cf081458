/*
 * Checks how the active set of anchors is chosen from the available anchors, the allowed count, an
 * anchor just added and the previous set. A table runs one planning call per row and compares the
 * chosen keys, the status hint, the upgrade and expand flags and the pinned landmark. Trust comes
 * before distance when the best pair is picked, and a previous set is kept or adjusted as long as
 * two of its keys still exist. Further tests cover too few anchors and the JSON form in which a
 * set is stored.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/geo/georeference_active_set.h"
#include "core/geo/haversine.h"

namespace korvalt {
namespace {

using PlanKeys = std::vector<std::string>;

const GpsPoint kPlanBase{60.0, 25.0};

// An anchor `east` and `north` metres from the base, placed on a north-up map at 0.5 px/m.
GeoreferenceAnchorRef planAnchor(const std::string& key, double east, double north,
                                 GpsTrustLevel trust = GpsTrustLevel::ok,
                                 std::optional<double> residualM = std::nullopt) {
    // The pixel matches the position exactly. A residual is passed in as a given value, because
    // planning uses it to choose which anchor to replace.
    return {key,
            fromEnu({east, north}, kPlanBase),
            {1000 + east * 0.5, 1000 - north * 0.5},
            trust,
            residualM,
            std::nullopt};
}

// A key given twice counts twice here, so {S, F, S} becomes a multi-anchor set of order 3, and the
// planner has to cope with it.
GeoreferenceActiveSet planSetOf(PlanKeys keys) {
    const int n = static_cast<int>(keys.size());
    return {n >= 3 ? GeoreferenceMethod::multiAnchor : GeoreferenceMethod::twoPoint, n,
            std::move(keys)};
}

constexpr auto ok = GpsTrustLevel::ok;
constexpr auto weak = GpsTrustLevel::weak;

TEST(GeoreferencePlanTest, PlansTable) {
    // The fields with initialisers come last, so a row that expects no hint, no flags and no
    // pinned landmark can end after its keys.
    struct Case {
        const char* name;
        std::vector<GeoreferenceAnchorRef> anchors;
        int maxOrder;
        std::optional<std::string> added;
        std::optional<PlanKeys> previous;
        PlanKeys keys;
        std::optional<std::string> hint{};
        bool didUpgrade = false;
        bool didExpand = false;
        std::optional<std::string> pinned{};
    };
    // L1 is farthest out but weak. With two allowed, S and F win at 1000 m because both are ok,
    // although F and L1 are about 1803 m apart.
    const auto sfl1 = std::vector{planAnchor("S", 0, 0), planAnchor("F", 1000, 0),
                                  planAnchor("L1", 0, 1500, weak)};
    // The ok L3 may take the place of the weak F. When S is bound again instead, L3 stays out even
    // with five allowed: the previous set does not take in other anchors by itself.
    const auto sWeakF = std::vector{planAnchor("S", 0, 0), planAnchor("F", 1000, 0, weak),
                                    planAnchor("L3", 0, 1500)};
    // Every pair now contains a weak anchor, so distance decides: F to L3 is about 1803 m, against
    // 1500 m for S to L3 and 1000 m for S to F.
    const auto sWeakFWeakL3 = std::vector{planAnchor("S", 0, 0), planAnchor("F", 1000, 0, weak),
                                          planAnchor("L3", 0, 1500, weak)};
    // F, L1 and L4 are equally weak. With room for five L4 joins the set; with three allowed it
    // replaces L1, whose residual of 8 m is larger than F's 3 m.
    const auto four =
        std::vector{planAnchor("S", 0, 0), planAnchor("F", 1000, 0, weak, 3.0),
                    planAnchor("L1", 500, 500, weak, 8.0), planAnchor("L4", 0, 900, weak)};
    // L1 is ok but only about 583 m from both S and F. L2 is weak but at least 2000 m from each,
    // far enough to be chosen as the third anchor despite its lower trust.
    const auto spread = std::vector{planAnchor("S", 0, 0), planAnchor("F", 1000, 0),
                                    planAnchor("L1", 500, 300), planAnchor("L2", 0, 2000, weak)};
    // A previous key with no anchor is dropped: losing L2 gives the shrink hint, while {S, L9} has
    // only S left and planning starts afresh without a hint. Pinning applies to landmarks, so S
    // bound again is not pinned, while L1 stamped again is, even though the set stays the same. A
    // landmark added with no previous set gives the best pair and no pinned key.
    const std::vector<Case> cases = {
        {"three anchors, no previous set", sfl1, 5, {}, {}, {"S", "F", "L1"}},
        {"three anchors, two allowed: the best pair", sfl1, 2, {}, {}, {"S", "F"}},
        {"a deleted anchor shrinks the set",
         {planAnchor("S", 0, 0), planAnchor("F", 1000, 0), planAnchor("L1", 0, 1500)},
         5,
         {},
         PlanKeys{"S", "F", "L1", "L2"},
         {"S", "F", "L1"},
         "shrink:4\xE2\x86\x92"
         "3"},
        {"one remaining key drops the previous set",
         sfl1,
         5,
         {},
         PlanKeys{"S", "L9"},
         {"S", "F", "L1"}},
        {"a better landmark upgrades a two-point set",
         sWeakF,
         2,
         "L3",
         PlanKeys{"S", "F"},
         {"S", "L3"},
         "upgrade:F\xE2\x86\x92L3",
         true,
         false,
         "L3"},
        {"a landmark no better falls back to the best pair",
         sWeakFWeakL3,
         2,
         "L3",
         PlanKeys{"S", "F"},
         {"F", "L3"},
         {},
         false,
         false,
         "L3"},
        {"a landmark no better expands the set",
         four,
         5,
         "L4",
         PlanKeys{"S", "F", "L1"},
         {"S", "F", "L1", "L4"},
         "expand:3\xE2\x86\x92"
         "4",
         false,
         true,
         "L4"},
        {"a full set replaces its weakest anchor with the largest residual",
         four,
         3,
         "L4",
         PlanKeys{"S", "F", "L1"},
         {"S", "F", "L4"},
         "replace:L1\xE2\x86\x92L4",
         true,
         false,
         "L4"},
        {"spread selection weighs distance by trust", spread, 3, {}, {}, {"S", "F", "L2"}},
        {"the start bound again keeps a two-point set",
         sWeakF,
         2,
         "S",
         PlanKeys{"S", "F"},
         {"S", "F"}},
        {"the start bound again keeps a multi-anchor set",
         sWeakF,
         5,
         "S",
         PlanKeys{"S", "F"},
         {"S", "F"}},
        {"an active landmark stamped again keeps the set and is pinned",
         std::vector{planAnchor("S", 0, 0), planAnchor("F", 1000, 0, weak),
                     planAnchor("L1", 0, 1500)},
         5,
         "L1",
         PlanKeys{"S", "F", "L1"},
         {"S", "F", "L1"},
         {},
         false,
         false,
         "L1"},
        {"a stored set with a key twice counts it once",
         sfl1,
         5,
         {},
         PlanKeys{"S", "F", "S"},
         {"S", "F"}},
        {"a new landmark without a previous set: the best pair", spread, 5, "L1", {}, {"S", "F"}},
    };
    for (const auto& c : cases) {
        const std::optional<GeoreferenceActiveSet> previous =
            c.previous ? std::optional(planSetOf(*c.previous)) : std::nullopt;
        const GeoreferencePlan plan = planGeoreference(c.anchors, c.maxOrder, c.added, previous);
        EXPECT_EQ(plan.activeSet.activeKeys, c.keys) << c.name;
        // Order and method must follow the keys that were chosen, not the previous set: {S, F, S}
        // comes in with order 3 and leaves as a two-point set of order 2.
        EXPECT_EQ(plan.activeSet.order, static_cast<int>(c.keys.size())) << c.name;
        EXPECT_EQ(plan.activeSet.method, c.keys.size() >= 3 ? GeoreferenceMethod::multiAnchor
                                                            : GeoreferenceMethod::twoPoint)
            << c.name;
        EXPECT_EQ(plan.statusHint, c.hint) << c.name;
        EXPECT_EQ(plan.didUpgrade, c.didUpgrade) << c.name;
        EXPECT_EQ(plan.didExpand, c.didExpand) << c.name;
        EXPECT_EQ(plan.newlyAddedKey, c.pinned) << c.name;
        // The best pair is reported in every row, also when the active set holds more anchors or a
        // different pair.
        ASSERT_TRUE(plan.bestPair.has_value()) << c.name;
    }
}

TEST(GeoreferencePlanTest, BestPairPrefersTrustThenDistance) {
    // S and L1 are both ok; F is weak though farther away.
    const std::vector anchors{planAnchor("S", 0, 0), planAnchor("F", 5000, 0, weak),
                              planAnchor("L1", 10, 0)};
    // A pair is as good as its weaker anchor, so S and L1 at 10 m beat S and F at 5000 m.
    const auto plan = planGeoreference(anchors, 2, std::nullopt, std::nullopt);
    EXPECT_EQ(plan.bestPair, (std::pair<std::string, std::string>{"S", "L1"}));
    // Between two pairs of equal trust, the longer.
    const std::vector more{planAnchor("S", 0, 0), planAnchor("F", 50, 0), planAnchor("L1", 0, 80)};
    // F to L1 is about 94 m, against 80 m and 50 m for the pairs with S. The pair is found even
    // though the active set keeps all three.
    EXPECT_EQ(planGeoreference(more, 5, std::nullopt, planSetOf({"S", "F", "L1"})).bestPair,
              (std::pair<std::string, std::string>{"F", "L1"}));
}

TEST(GeoreferencePlanTest, TooFewAnchors) {
    const auto none = planGeoreference({}, 5, std::nullopt, std::nullopt);
    EXPECT_TRUE(none.activeSet.isEmpty());
    EXPECT_EQ(none.activeSet.order, 0);
    EXPECT_FALSE(none.bestPair.has_value());
    const std::vector one{planAnchor("L4", 0, 0)};
    const auto single = planGeoreference(one, 5, "L4", std::nullopt);
    // A single anchor still forms a set, marked twoPoint but with order 1, and the added landmark
    // is not pinned.
    EXPECT_EQ(single.activeSet, (GeoreferenceActiveSet{GeoreferenceMethod::twoPoint, 1, {"L4"}}));
    EXPECT_FALSE(single.newlyAddedKey.has_value());
    // The lower trust wins whichever argument holds it: second in the first call, first in the
    // next.
    EXPECT_EQ(georeferenceMinTrust(GpsTrustLevel::weak, GpsTrustLevel::bad), GpsTrustLevel::bad);
    EXPECT_EQ(georeferenceMinTrust(GpsTrustLevel::lost, GpsTrustLevel::ok), GpsTrustLevel::lost);
}

TEST(GeoreferenceActiveSetTest, JsonFormAndReading) {
    const GeoreferenceActiveSet robust{
        GeoreferenceMethod::robustMultiAnchor, 4, {"S", "F", "L1", "L2"}};
    EXPECT_EQ(dumpJsonLine(robust.toJson()),
              R"({"method":"robustMultiAnchor","order":4,"activeKeys":["S","F","L1","L2"]})");
    EXPECT_EQ(GeoreferenceActiveSet::fromJson(robust.toJson()), robust);

    // A null list reads as no keys, and the absent order defaults to 2. Emptiness therefore goes
    // by the keys and not by the order.
    const auto defaults = GeoreferenceActiveSet::fromJson(parseJson(R"({"activeKeys": null})"));
    EXPECT_EQ(defaults, (GeoreferenceActiveSet{GeoreferenceMethod::twoPoint, 2, {}}));
    EXPECT_TRUE(defaults.isEmpty());
    // An unknown method falls back to twoPoint and 3.9 is cut to 3. Reading does not adjust the
    // order to the number of keys, which is zero here.
    EXPECT_EQ(GeoreferenceActiveSet::fromJson(parseJson(R"({"method": "best", "order": 3.9})")),
              (GeoreferenceActiveSet{GeoreferenceMethod::twoPoint, 3, {}}));

    // Values of the wrong type throw instead of taking a default, as do 1e20, which fits no int,
    // and a document that is not an object.
    for (const char* bad :
         {R"({"order": "2"})", R"({"order": 1e20})", R"({"activeKeys": ["S", 1]})",
          R"({"activeKeys": "S"})", R"({"method": 1})", R"([])"}) {
        EXPECT_THROW(GeoreferenceActiveSet::fromJson(parseJson(bad)), TypeError) << bad;
    }
    EXPECT_EQ(enumPrintable(GeoreferenceMethod::multiAnchor), "GeoreferenceMethod.multiAnchor");
}

}  // namespace
}  // namespace korvalt
