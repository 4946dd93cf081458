/*
 * Covers reading and writing a CompassDeviationLog as JSON, the angle difference behind a
 * deviation, and the chart series built from its events. Events keep their list order throughout,
 * even when their times run backwards. Wrong JSON types and unreadable time text fail with
 * different exceptions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/geo/show_chart_data.h"
#include "core/models/compass_deviation.h"

namespace korvalt {
namespace {

const FixedOffsetZone kUtc{std::chrono::seconds{0}};
const Instant kZero = instantFromEpochMicros(1'714'557'600'000'000);  // 2024-05-01T10:00:00Z

TEST(CompassDeviationLogTest, ReadsDefaultsAndWritesBackWhatItRead) {
    const auto empty = CompassDeviationLog::fromJson(parseJson("{}"), kUtc);
    EXPECT_EQ(empty.thresholdDeg, 3.0);
    EXPECT_TRUE(empty.events.empty());
    // An explicit null counts as an absent key, so both forms give the default threshold of 3 and
    // no events. The zone argument may be left out.
    const auto nulls =
        CompassDeviationLog::fromJson(parseJson(R"({"thresholdDeg": null, "events": null})"));
    EXPECT_EQ(nulls, empty);

    const auto quiet =
        CompassDeviationLog::fromJson(parseJson(R"({"thresholdDeg": 5, "events": []})"), kUtc);
    // The threshold is held as a floating-point number, so an integer 5 comes back as 5.0.
    EXPECT_EQ(dumpJsonLine(quiet.toJson()), R"({"thresholdDeg":5.0,"events":[]})");
}

TEST(CompassDeviationLogTest, KeepsEventsInOrderAndWritesTheirInstantsInUtc) {
    const auto log = CompassDeviationLog::fromJson(parseJson(R"({"thresholdDeg": 4.5, "events": [
            {"t": "2024-05-01T13:00:01.5+03:00", "deg": -7.25},
            {"t": "2024-05-01T09:00:00.000250Z", "deg": 12}]})"),
                                                   kUtc);
    ASSERT_EQ(log.events.size(), 2u);
    // 13:00:01.5 at +03:00 is 10:00:01.5 UTC, 1500 ms after kZero.
    EXPECT_EQ(log.events[0].t, kZero + std::chrono::milliseconds{1500});
    EXPECT_EQ(log.events[1].deg, 12.0);
    // Whole milliseconds are written with three decimals, and a time with a finer part, here 250
    // µs, with six. The second event is earlier than the first and still stays second.
    EXPECT_EQ(dumpJsonLine(log.toJson()),
              R"({"thresholdDeg":4.5,"events":[{"t":"2024-05-01T10:00:01.500Z","deg":-7.25},)"
              R"({"t":"2024-05-01T09:00:00.000250Z","deg":12.0}]})");
    EXPECT_EQ(CompassDeviationLog::fromJson(log.toJson(), kUtc), log);
}

TEST(CompassDeviationLogTest, RefusesMistypedValues) {
    // Wrong shapes, wrong value types and missing event keys give TypeError. A string that is no
    // time has the right type, so it fails as FormatError further down.
    const std::vector<std::string> typeErrors = {
        R"({"thresholdDeg": "3"})",
        R"({"events": {}})",
        R"({"events": [3]})",
        R"({"events": [{"t": "2024-05-01T10:00:00Z"}]})",
        R"({"events": [{"t": "2024-05-01T10:00:00Z", "deg": "5"}]})",
        R"({"events": [{"deg": 5}]})",
        R"({"events": [{"t": 5, "deg": 5}]})",
        R"([])",
    };
    for (const std::string& text : typeErrors) {
        EXPECT_THROW(CompassDeviationLog::fromJson(parseJson(text), kUtc), TypeError) << text;
    }
    EXPECT_THROW(
        CompassDeviationLog::fromJson(parseJson(R"({"events": [{"t": "x", "deg": 5}]})"), kUtc),
        FormatError);
}

TEST(CompassDeviationLogTest, SignedDeltaFoldsIntoHalfOpenCircle) {
    struct Case {
        double a, b, expected;
    };
    // The result is a - b folded into the range above -180 up to and including 180. For example,
    // 10 - 350 = -340 becomes 20, and 0 - 180 = -180 becomes 180, so opposite directions have one
    // sign whichever comes first.
    const Case cases[] = {
        {10, 350, 20}, {350, 10, -20}, {180, 0, 180}, {0, 180, 180},
        {725, 0, 5},   {-725, 0, -5},  {0, 0, 0},     {-180, 0, 180},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(CompassDeviationLog::signedDeltaDeg(c.a, c.b), c.expected)
            << c.a << " - " << c.b;
    }
}

TEST(CompassDeviationSeriesTest, PlacesEventsAtSecondsFromTheZeroInListOrder) {
    const std::vector<CompassDeviationEvent> events = {
        {kZero + std::chrono::milliseconds{90'500}, 4.0},
        {kZero - std::chrono::milliseconds{1'500}, -2.0},
        // Sub-millisecond parts are cut toward zero.
        {kZero + std::chrono::microseconds{2'999}, 1.0},
    };
    // Events before the zero get negative seconds and are not sorted forward. 2999 µs is cut to 2
    // ms, hence 0.002.
    const auto series = buildCompassDeviationSeries(events, kZero);
    EXPECT_EQ(series, (std::vector<ShowChartSample>{{90.5, 4.0}, {-1.5, -2.0}, {0.002, 1.0}}));
}

}  // namespace
}  // namespace korvalt
