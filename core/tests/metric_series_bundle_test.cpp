/*
 * Checks the JSON form of MetricSeriesBundle in both directions. A bundle built in memory goes
 * through toJson and is compared with JSON parsed from literal text, and fromJson turns such JSON
 * back into a bundle whose parts are read through its accessors. The cases pin down which inputs
 * are dropped, which become empty or null parts, and which make the whole read throw.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>

#include "base/errors.h"
#include "base/iso8601.h"
#include "base/json.h"
#include "base/local_zone.h"
#include "core/import/metric_series_bundle.h"

namespace korvalt {
namespace {

using std::chrono::hours;

// The offset matters just where text names no zone: 12:00:00 read with it is 10:00:00 UTC, while
// text ending in Z gives the same instant whatever the offset.
const FixedOffsetZone kUtcPlus2{hours(2)};

Instant at(std::string_view text) {
    return parseIsoInstant(text, kUtcPlus2);
}

// The three times and the three entries of each series line up by index, so the empty hr entry is
// a gap at 1.234 s. The start scalar goes in as an Instant, which the round trip brings back as
// text.
MetricSeriesBundle fullBundle() {
    MetricSeriesMap series;
    series.set(MetricChannelId::lat, std::vector<std::optional<double>>{60.1, 60.2, 60.3});
    series.set(MetricChannelId::hr, std::vector<std::optional<double>>{140.0, std::nullopt, 151.5});
    MetricScalarMap scalars;
    scalars.set(MetricChannelId::sport, MetricScalar{std::string("running")});
    scalars.set(MetricChannelId::activityStart, MetricScalar{at("2024-05-01T10:00:00.250Z")});
    scalars.set(MetricChannelId::totalAscent, MetricScalar{12.0});
    return MetricSeriesBundle(at("2024-05-01T10:00:00.250Z"), {0.0, 1.234, 2.5}, series, scalars);
}

TEST(MetricSeriesBundleTest, WritesKeysInOrderAndInstantsAsUtcText) {
    const Json json = fullBundle().toJson();
    const Json expected = parseJson(R"({
        "t0": "2024-05-01T10:00:00.250Z",
        "tSec": [0.0, 1.234, 2.5],
        "series": {"lat": [60.1, 60.2, 60.3], "hr": [140.0, null, 151.5]},
        "scalars": {"sport": "running", "activityStart": "2024-05-01T10:00:00.250Z",
                    "totalAscent": 12.0}
    })");
    EXPECT_EQ(json, expected);
    // The dumped text is compared as well, so a difference that shows just in the written line
    // also fails.
    EXPECT_EQ(dumpJsonLine(json), dumpJsonLine(expected));
}

TEST(MetricSeriesBundleTest, RoundTripKeepsEveryValueWithTheStartAsText) {
    const MetricSeriesBundle original = fullBundle();
    const MetricSeriesBundle read = MetricSeriesBundle::fromJson(original.toJson(), kUtcPlus2);
    EXPECT_EQ(read.t0(), original.t0());
    EXPECT_EQ(read.tSec(), original.tSec());
    EXPECT_EQ(read.series(), original.series());
    ASSERT_EQ(read.scalars().size(), 3u);
    // JSON has no time type, so the Instant written under this key is read back as a string. The
    // two scalar maps therefore differ, and the scalars are checked one by one.
    EXPECT_EQ(*read.scalars().find(MetricChannelId::activityStart),
              MetricScalar{std::string("2024-05-01T10:00:00.250Z")});
    EXPECT_EQ(*read.scalars().find(MetricChannelId::sport), MetricScalar{std::string("running")});
    EXPECT_EQ(*read.scalars().find(MetricChannelId::totalAscent), MetricScalar{12.0});
    // Written again, the read bundle gives the same JSON.
    EXPECT_EQ(read.toJson(), original.toJson());
}

TEST(MetricSeriesBundleTest, EmptyPartsAreWrittenAndReadAsEmpty) {
    const MetricSeriesBundle bare(at("2024-05-01T10:00:00Z"), {});
    const Json json = bare.toJson();
    // Empty scalars leave out their key, whereas empty series and times are still written, as {}
    // and [].
    EXPECT_FALSE(json.contains("scalars"));
    EXPECT_EQ(json["series"], Json::object());
    EXPECT_EQ(json["tSec"], Json::array());

    // With t0 alone present, the other three parts default to empty.
    const auto read = MetricSeriesBundle::fromJson(parseJson(R"({"t0": "2024-05-01T10:00:00Z"})"));
    EXPECT_TRUE(read.tSec().empty());
    EXPECT_TRUE(read.series().empty());
    EXPECT_TRUE(read.scalars().empty());
}

TEST(MetricSeriesBundleTest, NonFiniteValuesNeverReachTheJson) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    MetricSeriesMap series;
    series.set(MetricChannelId::speed, std::vector<std::optional<double>>{1.5, nan, -inf});
    MetricScalarMap scalars;
    scalars.set(MetricChannelId::totalAscent, MetricScalar{nan});
    const MetricSeriesBundle onlyBadScalar(at("2024-05-01T10:00:00Z"), {0, 1, 2}, series, scalars);
    const Json json = onlyBadScalar.toJson();
    // JSON cannot express NaN or infinity. Writing null instead of removing the entry keeps the
    // list as long as the three times it belongs to.
    EXPECT_EQ(json["series"]["speed"], parseJson("[1.5, null, null]"));
    // The NaN was the sole scalar, so once it is dropped the key goes as well.
    EXPECT_FALSE(json.contains("scalars"));
    EXPECT_NO_THROW(dumpJson(json));

    scalars.set(MetricChannelId::totalDescent, MetricScalar{3.0});
    const MetricSeriesBundle mixed(at("2024-05-01T10:00:00Z"), {0, 1, 2}, series, scalars);
    EXPECT_EQ(mixed.toJson()["scalars"], parseJson(R"({"totalDescent": 3.0})"));
}

TEST(MetricSeriesBundleTest, ReadingIsLenientAboutNamesAndNullsOnly) {
    const auto read = MetricSeriesBundle::fromJson(parseJson(R"({
        "t0": "2024-05-01T12:00:00",
        "tSec": [0, 1],
        "series": {"bogus": [1, 2], "hr": [null, 150], "cad": "x", "Hr": [1, 1]},
        "scalars": {"sport": "orienteering", "totalAscent": null, "weird": 1, "lat": true},
        "extra": 5
    })"),
                                                   kUtcPlus2);
    EXPECT_EQ(read.t0(), at("2024-05-01T10:00:00Z"));  // zone-less text is local time
    // Of the four keys, bogus and Hr are dropped, since names must match in case too. The key cad
    // stays although its value is text, and becomes an empty series.
    ASSERT_EQ(read.series().size(), 2u);
    EXPECT_EQ(*read.series().find(MetricChannelId::hr),
              (std::vector<std::optional<double>>{std::nullopt, 150.0}));
    EXPECT_TRUE(read.series().find(MetricChannelId::cad)->empty());
    ASSERT_EQ(read.scalars().size(), 2u);
    EXPECT_EQ(*read.scalars().find(MetricChannelId::sport),
              MetricScalar{std::string("orienteering")});
    // A boolean is neither number nor text, so it is held as OtherJsonScalar and written back as
    // true.
    EXPECT_EQ(*read.scalars().find(MetricChannelId::lat), MetricScalar{OtherJsonScalar{true}});
    EXPECT_EQ(read.toJson()["scalars"], parseJson(R"({"sport": "orienteering", "lat": true})"));
}

TEST(MetricSeriesBundleTest, MistypedJsonFailsAsAWhole) {
    struct Case {
        const char* json;
        // True where t0 is a string that does not parse as a time; a missing or non-text t0 is a
        // type error.
        bool formatError;  // else a type error
    };
    // Null is refused in tSec though a series takes it as a gap, and text inside a series list
    // throws though text in place of the whole list does not.
    const Case cases[] = {
        {R"({"tSec": []})", false},
        {R"({"t0": null})", false},
        {R"({"t0": 5})", false},
        {R"({"t0": "x"})", true},
        {R"({"t0": "2024-05-01T10:00:00Z", "tSec": {}})", false},
        {R"({"t0": "2024-05-01T10:00:00Z", "tSec": [0, "1"]})", false},
        {R"({"t0": "2024-05-01T10:00:00Z", "tSec": [0, null]})", false},
        {R"({"t0": "2024-05-01T10:00:00Z", "series": []})", false},
        {R"({"t0": "2024-05-01T10:00:00Z", "series": {"hr": [1, "2"]}})", false},
        {R"({"t0": "2024-05-01T10:00:00Z", "scalars": "running"})", false},
        {R"([1, 2])", false},
    };
    for (const auto& c : cases) {
        const Json json = parseJson(c.json);
        if (c.formatError) {
            EXPECT_THROW(MetricSeriesBundle::fromJson(json), FormatError) << c.json;
        } else {
            EXPECT_THROW(MetricSeriesBundle::fromJson(json), TypeError) << c.json;
        }
    }
}

}  // namespace
}  // namespace korvalt
