/*
 * Checks the charts a GPS-fact session shows by writing session state directly and reading back
 * the view the controller builds from it. The helpers give controls, splits, fixes and
 * georeference events times counted in seconds from one fixed instant, so an expected chart time
 * can be set against the number passed in. The fixture supplies an open scenario with a map image
 * and a two-fix track, and each test adds or removes what its chart depends on before asking for
 * the view. A view obtained earlier is a copy, so a test that changes the events asks again.
 */
#include <gtest/gtest.h>

#include "app/tests/field/field_fixture.h"
#include "core/models/pixel_track.h"

namespace korvalt::field_test {
namespace {

// With no label and `finish` set it makes the finish; the tests give ordinary controls a label
// that matches their slot number.
AnalysisControl chartKpAt(double x, double y, std::optional<int> label = std::nullopt,
                          bool finish = false) {
    AnalysisControl c;
    c.pixel = {x, y};
    c.label = label;
    c.isFinish = finish;
    return c;
}

// The split is a duration, not an instant: the tests pass 40 s for a control reached 40 seconds
// into the run. Left out, the slot has no time.
KpParamSlot chartSlotAt(int number, std::optional<Duration> at = std::nullopt) {
    KpParamSlot slot;
    slot.number = number;
    slot.at = at;
    return slot;
}

const Instant kChartT0 =
    std::chrono::sys_days{std::chrono::year{2026} / 5 / 1} + std::chrono::hours(10);

// Fractions are kept to the millisecond and anything finer is cut off: 1.5 gives 1500 ms after the
// base, 0.0005 gives the base itself.
Instant at(double sec) {
    return kChartT0 + std::chrono::milliseconds(static_cast<std::int64_t>(sec * 1000));
}

// Two fixes made with the default position coincide, so a test that needs movement has to pass a
// latitude or longitude.
TrackPoint fixAt(double sec, double lat = 60.0, double lon = 30.0) {
    TrackPoint p;
    p.lat = lat;
    p.lon = lon;
    p.t = at(sec);
    p.accuracyM = 4.0;
    return p;
}

// The transform's maxima are half of those over all anchors, so the two series never coincide for
// non-zero input: an accuracy of 8 gives 8 for all anchors and 4 for those in the transform.
GeorefChangeEvent georefEvent(double sec, int total, int inTransform, double acc, double res) {
    GeorefChangeEvent e;
    e.atUtc = at(sec);
    e.totalAnchors = total;
    e.transformAnchors = inTransform;
    e.maxAccuracyAllM = acc;
    e.maxAccuracyTransformM = acc / 2;
    e.maxResidualAllM = res;
    e.maxResidualTransformM = res / 2;
    return e;
}

class ShowChartViewTest : public FieldFixture {
  protected:
    // The catalogue has to be in place before the scenario is opened from it, and `c` has to be
    // set before `s()` is used, since `s()` dereferences it. The two fixes, 100 s apart and 0.001
    // degrees of latitude from each other, give a run with both a length and a duration.
    ShowChartViewTest() {
        putStandardCatalogue();
        c = &open({.scenarioId = "S01"});
        c->applyWorkModeLocally(WorkMode::gpsFact);
        c->setBackgroundFile(writeImageFile());
        s().tracks.rawGps = {fixAt(0), fixAt(100, 60.001)};
    }
    FieldSession& s() { return c->session(); }
    ShowChartView viewOf(GpsShowSelection selection) {
        // The choice is written straight into the session instead of going through `showGpsChart`,
        // which refuses a choice without data. That way the view of a refused choice, with its
        // message, can be examined too.
        s().show.gpsShow = selection;
        const auto view = c->showChartView();
        EXPECT_TRUE(view);
        // After a failed expectation an empty view is returned, so the test goes on to report its
        // own checks instead of reading an empty optional.
        return view.value_or(ShowChartView{});
    }
    FieldController* c = nullptr;
};

TEST_F(ShowChartViewTest, GeorefTransformEventsGiveACountAndAMetreStepChart) {
    s().georef.events = {georefEvent(30, 2, 2, 8, 3), georefEvent(90, 3, 3, 6, 2)};
    const ShowChartView view = viewOf(GpsShowGeorefTransform{});
    ASSERT_FALSE(view.message);
    ASSERT_EQ(view.charts.size(), 2u);
    const auto& counts = std::get<ShowStepChartInput>(view.charts[0]);
    EXPECT_EQ(counts.title, "Georef: anchors (transform changes)");
    EXPECT_EQ(counts.axisKind, ShowStepChartAxisKind::countFromZero);
    EXPECT_EQ(counts.seriesColors.at("totalAnchors"), 0xFF64B5F6u);
    EXPECT_EQ(counts.seriesColors.at("transformAnchors"), 0xFF81C784u);
    EXPECT_EQ(counts.transformEventTimesSec, (std::vector<double>{30, 90}));
    const auto& meters = std::get<ShowStepChartInput>(view.charts[1]);
    EXPECT_EQ(meters.title, "Georef: ±m (accuracy / residual)");
    EXPECT_EQ(meters.axisKind, ShowStepChartAxisKind::metersFromZero);
    EXPECT_EQ(meters.seriesColors,
              (std::map<std::string, Argb>{{"maxAccuracyAllM", 0xFF4DD0E1},
                                           {"maxAccuracyTransformM", 0xFF9575CD},
                                           {"maxResidualAllM", 0xFFFFB74D},
                                           {"maxResidualTransformM", 0xFFEF5350}}));
    // No track and no markers: the last change time is the chart's end.
    EXPECT_DOUBLE_EQ(meters.tFinishSec, 90.0);
}

// Anchors bound days after the run are drawn in the order they were made, one slot each, under
// a caption that counts them instead of a T_finish of days; a single change still shows.
TEST_F(ShowChartViewTest, GeorefChangesAfterTheRunAreDrawnInTheirOrder) {
    constexpr double kDays = 3 * 86400.0;
    // The last two events are stored out of time order: the one with 3 anchors comes 50 s after
    // the one with 2 but stands before it. The expected counts 1, 2, 3 therefore hold only if the
    // chart orders by event time, not by position in the list.
    s().georef.events = {georefEvent(20, 1, 0, 9, 4), georefEvent(kDays + 60, 3, 3, 5, 1),
                         georefEvent(kDays + 10, 2, 2, 6, 2)};
    ShowChartView view = viewOf(GpsShowGeorefTransform{});
    ASSERT_EQ(view.charts.size(), 2u);
    for (const auto& chart : view.charts) {
        const auto& in = std::get<ShowStepChartInput>(chart);
        // Three changes take three slots of width 1, so the axis ends at 3 and the marks stand at
        // the slots' middles: 0.5, 1.5 and 2.5.
        EXPECT_DOUBLE_EQ(in.tFinishSec, 3.0);
        EXPECT_EQ(in.transformEventTimesSec, (std::vector<double>{0.5, 1.5, 2.5}));
        EXPECT_EQ(in.xLabel, "changes in order");
        EXPECT_EQ(in.caption,
                  std::optional<std::string>("T_play 00:01:00  \u00B7  changes in order: 3"));
    }
    const auto& counts = std::get<ShowStepChartInput>(view.charts[0]);
    ASSERT_EQ(counts.series[0].key, "totalAnchors");
    // Each change after the first gives two points at one position, the old value and then the
    // new, which draws a vertical step instead of a slope: at 1.5 the count goes from 1 to 2. The
    // closing point carries the last value to the axis end.
    EXPECT_EQ(
        counts.series[0].points,
        (std::vector<ShowChartSample>{{0.5, 1}, {1.5, 1}, {1.5, 2}, {2.5, 2}, {2.5, 3}, {3.0, 3}}));

    // One change has one slot, from 0 to 1: its line starts in the middle at 0.5 and runs to 1.0,
    // so it has a visible length.
    s().georef.events = {georefEvent(kDays, 2, 2, 6, 2)};
    view = viewOf(GpsShowGeorefTransform{});
    ASSERT_EQ(view.charts.size(), 2u);
    EXPECT_EQ(std::get<ShowStepChartInput>(view.charts[0]).series[0].points,
              (std::vector<ShowChartSample>{{0.5, 2}, {1.0, 2}}));

    // Changes within the run stay on its time axis with the time caption.
    s().georef.events = {georefEvent(30, 2, 2, 8, 3), georefEvent(90, 3, 3, 6, 2)};
    view = viewOf(GpsShowGeorefTransform{});
    const auto& timed = std::get<ShowStepChartInput>(view.charts[0]);
    EXPECT_EQ(timed.xLabel, "time");
    EXPECT_FALSE(timed.caption);
    EXPECT_EQ(timed.transformEventTimesSec, (std::vector<double>{30, 90}));
}

TEST_F(ShowChartViewTest, GeorefKpGivesTheControlsChartWithItsTwoColours) {
    s().course.analysisCourse.start = Pixel{10, 10};
    s().course.analysisCourse.controls = {chartKpAt(60, 10, 1),
                                          chartKpAt(110, 10, std::nullopt, true)};
    // The splits go into the GPS-fact parameters because that is the mode the fixture selected.
    // Both 40 s and 90 s fall within the 100 s track, and the control and the finish give the two
    // markers expected below.
    CourseParamsState& gps = s().course.modeParams[WorkMode::gpsFact];
    gps.slots = {chartSlotAt(1, std::chrono::seconds(40))};
    gps.finishAt = std::chrono::seconds(90);
    const ShowChartView view = viewOf(GpsShowGeorefKp{});
    ASSERT_FALSE(view.message) << *view.message;
    ASSERT_EQ(view.charts.size(), 1u);
    const auto& chart = std::get<ShowStepChartInput>(view.charts[0]);
    EXPECT_EQ(chart.title, "Controls/finish: ±m (acc / res)");
    EXPECT_EQ(chart.seriesColors.at("kpAccuracyM"), 0xFF4DD0E1u);
    EXPECT_EQ(chart.seriesColors.at("kpResidualM"), 0xFFFF7043u);
    EXPECT_EQ(chart.kpMarkers.size(), 2u);
    EXPECT_EQ(chart.axisKind, ShowStepChartAxisKind::metersFromZero);
}

TEST_F(ShowChartViewTest, CompassEventsBeforeTheChartZeroStillOpenWithNegativeTimes) {
    // Chart times are counted from this zero, so events at 100 s and 200 s come out as 100 - 500 =
    // -400 and 200 - 500 = -300; they are neither dropped nor clamped to 0.
    s().tracks.gpsT0 = at(500);
    s().tracks.compassDeviationEvents = {CompassDeviationEvent{.t = at(100), .deg = 12},
                                         CompassDeviationEvent{.t = at(200), .deg = -7}};
    const ShowChartView view = viewOf(GpsShowCompass{});
    ASSERT_EQ(view.charts.size(), 1u);
    const auto& chart = std::get<ShowTimeChartInput>(view.charts[0]);
    ASSERT_EQ(chart.samples.size(), 2u);
    EXPECT_DOUBLE_EQ(chart.samples[0].t, -400);
    EXPECT_DOUBLE_EQ(chart.samples[1].t, -300);
}

// A desktop ties the map to GPS after the run: a binding or a transform change stamped days
// later neither stretches the run's time axis nor gets a line on it; one within the run does.
TEST_F(ShowChartViewTest, ChangesAfterTheRunLeaveItsTimeAxisAlone) {
    s().tracks.gpsT0 = at(0);
    const double daysLater = 7 * 86400.0;
    s().georef.events = {georefEvent(40, 2, 2, 8, 3), georefEvent(daysLater, 2, 2, 8, 3)};
    s().georef.sfSwitchTimesUtc = {at(60), at(daysLater)};
    const ShowChartView view = viewOf(GpsShowDistance{});
    ASSERT_EQ(view.charts.size(), 1u);
    const auto& chart = std::get<ShowTimeChartInput>(view.charts[0]);
    // The end stays at the last fix, 100 s after the zero, although both lists also hold a change
    // seven days later.
    EXPECT_DOUBLE_EQ(chart.tFinishSec, 100.0);
    EXPECT_EQ(chart.transformEventTimesSec, (std::vector<double>{40}));
    EXPECT_EQ(chart.sfSwitchTimesSec, (std::vector<double>{60}));
}

TEST_F(ShowChartViewTest, TheUpperTimeIsOneWithNothingAtAll) {
    // Without the fixture's fixes only the arguments can raise the bound. Times of -5 and -2 leave
    // it at 1, so the axis keeps a positive width; with 42 and 7 the larger one wins.
    s().tracks.rawGps.clear();
    EXPECT_DOUBLE_EQ(c->showChartTMaxSec({}, {}), 1.0);
    EXPECT_DOUBLE_EQ(c->showChartTMaxSec({}, {{-5, 1}}, {-2}), 1.0);
    EXPECT_DOUBLE_EQ(c->showChartTMaxSec({}, {{42, 1}}, {7}), 42.0);
}

TEST_F(ShowChartViewTest, ADisallowedChoiceShowsItsMessageCentred) {
    // The distance and controls charts need a track, so the fixture's fixes are removed; the other
    // choices lack data already.
    s().tracks.rawGps.clear();
    struct Case {
        GpsShowSelection selection;
        std::string message;
    };
    const std::vector<Case> cases{
        {GpsShowLandmarkFind{}, "No landmark find attempts yet"},
        {GpsShowGeorefKp{}, "Need control/finish split times and a GPS track"},
        {GpsShowGeorefTransform{}, "No logged transform changes"},
        {GpsShowMetric{MetricChannelId::hr}, "No metric data for the chart"},
        {GpsShowCompass{}, "No compass deviation events"},
        {GpsShowDistance{}, "Need a GPS track for the chart"},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.message);
        const ShowChartView view = viewOf(one.selection);
        EXPECT_EQ(view.message, one.message);
        EXPECT_TRUE(view.charts.empty());
        // The command refuses with the same words and changes nothing.
        s().show.gpsShow.reset();
        // The choice was cleared just before because `viewOf` had set it; only from an empty
        // choice does the last check show that the refused command stored nothing.
        c->showGpsChart(one.selection);
        EXPECT_EQ(ports.lastToast(), one.message);
        EXPECT_FALSE(s().show.gpsShow);
    }
    // The map is a choice without a chart, so there is no view at all, not one with a message.
    // `viewOf` expects a view and can't be used here.
    s().show.gpsShow = GpsShowMap{};
    EXPECT_FALSE(c->showChartView());
}

TEST_F(ShowChartViewTest, TheGpsFactStartDoesNotDependOnTheZoom) {
    SimilarityTransform transform;
    transform.originGps = {60.0, 30.0};
    transform.referenceGps = transform.originGps;
    transform.originPixel = {300, 300};
    transform.scale = 1.0;
    s().georef.transform = transform;
    s().course.analysisCourse.start = Pixel{300, 300};
    s().course.analysisCourse.controls = {chartKpAt(300, 100, std::nullopt, true)};
    // Approaching the start from 60 px south at 1 px/s, then running north.
    s().tracks.rawGps.clear();
    // Pixel y falls by 1 each second, from 360 at 0 s to 160 at 200 s, so the track passes the
    // start at y = 300 at 60 s.
    for (int i = 0; i <= 200; ++i) {
        const GpsPoint gps = transform.pixelToGps({300.0, 360.0 - i});
        s().tracks.rawGps.push_back(fixAt(i, gps.lat, gps.lon));
    }
    std::optional<Instant> t0s[2];
    const double zooms[2] = {1.0, 4.0};
    for (int k = 0; k < 2; ++k) {
        // The zoom is set before the chart is chosen, and the start time is read after it, so each
        // pass records the value that holds under its own zoom.
        s().map.zoom = zooms[k];
        s().show.gpsShow.reset();
        c->showGpsChart(GpsShowDistance{});
        t0s[k] = s().tracks.gpsT0;
    }
    // Two empty optionals compare equal, so without this check the comparison would also pass if
    // no start had been found.
    ASSERT_TRUE(t0s[0]);
    EXPECT_EQ(t0s[0], t0s[1]);
}

}  // namespace
}  // namespace korvalt::field_test
