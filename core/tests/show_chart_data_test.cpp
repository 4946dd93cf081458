/*
 * Checks the builders that turn a recorded run into chart series whose x axis is seconds since a
 * shared zero instant. Control markers come from split times and pixel distances along the course;
 * they then feed the georeference samples, which compare the GPS track with where the transform
 * places a control. Georeference events become staircase lines, while metric bundles and raw fixes
 * become sample lists. Events, metric samples and fixes from before the zero are dropped, and most
 * tests use the same small course, whose leg lengths are easy to add up by hand.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <numbers>
#include <optional>
#include <vector>

#include "core/geo/haversine.h"
#include "core/geo/show_chart_data.h"

namespace korvalt {
namespace {

using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::seconds;

// Used as chart zero throughout, so expected times are plain second counts: a fix at 10:10:00 is
// at 600.
const Instant kChartZero = instantFromEpochMicros(1'714'557'600'000'000);  // 2024-05-01T10:00:00Z

// Start, C1, C2, finish: legs of 50, 100 and 100 pixels.
const std::vector<Pixel> kChartCourse = {{0, 0}, {30, 40}, {30, 140}, {30, 240}};
// Entry i belongs to control i + 1, because course point 0 is the start. C1 has label 31 and no
// time; C2 has label 32 and is reached after 10 minutes.
const std::vector<std::optional<int>> kLabels = {31, 32};
const std::vector<std::optional<Duration>> kTimes = {std::nullopt, minutes{10}};

// Metres along a meridian as degrees of latitude.
double latDeg(double metres) {
    // Arc length over radius gives radians, which are then turned into degrees: 100 m is about
    // 0.0009 degrees.
    return metres / kEarthRadiusM * 180.0 / std::numbers::pi;
}

// The longitude is fixed, so two fixes differ along one meridian and their distance is just the
// metres passed to latDeg.
TrackPoint fix(Duration sinceZero, double lat, std::optional<double> accuracyM = std::nullopt) {
    TrackPoint p;
    p.lat = lat;
    p.lon = 30.0;
    p.t = kChartZero + sinceZero;
    p.accuracyM = accuracyM;
    return p;
}

TEST(ShowKpMarkersTest, MarksTimedControlsAndTheFinishWithCourseDistances) {
    // C1 has no time and gets no marker. C2 lies 50 + 100 = 150 pixels along the course, which at
    // 2 metres per pixel is 300 m; the finish at 250 pixels is 500 m and carries no label.
    const auto markers = buildShowKpMarkers(minutes{20}, kLabels, kTimes, kChartCourse, 2.0);
    EXPECT_EQ(markers, (std::vector<ShowKpMarker>{{2, 32, 600, 300, false},
                                                  {3, std::nullopt, 1200, 500, true}}));

    // Without a scale the markers are still made, because their times remain valid; just the
    // distances fall to zero.
    for (const ShowKpMarker& m :
         buildShowKpMarkers(minutes{20}, kLabels, kTimes, kChartCourse, 0)) {
        EXPECT_EQ(m.distanceM, 0.0);
    }
}

TEST(ShowKpMarkersTest, SkipsUntimedControlsAndToleratesShortLists) {
    // A zero or negative time counts as no time; a control beyond the label list has no label;
    // a time beyond the course's controls is ignored.
    const std::vector<std::optional<Duration>> times = {Duration::zero(), -seconds{5},
                                                        milliseconds{1'234'567}};
    // Five points mean a start, three controls and a finish. The finish time passed below is zero,
    // so the third control is the sole marker left, at 1234.567 s and 30 pixels.
    const std::vector<Pixel> course = {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {40, 0}};
    const std::vector<std::optional<int>> labels = {7};
    EXPECT_EQ(buildShowKpMarkers(Duration::zero(), labels, times, course, 1.0),
              (std::vector<ShowKpMarker>{{3, std::nullopt, 1234.567, 30, false}}));
    // A course of two points has no controls, so all three split times are ignored. The finish is
    // then index 1, with the 3-4-5 leg as its distance.
    EXPECT_EQ(
        buildShowKpMarkers(minutes{20}, kLabels,
                           std::vector<std::optional<Duration>>{minutes{1}, minutes{2}, minutes{3}},
                           std::vector<Pixel>{{0, 0}, {3, 4}}, 1.0),
        (std::vector<ShowKpMarker>{{1, std::nullopt, 1200, 5, true}}));
    EXPECT_TRUE(buildShowKpMarkers(minutes{20}, kLabels, kTimes, {}, 1.0).empty());
}

TEST(ShowKpMarkersTest, CourseLengthRunsAlongStraightLegsUpToTheIndex) {
    struct Case {
        int index;
        double expected;
    };
    // Indices at or below the start give 0, and one past the end is held to the full length: 250
    // pixels at 2 metres each make 500.
    const Case cases[] = {{-1, 0}, {0, 0}, {1, 100}, {2, 300}, {3, 500}, {9, 500}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(courseLengthMToIndex(c.index, kChartCourse, 2.0), c.expected) << c.index;
    }
    EXPECT_EQ(courseLengthMToIndex(3, kChartCourse, 0.0), 0.0);
    // One point has no legs, so index 1 must not read a second point.
    EXPECT_EQ(courseLengthMToIndex(1, std::vector<Pixel>{{0, 0}}, 2.0), 0.0);
}

class KpGeorefSamplesTest : public ::testing::Test {
  protected:
    // C2 sits at the transform's origin, 1 pixel per metre, north up: the finish is 100 m south.
    SimilarityTransform transform{{60.0, 30.0}, {30, 140}, 1.0, 0.0, {60.0, 30.0}};
    // Holds two markers: C2 at 600 s and the finish at 1200 s. C2 falls midway between the two
    // fixes below, and the finish comes well after both.
    std::vector<ShowKpMarker> markers =
        buildShowKpMarkers(minutes{20}, kLabels, kTimes, kChartCourse, 2.0);
    // The finish's nearest fix has no accuracy.
    std::vector<TrackPoint> track = {fix(seconds{590}, 60.0, 4.0),
                                     fix(seconds{610}, 60.0 + latDeg(100))};
};

TEST_F(KpGeorefSamplesTest, WithoutTransformGivesAccuracyOnly) {
    const auto samples =
        buildKpGeorefMeterSamples(markers, kChartCourse, kChartZero, track, std::nullopt);
    // C2 is 10 s from both fixes, and the expected 4.0 shows that the earlier one supplies the
    // accuracy. The finish has neither accuracy nor residual here, so it yields no sample at all.
    EXPECT_EQ(samples, (std::vector<ShowKpGeorefSample>{{600, 4.0, std::nullopt}}));

    const auto series = buildKpGeorefMeterScatterSeries(samples);
    // The residual series is present even with no points, as long as there are samples; with no
    // samples there are no series.
    EXPECT_EQ(series,
              (std::vector<ShowStepSeries>{{"kpAccuracyM", {{600, 4.0}}}, {"kpResidualM", {}}}));
    EXPECT_TRUE(buildKpGeorefMeterScatterSeries({}).empty());
}

TEST_F(KpGeorefSamplesTest, ResidualIsTheDistanceFromTheTrackPositionToTheControl) {
    const auto samples =
        buildKpGeorefMeterSamples(markers, kChartCourse, kChartZero, track, transform);
    ASSERT_EQ(samples.size(), 2u);
    // Halfway between the fixes at 10:00, 50 m north of C2.
    EXPECT_EQ(samples[0].tSec, 600);
    EXPECT_EQ(samples[0].accuracyM, 4.0);
    EXPECT_NEAR(*samples[0].residualM, 50.0, 1e-6);
    // At 20:00 the track holds its last fix, 100 m north of C2 and so 200 m from the finish.
    EXPECT_EQ(samples[1].tSec, 1200);
    // One value is enough to keep a sample: the finish has no accuracy but does have a residual.
    EXPECT_FALSE(samples[1].accuracyM.has_value());
    EXPECT_NEAR(*samples[1].residualM, 200.0, 1e-6);

    const auto series = buildKpGeorefMeterScatterSeries(samples);
    ASSERT_EQ(series.size(), 2u);
    // The two samples split unevenly, because a series takes a point just from samples that hold
    // its value.
    EXPECT_EQ(series[0].points.size(), 1u);
    EXPECT_EQ(series[1].points.size(), 2u);
}

TEST_F(KpGeorefSamplesTest, PassesOverMarkersWithoutCoursePointOrTrack) {
    // Track, transform and course are all usable here, so these markers are passed over for their
    // index or time alone. Index 0 is refused because the start is not a control.
    const std::vector<ShowKpMarker> odd = {{9, 1, 600, 0, false},    // no such control
                                           {0, 1, 600, 0, false},    // the start
                                           {2, 32, 0, 300, false}};  // no time
    EXPECT_TRUE(buildKpGeorefMeterSamples(odd, kChartCourse, kChartZero, track, transform).empty());
    EXPECT_TRUE(
        buildKpGeorefMeterSamples(markers, kChartCourse, kChartZero, {}, transform).empty());
    // With a single course point the indices 2 and 3 of the fixture's markers are both out of
    // range.
    EXPECT_TRUE(
        buildKpGeorefMeterSamples(markers, std::vector<Pixel>{{0, 0}}, kChartZero, track, transform)
            .empty());
}

// Metre values other than maxAccuracyAllM keep their defaults; a test that needs another one sets
// it on the event.
GeorefChangeEvent event(Duration sinceZero, int total, int transform = 0,
                        std::optional<double> maxAccuracyAllM = std::nullopt) {
    GeorefChangeEvent e;
    e.atUtc = kChartZero + sinceZero;
    e.totalAnchors = total;
    e.transformAnchors = transform;
    e.maxAccuracyAllM = maxAccuracyAllM;
    return e;
}

TEST(GeorefStepSeriesTest, BuildsAStaircaseInTimeOrder) {
    // After the first event, an event adds two points at its own time: the old value, which draws
    // the flat line up to it, and then the new one. The pair is added even when the value stays
    // the same, as at 30 s.
    const std::vector<ShowChartSample> expected = {{10, 2}, {20, 2}, {20, 3}, {30, 3}, {30, 3}};
    const std::vector<GeorefChangeEvent> inOrder = {
        event(seconds{10}, 2, 2), event(seconds{20}, 3, 2), event(seconds{30}, 3, 3)};
    // The builder has to sort by time itself, since this order must give the same series as the
    // sorted one.
    const std::vector<GeorefChangeEvent> shuffled = {inOrder[2], inOrder[0], inOrder[1]};
    for (const auto& events : {inOrder, shuffled}) {
        const auto series = buildGeorefCountStepSeries(events, kChartZero);
        ASSERT_EQ(series.size(), 2u);
        EXPECT_EQ(series[0], (ShowStepSeries{"totalAnchors", expected}));
        EXPECT_EQ(series[1], (ShowStepSeries{"transformAnchors",
                                             {{10, 2}, {20, 2}, {20, 2}, {30, 2}, {30, 3}}}));
    }
}

TEST(GeorefStepSeriesTest, LeavesOutEarlyEventsAndKeepsTheOrderAtOneInstant) {
    const std::vector<GeorefChangeEvent> events = {event(-seconds{5}, 1), event(seconds{20}, 3),
                                                   event(seconds{20}, 4), event(seconds{10}, 2)};
    // The two events at 20 s keep their input order, so the count steps 2, 3, 4. An unstable sort
    // could swap them and draw 2, 4, 3.
    EXPECT_EQ(buildGeorefCountStepSeries(events, kChartZero)[0].points,
              (std::vector<ShowChartSample>{{10, 2}, {20, 2}, {20, 3}, {20, 3}, {20, 4}}));
    // The first kept event starts the series without a step.
    EXPECT_EQ(buildGeorefCountStepSeries(std::vector{events[0], events[3]}, kChartZero)[0].points,
              (std::vector<ShowChartSample>{{10, 2}}));
    // Unlike the staircase, this list is not sorted: it keeps the input order and leaves out the
    // event before the zero.
    EXPECT_EQ(georefEventTimesSec(events, kChartZero), (std::vector<double>{20, 20, 10}));
    // With no events the series still exist but have no points, which is why indexing the result
    // is valid.
    EXPECT_TRUE(buildGeorefCountStepSeries({}, kChartZero)[0].points.empty());
}

TEST(GeorefStepSeriesTest, MeterSeriesSkipEventsWithoutTheValue) {
    std::vector<GeorefChangeEvent> events = {
        event(seconds{10}, 2, 2, 8.0), event(seconds{20}, 3, 2), event(seconds{30}, 3, 3, 5.5)};
    events[1].maxResidualTransformM = 2.0;
    // The event at 20 s has no accuracy, so it adds no point to that series and 8 is held until 30
    // s. The four series come back in a fixed order, including those without points, so callers
    // can rely on the position.
    const auto series = buildGeorefMeterStepSeries(events, kChartZero);
    ASSERT_EQ(series.size(), 4u);
    EXPECT_EQ(series[0], (ShowStepSeries{"maxAccuracyAllM", {{10, 8}, {30, 8}, {30, 5.5}}}));
    EXPECT_EQ(series[1], (ShowStepSeries{"maxAccuracyTransformM", {}}));
    EXPECT_EQ(series[2], (ShowStepSeries{"maxResidualAllM", {}}));
    EXPECT_EQ(series[3], (ShowStepSeries{"maxResidualTransformM", {{20, 2}}}));
}

MetricSeriesBundle bundle(Instant t0, std::vector<double> tSec, MetricSeriesMap series) {
    return MetricSeriesBundle(t0, std::move(tSec), std::move(series));
}

TEST(MetricChannelSeriesTest, ShiftsToTheChartZeroAndDropsEarlierSamples) {
    // The bundle starts 5 s before the chart zero, so its times become -5, -2.5, 0, 2.5 and 5. The
    // first two are dropped as early, and the third because its value is missing.
    const auto b = bundle(kChartZero - seconds{5}, {0, 2.5, 5, 7.5, 10},
                          {{MetricChannelId::hr, {120, 121, std::nullopt, 140, 150}}});
    EXPECT_EQ(buildMetricChannelSeries(b, MetricChannelId::hr, kChartZero),
              (std::vector<ShowChartSample>{{2.5, 140}, {5, 150}}));
    EXPECT_EQ(buildMetricChannelSeries(b, MetricChannelId::hr, kChartZero - seconds{5})[0],
              (ShowChartSample{0, 120}));
    EXPECT_TRUE(buildMetricChannelSeries(b, MetricChannelId::cad, kChartZero).empty());

    // The limit is inclusive: 4.999 shifts to just below zero and is dropped, while 5 shifts to
    // exactly 0 and is kept.
    const auto exact =
        bundle(kChartZero - seconds{5}, {4.999, 5}, {{MetricChannelId::ele, {10, 11}}});
    EXPECT_EQ(buildMetricChannelSeries(exact, MetricChannelId::ele, kChartZero),
              (std::vector<ShowChartSample>{{0, 11}}));
}

TEST(MetricChannelSeriesTest, ReadsOnlyIndicesBothListsReach) {
    // Stored bundles can disagree in length; neither list may be read past its end.
    const auto shortValues =
        bundle(kChartZero, {0, 1, 2, 3, 4}, {{MetricChannelId::hr, {100, 101, 102}}});
    EXPECT_EQ(buildMetricChannelSeries(shortValues, MetricChannelId::hr, kChartZero),
              (std::vector<ShowChartSample>{{0, 100}, {1, 101}, {2, 102}}));
    const auto shortTimes =
        bundle(kChartZero, {0, 1}, {{MetricChannelId::hr, {100, 101, 102, 103}}});
    EXPECT_EQ(buildMetricChannelSeries(shortTimes, MetricChannelId::hr, kChartZero).size(), 2u);
}

TEST(MetricChannelSeriesTest, ChartableChannelsAreSampleChannelsWithValuesInCatalogueOrder) {
    // One value is enough for a channel, as with speed and hr, while lists that are empty or all
    // missing leave power and temp out. Time, position and total ascent hold values but are not
    // charted. The entries are listed in another order than the expected result, which therefore
    // cannot come from this list.
    const auto b = bundle(kChartZero, {0, 1},
                          {{MetricChannelId::speed, {3.0, std::nullopt}},
                           {MetricChannelId::time, {0, 1}},
                           {MetricChannelId::lat, {60, 60}},
                           {MetricChannelId::lon, {30, 30}},
                           {MetricChannelId::power, {std::nullopt, std::nullopt}},
                           {MetricChannelId::temp, {}},
                           {MetricChannelId::totalAscent, {12, 12}},
                           {MetricChannelId::distance, {0, 4}},
                           {MetricChannelId::hr, {std::nullopt, 140}},
                           {MetricChannelId::ele, {100, 101}}});
    EXPECT_EQ(chartableMetricChannels(b),
              (std::vector<MetricChannelId>{MetricChannelId::ele, MetricChannelId::hr,
                                            MetricChannelId::speed, MetricChannelId::distance}));
    EXPECT_TRUE(chartableMetricChannels(bundle(kChartZero, {}, {})).empty());
    // A channel number outside the enum is reported as an error rather than skipped.
    EXPECT_THROW(chartableMetricChannels(
                     bundle(kChartZero, {0}, {{static_cast<MetricChannelId>(99), {1.0}}})),
                 StateError);
}

TEST(GpsDistanceSeriesTest, AccumulatesFromTheFirstFixAtOrAfterTheZero) {
    // The first fix lies one degree south, over 100 km away, so counting the leg from it would
    // show up at once in the totals.
    const std::vector<TrackPoint> track = {
        fix(-seconds{10}, 59.0),  // before the zero: no sample, and no distance from it
        fix(Duration::zero(), 60.0), fix(seconds{5}, 60.0 + latDeg(100)),
        fix(milliseconds{10'500}, 60.0 + latDeg(200))};
    const auto series = buildGpsDistanceSeries(track, kChartZero);
    ASSERT_EQ(series.size(), 3u);
    const double times[] = {0, 5, 10.5};
    const double metres[] = {0, 100, 200};
    // Times are compared exactly, but distances need a tolerance because the trigonometry rounds.
    for (std::size_t i = 0; i < series.size(); ++i) {
        EXPECT_EQ(series[i].t, times[i]);
        EXPECT_NEAR(series[i].y, metres[i], 1e-6);
    }
    EXPECT_TRUE(buildGpsDistanceSeries({}, kChartZero).empty());
}

}  // namespace
}  // namespace korvalt
