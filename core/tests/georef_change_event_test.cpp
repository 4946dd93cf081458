/*
 * Checks how a georeference change event is written to JSON and read back. Writing leaves out
 * optional values that are not set, while counts and flags are written even at zero or false.
 * Reading fills defaults for absent keys but refuses a missing time or a value of the wrong type.
 * The tests share one UTC zone and one instant, so times given with different offsets can be
 * compared with the same value.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/iso8601.h"
#include "core/geo/haversine.h"
#include "core/models/georef_change_event.h"

namespace korvalt {
namespace {

const FixedOffsetZone kChangeEventUtc{std::chrono::seconds{0}};
const Instant kAt = instantFromEpochMicros(1'714'557'600'000'000);  // 2024-05-01T10:00:00Z

// Keeps the order in which the object yields its keys, so comparing the result checks their
// sequence as well as their presence.
std::vector<std::string> keysOf(const Json& j) {
    std::vector<std::string> out;
    for (const auto& [key, value] : j.items()) {
        out.push_back(key);
    }
    return out;
}

TEST(GeorefChangeEventTest, WritesOnlyWhatItHas) {
    GeorefChangeEvent minimal;
    minimal.atUtc = kAt;
    EXPECT_EQ(keysOf(minimal.toJson()),
              (std::vector<std::string>{"atUtc", "totalAnchors", "transformAnchors",
                                        "landmarkCount", "hasStart", "hasFinish"}));

    GeorefChangeEvent full = minimal;
    // The literal is split because a hex escape takes every hex digit after it: an unbroken \x92
    // followed by 4 would be read as \x924.
    full.reason =
        "expand:3\xE2\x86\x92"
        "4";
    full.method = GeoreferenceMethod::robustMultiAnchor;
    full.activeKeys = {"S", "F", "L1", "L2"};
    full.totalAnchors = 5;
    full.transformAnchors = 3;
    full.landmarkCount = 3;
    full.hasStart = true;
    full.hasFinish = true;
    full.maxAccuracyAllM = 9.5;
    full.maxAccuracyTransformM = 4.0;
    full.maxResidualAllM = 31.25;
    full.maxResidualTransformM = 7.5;
    full.medianResidualM = 3.0;
    EXPECT_EQ(dumpJsonLine(full.toJson()),
              R"({"atUtc":"2024-05-01T10:00:00.000Z","reason":"expand:3→4",)"
              R"("method":"robustMultiAnchor","activeKeys":["S","F","L1","L2"],"totalAnchors":5,)"
              R"("transformAnchors":3,"landmarkCount":3,"hasStart":true,"hasFinish":true,)"
              R"("maxAccuracyAllM":9.5,"maxAccuracyTransformM":4.0,"maxResidualAllM":31.25,)"
              R"("maxResidualTransformM":7.5,"medianResidualM":3.0})");
    // Reading back what was written must restore every field, so a field added to only one of
    // toJson and fromJson makes this fail once it is set above.
    EXPECT_EQ(GeorefChangeEvent::fromJson(full.toJson(), kChangeEventUtc), full);
}

TEST(GeorefChangeEventTest, ReadsDefaultsAndTruncatesCounts) {
    // The count 3.9 is cut to 3, not rounded to 4. An unknown method name leaves the method unset
    // instead of throwing, so an event with an unfamiliar method can still be read.
    const auto e = GeorefChangeEvent::fromJson(
        parseJson(R"({"atUtc": "2024-05-01T13:00:00+03:00", "totalAnchors": 3.9,
                      "method": "bestFit"})"),
        kChangeEventUtc);
    EXPECT_EQ(e.atUtc, kAt);
    EXPECT_EQ(e.totalAnchors, 3);
    EXPECT_EQ(e.transformAnchors, 0);
    EXPECT_FALSE(e.method.has_value());
    EXPECT_FALSE(e.reason.has_value());
    EXPECT_FALSE(e.hasStart);
    EXPECT_TRUE(e.activeKeys.empty());
    EXPECT_FALSE(e.medianResidualM.has_value());
    EXPECT_EQ(GeorefChangeEvent::fromJson(
                  parseJson(R"({"atUtc": "2024-05-01T10:00:00Z", "method": "twoPoint"})"),
                  kChangeEventUtc)
                  .method,
              GeoreferenceMethod::twoPoint);
}

TEST(GeorefChangeEventTest, RefusesMissingAndMistypedValues) {
    // Each text breaks one field. The count 1e12 is a number but does not fit a 32-bit int, and a
    // method that is not a string throws, unlike an unknown name.
    const std::vector<std::string> typeErrors = {
        R"({"totalAnchors": 1})",
        R"({"atUtc": 12})",
        R"({"atUtc": "2024-05-01T10:00:00Z", "reason": 3})",
        R"({"atUtc": "2024-05-01T10:00:00Z", "method": false})",
        R"({"atUtc": "2024-05-01T10:00:00Z", "activeKeys": ["S", 1]})",
        R"({"atUtc": "2024-05-01T10:00:00Z", "landmarkCount": "2"})",
        R"({"atUtc": "2024-05-01T10:00:00Z", "transformAnchors": 1e12})",
        R"({"atUtc": "2024-05-01T10:00:00Z", "hasStart": "yes"})",
        R"({"atUtc": "2024-05-01T10:00:00Z", "maxResidualAllM": "3"})",
    };
    for (const auto& text : typeErrors) {
        EXPECT_THROW(GeorefChangeEvent::fromJson(parseJson(text), kChangeEventUtc), TypeError)
            << text;
    }
    // A string is the right type for atUtc, so text that is no date gives FormatError and not
    // TypeError.
    EXPECT_THROW(
        GeorefChangeEvent::fromJson(parseJson(R"({"atUtc": "yesterday"})"), kChangeEventUtc),
        FormatError);
}

}  // namespace
}  // namespace korvalt
