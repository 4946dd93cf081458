/*
 * Checks the JSON form of the GPS show selection, a value that holds one of several kinds, with a
 * channel for the metric kind. Reading has three outcomes: a selection, no value for input that
 * names none, or a TypeError when kind or channel has the wrong JSON type.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/geo/gps_show_selection.h"

namespace korvalt {
namespace {

TEST(GpsShowSelectionTest, EveryKindWritesAndReadsBackAsItself) {
    struct Case {
        GpsShowSelection selection;
        std::string json;
    };
    const std::vector<Case> cases = {
        {GpsShowMap{}, R"({"kind":"map"})"},
        {GpsShowDistance{}, R"({"kind":"distance"})"},
        {GpsShowCompass{}, R"({"kind":"compass"})"},
        {GpsShowMetric{MetricChannelId::speed}, R"({"kind":"metric","channel":"speed"})"},
        {GpsShowMetric{MetricChannelId::totalDescent},
         R"({"kind":"metric","channel":"totalDescent"})"},
        {GpsShowGeorefTransform{}, R"({"kind":"georefTransform"})"},
        {GpsShowGeorefKp{}, R"({"kind":"georefKp"})"},
        {GpsShowLandmarkFind{}, R"({"kind":"landmarkFind"})"},
    };
    for (const Case& c : cases) {
        const Json written = gpsShowSelectionToJson(c.selection);
        EXPECT_EQ(dumpJsonLine(written), c.json);
        EXPECT_EQ(gpsShowSelectionFromJson(written), c.selection) << c.json;
    }
}

TEST(GpsShowSelectionTest, ReadsUnknownOrIncompleteSelectionsAsNone) {
    EXPECT_EQ(gpsShowSelectionFromJson(parseJson(R"({"kind": "metric", "channel": "hr"})")),
              GpsShowSelection{GpsShowMetric{MetricChannelId::hr}});
    // Unknown keys are ignored.
    EXPECT_EQ(gpsShowSelectionFromJson(parseJson(R"({"kind": "compass", "channel": 7})")),
              GpsShowSelection{GpsShowCompass{}});

    // Names must match exactly, including case, so "HR" and "Map" are unknown. A metric without a
    // channel is incomplete, null counts as missing, and a document that is not an object gives no
    // value instead of an error.
    const std::vector<std::string> none = {
        R"({"kind": "metric"})",
        R"({"kind": "metric", "channel": null})",
        R"({"kind": "metric", "channel": "HR"})",
        R"({"kind": "metric", "channel": "heart_rate"})",
        R"({"kind": "Map"})",
        R"({"kind": "chart"})",
        R"({"kind": null})",
        R"({})",
        R"([{"kind": "map"}])",
        R"("map")",
        R"(null)",
    };
    for (const std::string& text : none) {
        EXPECT_FALSE(gpsShowSelectionFromJson(parseJson(text)).has_value()) << text;
    }
}

TEST(GpsShowSelectionTest, RefusesKindOrChannelThatIsNotText) {
    // Channel 7 fails here but passes with the compass kind above, because the channel matters for
    // a metric alone.
    for (const char* text :
         {R"({"kind": 5})", R"({"kind": ["map"]})", R"({"kind": "metric", "channel": 7})",
          R"({"kind": "metric", "channel": {"name": "hr"}})"}) {
        EXPECT_THROW(gpsShowSelectionFromJson(parseJson(text)), TypeError) << text;
    }
}

}  // namespace
}  // namespace korvalt
