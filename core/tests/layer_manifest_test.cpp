/*
 * Pins the set of layers a package declares: how layer names parse, how the set is read from and
 * written to JSON, and how layers that lack a prerequisite are dropped. Reading keeps the list as
 * written, while normalising, removing a layer and inferring layers from a payload apply the
 * dependency rules. A pixel layer needs a map, and a georeference needs both a map and GPS.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/kvt/layer_manifest.h"

namespace korvalt {
namespace {

using L = KvtLayerId;

// Compares the manifest as one line of JSON text, so the order of the layers is checked too, which
// set equality would not show.
std::string included(const LayerManifest& manifest) {
    return dumpJsonLine(manifest.toJson());
}

TEST(LayerManifestTest, LayerNamesParseByStoredOrOwnName) {
    struct Case {
        const char* text;
        std::optional<KvtLayerId> expected;
    };
    // Both the stored name and the enumerator's own name are accepted, but only in full and in
    // exact case: "Gps" and "course" give nothing.
    const Case cases[] = {
        {"course_metrics", L::courseMetrics},
        {"courseMetrics", L::courseMetrics},
        {"gps", L::gps},
        {"cognitive", L::cognitive},
        {"", std::nullopt},
        {"Gps", std::nullopt},
        {"course", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KvtLayerIdX::tryParse(c.text), c.expected) << c.text;
    }
    EXPECT_EQ(enumPrintable(L::courseMetrics), "KvtLayerId.courseMetrics");
}

TEST(LayerManifestTest, ReadsTheIncludedListAndFallsBackToAllLayers) {
    struct Case {
        const char* name;
        Json json;
        LayerManifest expected;
    };
    // An empty list is a valid statement that no layer is included. A missing or mistyped list
    // says nothing, so it reads as all layers. Inside a proper list, bad elements are skipped one
    // by one and repeats collapse.
    const Case cases[] = {
        {"empty list", parseJson(R"({"included": []})"), {}},
        {"included is text", parseJson(R"({"included": "gps"})"), LayerManifest::allLayers()},
        {"a list instead of an object", parseJson(R"(["gps"])"), LayerManifest::allLayers()},
        {"missing value", Json(), LayerManifest::allLayers()},
        {"no included key", parseJson(R"({"layers": ["gps"]})"), LayerManifest::allLayers()},
        // Not normalised: pixel stays although map is absent.
        {"unknown names skipped",
         parseJson(R"({"included": ["courseMetrics", "pixel", "x"]})"),
         {L::courseMetrics, L::pixel}},
        {"non-text elements and repeats",
         parseJson(R"({"included": [5, null, "gps", "gps", "course_metrics"]})"),
         {L::gps, L::courseMetrics}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LayerManifest::fromJson(c.json), c.expected);
    }
    EXPECT_EQ(LayerManifest::allLayers().size(), 6U);
    EXPECT_TRUE(LayerManifest::fromJson(parseJson(R"({"included": []})")).isEmpty());
}

TEST(LayerManifestTest, NormalisingDropsLayersWithoutTheirPrerequisites) {
    struct Case {
        const char* name;
        LayerManifest input;
        LayerManifest expected;
    };
    // Without a map both pixel and georeference go and GPS stays. Without GPS only the
    // georeference goes.
    const Case cases[] = {
        {"no map", {L::pixel, L::georef, L::gps}, {L::gps}},
        {"no gps", {L::map, L::georef}, {L::map}},
        {"complete", LayerManifest::allLayers(), LayerManifest::allLayers()},
        {"pixel kept with map", {L::map, L::pixel}, {L::map, L::pixel}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.input.normalized(), c.expected);
    }
    const LayerManifest full{L::gps, L::map, L::pixel, L::georef};
    // Removing the map takes its dependents along, so only GPS is left. Nothing depends on the
    // pixel layer, so removing that one takes only itself.
    EXPECT_EQ(full.without(L::map), (LayerManifest{L::gps}));
    EXPECT_EQ(full.without(L::pixel), (LayerManifest{L::gps, L::map, L::georef}));
    // The manifest itself is untouched.
    EXPECT_TRUE(full.hasMap() && full.hasPixel() && full.hasGeoref() && full.hasGps());
}

TEST(LayerManifestTest, WritesLayersInDeclarationOrderWhateverTheOrderOfAdding) {
    const LayerManifest added{L::cognitive, L::gps};
    EXPECT_EQ(included(added), R"({"included":["gps","cognitive"]})");
    // Equality ignores the order of adding, which lets expected sets be listed in any order.
    EXPECT_EQ(added, (LayerManifest{L::gps, L::cognitive}));
    EXPECT_NE(added, (LayerManifest{L::gps}));
    EXPECT_EQ(included({}), R"({"included":[]})");
    EXPECT_EQ(included(LayerManifest::allLayers()),
              R"({"included":["gps","map","pixel","course_metrics","georef","cognitive"]})");
    EXPECT_EQ(LayerManifest::fromJson(LayerManifest::allLayers().toJson()),
              LayerManifest::allLayers());
    EXPECT_TRUE(added.hasCognitive());
    EXPECT_FALSE(added.hasCourseMetrics());
}

TEST(LayerManifestTest, InfersOnlyLayersWhosePrerequisitesArePresent) {
    struct Case {
        const char* name;
        LayerPayload payload;
        LayerManifest expected;
    };
    // Content alone does not earn a layer: pixel content without a map and an active georeference
    // without GPS are dropped. Cognitive results need a count above zero.
    const Case cases[] = {
        {"nothing", {}, {}},
        {"pixel content without a map", {.hasGps = true, .hasPixelContent = true}, {L::gps}},
        {"georeference and map without gps",
         {.hasActiveGeoreference = true, .hasMapImage = true},
         {L::map}},
        {"zero cognitive results", {.cognitiveTestCount = 0, .hasGps = true}, {L::gps}},
        {"everything",
         {.cognitiveTestCount = 2,
          .hasCourse = true,
          .hasActiveGeoreference = true,
          .hasGps = true,
          .hasMapImage = true,
          .hasPixelContent = true},
         LayerManifest::allLayers()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(inferLayersFromPayload(c.payload), c.expected);
    }
}

}  // namespace
}  // namespace korvalt
