/*
 * Checks that what Show offers is kept between builds and made anew when the session changes. One
 * test walks a GPS-fact session through imports, a georeference change, a language change and a
 * mode change, filling the kept state before each and looking at the choices after it. The other
 * leaves the session alone while time passes and expects the same chart object and an unchanged
 * build count.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "app/tests/field/field_fixture.h"

namespace korvalt::field_test {
namespace {

// 60° N, 30° E bound to pixels of a north-up map.
const SimilarityTransform kMemoTruth{{60.0, 30.0}, {320, 240}, 0.5, 0.0, {60.0, 30.0}};

// The GPS position is computed from the pixel by one shared transform, so marks made here agree
// with each other on where the map lies.
MapEntity fixedMark(Pixel pixel) {
    MapEntity m;
    m.pixel = pixel;
    m.gps = kMemoTruth.pixelToGps(pixel);
    m.gpsFixedFromGpsMode = true;
    m.gpsTrustLevel = GpsTrustLevel::ok;
    return m;
}

// A GPX run of `count` fixes a second apart, each with its elevation.
std::string gpxWithElevation(int count) {
    std::string gpx = "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"test\"><trk><trkseg>";
    for (int i = 0; i < count; ++i) {
        // A line takes about 95 characters, well inside the buffer. The %02d holds the seconds, so
        // count must not exceed 60 for valid times; index 19 gives 10:00:19 with elevation 119.
        char line[240];
        std::snprintf(line, sizeof line,
                      "<trkpt lat=\"%.6f\" lon=\"%.6f\"><ele>%d</ele>"
                      "<time>2024-05-01T10:00:%02dZ</time></trkpt>",
                      60.0 + i * 0.0001, 30.0 + i * 0.0001, 100 + i, i);
        gpx += line;
    }
    return gpx + "</trkseg></trk></gpx>";
}

class ShowStateMemoTest : public FieldFixture {
  protected:
    ShowStateMemoTest() { putStandardCatalogue(); }

    FieldController& openGpsFact() {
        FieldController& c = open({.scenarioId = "S01"});
        c.selectWorkMode(WorkMode::gpsFact);
        c.setBackgroundFile(writeImageFile());
        return c;
    }
    static std::vector<std::string> labels(const FieldController& c) {
        std::vector<std::string> out;
        for (const auto& choice : c.availableShowChoices()) {
            out.push_back(choice.shortLabel);
        }
        return out;
    }
    static bool offers(const FieldController& c, std::string_view label) {
        const auto all = labels(c);
        return std::find(all.begin(), all.end(), label) != all.end();
    }
    // Returns 0 when no chart is open. Otherwise the first chart must be a time chart, as std::get
    // throws on any other kind.
    static std::size_t distanceSamples(const FieldController& c) {
        const auto& view = c.showChartView();
        if (!view || view->charts.empty()) {
            return 0;
        }
        return std::get<ShowTimeChartInput>(view->charts.front()).samples.size();
    }
};

// Each command that changes what Show offers moves the session's revision, and the next build
// sees the change, although the state before it was asked for (and kept) at every step.
TEST_F(ShowStateMemoTest, EveryKindOfChangeGivesAFreshShowState) {
    FieldController& c = openGpsFact();
    const std::string elevation(MetricChannelCatalog::of(MetricChannelId::ele).label(HelpLang::en));
    EXPECT_FALSE(c.hasShowOption());
    EXPECT_EQ(c.showActionLabel(), "Show");

    // The two queries fill the kept state from before the change, so a stale one would show in the
    // checks after the step. An ASSERT inside change leaves only that lambda, and the test itself
    // goes on.
    auto step = [&](const char* what, const std::function<void()>& change) {
        SCOPED_TRACE(what);
        const auto revision = c.session().revision;
        (void)c.hasShowOption();
        (void)c.showChartView();
        change();
        EXPECT_GT(c.session().revision, revision);
    };

    step("fixes imported", [&] { c.importFromBytes(gpxOf(12), "run.gpx"); });
    EXPECT_TRUE(c.hasShowOption());
    EXPECT_TRUE(offers(c, "dist"));
    c.showGpsChart(GpsShowDistance{});
    EXPECT_EQ(distanceSamples(c), 12u);

    step("fixes with a channel imported",
         [&] { c.importFromBytes(gpxWithElevation(20), "hill.gpx"); });
    EXPECT_TRUE(offers(c, elevation));
    // The distance choice survives the import, and the new fixes replace the old ones: 20 samples,
    // not 12 + 20 = 32.
    EXPECT_EQ(distanceSamples(c), 20u);

    step("the same fixes, the channel left out", [&] {
        // With this off, the import leaves its channel question open in ports. The test answers it
        // with lat and lon only, so elevation drops out while distance remains.
        ports.keepOfferedChannels = false;
        c.importFromBytes(gpxWithElevation(20), "hill.gpx");
        ASSERT_EQ(ports.metricAnswers.size(), 1u);
        MetricChannelSet chosen;
        chosen.insert(MetricChannelId::lat);
        chosen.insert(MetricChannelId::lon);
        ports.metricAnswers.back()(chosen);
    });
    EXPECT_FALSE(offers(c, elevation));
    EXPECT_TRUE(offers(c, "dist"));

    step("a georeference change logged", [&] {
        c.session().course.course.start = fixedMark({100, 100});
        c.session().course.course.finish = fixedMark({500, 400});
        // The change is logged after the run began, so its chart has a point.
        fake.clock.setNow(c.session().tracks.rawGps.front().t + std::chrono::seconds(5));
        c.noteSfSwitch(std::nullopt);
    });
    ASSERT_EQ(c.session().georef.events.size(), 1u);
    EXPECT_TRUE(offers(c, "georef"));

    step("Russian chosen in the settings", [&] {
        c.showMapSettings();
        ASSERT_TRUE(ports.mapSettingsAnswer);
        // The answer is the record shown with only its language altered, so no other setting can
        // account for the new labels.
        MapSettingsRecord record = *ports.mapSettingsShown;
        record.lang = HelpLang::ru;
        ports.mapSettingsAnswer(record);
    });
    EXPECT_TRUE(offers(c, UiCopy::of(HelpLang::ru).showBtnDistance()));
    EXPECT_FALSE(offers(c, "dist"));

    // The fixes and the map are still there, but no map-plan track was drawn, so this mode has
    // nothing to show.
    step("map-plan work chosen", [&] { c.selectWorkMode(WorkMode::mapPlan); });
    EXPECT_FALSE(offers(c, UiCopy::of(HelpLang::ru).showBtnDistance()));
    EXPECT_FALSE(c.hasShowOption());
}

// Builds of an unchanged session, blink ticks between them, take the state kept from the first.
TEST_F(ShowStateMemoTest, AnUnchangedSessionReturnsTheKeptState) {
    FieldController& c = openGpsFact();
    c.importFromBytes(gpxWithElevation(30), "hill.gpx");
    c.showGpsChart(GpsShowDistance{});
    // What the commands scheduled runs first.
    advance(std::chrono::seconds(1));
    (void)c.stageActions(FieldStage::play);
    // The address is held, not a copy, so a view rebuilt elsewhere with equal contents is told
    // apart. The build count covers the other case, a rebuild into the same storage, which the
    // address would miss.
    const ShowChartView* view = &*c.showChartView();
    const int builds = c.showStateBuilds();
    const auto choices = labels(c);
    for (int i = 0; i < 3; ++i) {
        advance(std::chrono::milliseconds(300));
        EXPECT_TRUE(c.hasShowOption());
        EXPECT_EQ(labels(c), choices);
        EXPECT_EQ(c.showActionLabel(), "Show\u2022\ndist");
        (void)c.stageActions(FieldStage::play);
        EXPECT_EQ(&*c.showChartView(), view);
    }
    EXPECT_EQ(c.showStateBuilds(), builds);
    EXPECT_EQ(distanceSamples(c), 30u);
}

}  // namespace
}  // namespace korvalt::field_test
