/*
 * Checks the hub's layer mask and the functions that turn items, titles, hints and tiles into
 * display values. The mask test builds starting masks from bit patterns and toggles each layer on
 * and off from those that obey the dependency rule. The other tests compare single calls with
 * fixed results and share no state.
 */
#include "app/hub/hub_values.h"

#include <gtest/gtest.h>

#include "app/hub/hub_layer_mask.h"
#include "base/iso8601.h"

namespace korvalt {
namespace {

// Each line reads as "if the first layer is held, so are the ones it needs": pixel needs map,
// georef needs both map and gps.
bool consistent(const HubLayerMask& m) {
    return (!m.has(KvtLayerId::pixel) || m.has(KvtLayerId::map)) &&
           (!m.has(KvtLayerId::georef) || (m.has(KvtLayerId::map) && m.has(KvtLayerId::gps)));
}

TEST(HubLayerMaskTest, EveryToggleKeepsTheDependencies) {
    constexpr auto layers = enumValues<KvtLayerId>();
    int checked = 0;
    // Bit i selects layers[i], so bits = 5 (binary 101) holds layers[0] and layers[2].
    for (unsigned bits = 0; bits < 64; ++bits) {
        std::vector<KvtLayerId> held;
        for (std::size_t i = 0; i < layers.size(); ++i) {
            if ((bits & (1u << i)) != 0) {
                held.push_back(layers[i]);
            }
        }
        const HubLayerMask start{LayerManifest(held)};
        // The rule is only promised from a valid start, so patterns that already break it are left
        // out.
        if (!consistent(start)) {
            continue;
        }
        for (KvtLayerId layer : layers) {
            for (bool on : {true, false}) {
                const HubLayerMask next = start.toggle(layer, on);
                EXPECT_TRUE(consistent(next)) << bits << " " << enumName(layer) << " " << on;
                EXPECT_EQ(next.has(layer), on);
                ++checked;
            }
        }
    }
    // Without this the test would pass even if every start had been skipped.
    EXPECT_GT(checked, 0);
    const HubLayerMask pixelOnly = HubLayerMask(LayerManifest{}).toggle(KvtLayerId::pixel, true);
    EXPECT_TRUE(pixelOnly.has(KvtLayerId::map));
    EXPECT_FALSE(pixelOnly.has(KvtLayerId::gps));
}

TEST(HubValuesTest, LayerLineAndTime) {
    LkKvtItem item;
    item.layersIncluded = {"map", "gps"};
    EXPECT_EQ(layersSummary(item), "map, gps");
    // With no listed layers the summary falls back to the item's flags, and to a dash when those
    // give nothing.
    item.layersIncluded.clear();
    item.hasGps = true;
    EXPECT_EQ(layersSummary(item), "gps");
    item.hasGps = false;
    EXPECT_EQ(layersSummary(item), "\u2014");

    const FixedOffsetZone utc{std::chrono::seconds(0)};
    const Instant t = parseIsoInstant("2026-03-05T07:08:09.123Z", utc);
    EXPECT_EQ(lkItemTimeText(t, utc), "2026-03-05 07:08:09");
    EXPECT_EQ(lkItemTimeText(t, FixedOffsetZone{std::chrono::hours(3)}), "2026-03-05 10:08:09");
}

TEST(HubValuesTest, UploadTitleNeedsTextAndDropsABlankNote) {
    EXPECT_EQ(checkUploadTitle("   ", "x"), std::nullopt);
    EXPECT_EQ(checkUploadTitle(" Run ", "  "), (UploadTitle{"Run", std::nullopt}));
    EXPECT_EQ(checkUploadTitle("Run", " wet "), (UploadTitle{"Run", "wet"}));
}

TEST(HubValuesTest, CoachHintsTakeAssignmentAndTaskHints) {
    const std::vector<Json> assignments{
        Json::parse(R"({"scenarioIdHint": "S05", "tasks": [{"scenarioIdHint": ""}, 3]})"),
        Json::parse(R"({"scenarioIdHint": null, "scenario_id_hint": "S07"})"),
        Json::parse(R"({"scenarioIdHint": "", "tasks": [{"scenario_id_hint": "S09"}]})"),
        Json::parse(R"({"scenarioIdHint": 4, "tasks": {"scenarioIdHint": "S11"}})"),
    };
    // S07 comes from the snake_case key beside a null one. S09 (snake_case inside a task), S11
    // (tasks not an array) and the number 4 stay out, while an empty string counts as a hint.
    EXPECT_EQ(coachScenarioHints(assignments), (std::set<std::string>{"", "S05", "S07"}));
    EXPECT_TRUE(coachScenarioHints({Json::parse(R"({"tasks": []})")}).empty());
}

TEST(HubValuesTest, TileOpacityFadesWhatCannotStart) {
    EXPECT_EQ(hubTileOpacity(true, true), 1.0);
    EXPECT_EQ(hubTileOpacity(false, true), 0.55);
    EXPECT_EQ(hubTileOpacity(false, false), 0.45);
}

}  // namespace
}  // namespace korvalt
