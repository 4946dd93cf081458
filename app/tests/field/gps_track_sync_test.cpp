#include <cmath>

#include "app/tests/field/field_fixture.h"

namespace korvalt::field_test {
namespace {

using namespace std::chrono_literals;

const Instant kT0 = Instant{} + std::chrono::hours(24 * 20000);

// A map of 1280 × 960 on a stage of 640 × 480: R is 25.2 image pixels at zoom 1 and 11 at
// zoom 4, so a fix 20 px from the start is inside R only at zoom 1.
class GpsTrackSyncTest : public FieldFixture {
  protected:
    GpsTrackSyncTest() {
        putStandardCatalogue();
        fake.images.setSize(1280, 960);
    }

    FieldController& openGpsFact() {
        FieldController& c = open({.scenarioId = "S01", .initialWorkMode = WorkMode::gpsFact});
        c.setBackgroundFile(writeImageFile());
        c.setStageSize({640, 480});
        c.applyWorkModeLocally(WorkMode::gpsFact);
        c.session().georef.transform = transform;
        return c;
    }

    // One fix a second; fix i lies at `pixelOf(i)` under the transform.
    std::vector<TrackPoint> trackThrough(int count, const std::function<Pixel(int)>& pixelOf) {
        std::vector<TrackPoint> fixes;
        for (int i = 0; i < count; ++i) {
            const GpsPoint g = transform.pixelToGps(pixelOf(i));
            TrackPoint p;
            p.lat = g.lat;
            p.lon = g.lon;
            p.t = kT0 + std::chrono::seconds(i);
            fixes.push_back(p);
        }
        return fixes;
    }

    // Nearest the start at fix `at`, `distance` px away; every other fix is 100 px farther per
    // fix of separation, so no other fix comes within R.
    std::vector<TrackPoint> approachAt(int at, double distance, int count = 700) {
        return trackThrough(count, [this, at, distance](int i) {
            return Pixel{start.x + distance + 100.0 * std::abs(i - at), start.y};
        });
    }

    static MapEntity mark(Pixel pixel, GpsPoint gps = {0, 0}, bool fixed = false) {
        MapEntity m;
        m.pixel = pixel;
        m.gps = gps;
        m.gpsFixedFromGpsMode = fixed;
        return m;
    }

    SimilarityTransform transform{{60.0, 30.0}, {640, 480}, 1.0, 0.0, {60.0, 30.0}};
    Pixel start{300, 300};
};

TEST_F(GpsTrackSyncTest, TrackStartsAtThePunchAndEndsAtTheFinishTimeAtAnyZoom) {
    for (const double zoom : {1.0, 4.0}) {
        SCOPED_TRACE(zoom);
        FieldController& c = openGpsFact();
        auto& s = c.session();
        s.course.course.start = mark(start);
        s.course.modeParams[WorkMode::gpsFact].finishAt = 600s;
        s.tracks.rawGps = approachAt(5, 20.0);
        s.map.zoom = zoom;
        c.syncGpsToPixelTrack();

        ASSERT_TRUE(s.tracks.modeTracks[WorkMode::gpsFact]);
        const auto& points = s.tracks.modeTracks[WorkMode::gpsFact]->points;
        ASSERT_FALSE(points.empty());
        EXPECT_NEAR(points.front().x, start.x + 20.0, 1e-6);
        EXPECT_NEAR(points.front().y, start.y, 1e-6);
        EXPECT_EQ(points.front().tSec, 0.0);
        EXPECT_NEAR(points.back().tSec, 600.0, 1e-9);
        EXPECT_EQ(s.tracks.gpsT0, kT0 + 5s);
        EXPECT_EQ(s.tracks.modeTracks[WorkMode::gpsFact]->source, PixelTrackSource::gps);
        controller.reset();
    }
}

TEST_F(GpsTrackSyncTest, NoPunchGivesNoTrackAndClearsTheOrigin) {
    const struct {
        const char* name;
        int at;
        double distance;
    } cases[] = {
        {"minimum at the last fix", 699, 5.0},
        {"never inside R", 5, 60.0},
        {"leaving from a first fix outside R", 0, 30.0},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        FieldController& c = openGpsFact();
        auto& s = c.session();
        s.course.course.start = mark(start);
        s.tracks.gpsT0 = kT0;
        s.tracks.modeTracks[WorkMode::gpsFact] = PixelTrack{PixelTrackSource::gps, {{1, 1, 0}}};
        s.tracks.rawGps = approachAt(row.at, row.distance);
        c.syncGpsToPixelTrack();
        EXPECT_FALSE(s.tracks.modeTracks[WorkMode::gpsFact]);
        EXPECT_FALSE(s.tracks.gpsT0);
        controller.reset();
    }
}

// Building the track re-seeds the analysis course from the GPS-side course. Controls placed in
// map plan live only in the analysis course, so the GPS side holding fewer controls must not
// take them away; a GPS-side course of its own (from a package) still replaces them.
TEST_F(GpsTrackSyncTest, SeedingKeepsControlsTheGpsSideDoesNotHold) {
    const std::vector<Pixel> placed{{400, 300}, {500, 350}, {600, 300}};
    const Pixel finish{700, 300};
    const struct {
        const char* name;
        std::vector<Pixel> gpsSide;
        std::vector<Pixel> expected;
    } cases[] = {
        {"placed in map plan only", {}, placed},
        {"one of them bound", {{500, 350}}, placed},
        {"a GPS-side course of its own",
         {{410, 310}, {510, 360}, {610, 310}, {650, 250}},
         {{410, 310}, {510, 360}, {610, 310}, {650, 250}}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        FieldController& c = openGpsFact();
        auto& s = c.session();
        s.course.course.start = mark(start);
        s.course.course.finish = mark(finish);
        for (std::size_t i = 0; i < row.gpsSide.size(); ++i) {
            s.course.course.controls.emplace_back(static_cast<int>(i) + 1, row.gpsSide[i]);
        }
        s.course.analysisCourse.start = start;
        for (std::size_t i = 0; i < placed.size(); ++i) {
            AnalysisControl control;
            control.pixel = placed[i];
            control.label = static_cast<int>(i) + 1;
            s.course.analysisCourse.controls.push_back(control);
        }
        AnalysisControl finishControl;
        finishControl.pixel = finish;
        finishControl.isFinish = true;
        s.course.analysisCourse.controls.push_back(finishControl);
        s.tracks.rawGps = approachAt(5, 20.0);
        c.syncGpsToPixelTrack();
        ASSERT_TRUE(s.tracks.modeTracks[WorkMode::gpsFact]);

        const auto& controls = s.course.analysisCourse.controls;
        ASSERT_EQ(controls.size(), row.expected.size() + 1);
        for (std::size_t i = 0; i < row.expected.size(); ++i) {
            EXPECT_EQ(controls[i].pixel, row.expected[i]) << i;
            EXPECT_FALSE(controls[i].isFinish) << i;
        }
        EXPECT_TRUE(controls.back().isFinish);
        EXPECT_EQ(controls.back().pixel, finish);
        EXPECT_EQ(s.course.modeParams[WorkMode::mapPlan].slots.size(), row.expected.size());
        controller.reset();
    }
}

// The desktop closes an unfinished session with its start on the first fix; a recording that
// leaves the start from there punches at that fix, though no fix before it came nearer.
TEST_F(GpsTrackSyncTest, ARunLeavingTheStartFromItsFirstFixPunchesThere) {
    FieldController& c = openGpsFact();
    auto& s = c.session();
    s.course.course.start = mark(start);
    s.tracks.rawGps = approachAt(0, 5.0);
    c.syncGpsToPixelTrack();
    ASSERT_TRUE(s.tracks.modeTracks[WorkMode::gpsFact]);
    const auto& points = s.tracks.modeTracks[WorkMode::gpsFact]->points;
    ASSERT_FALSE(points.empty());
    EXPECT_NEAR(points.front().x, start.x + 5.0, 1e-6);
    EXPECT_EQ(points.front().tSec, 0.0);
    EXPECT_EQ(s.tracks.gpsT0, kT0);
}

// L is taken from GPS only with start and finish fixed in GPS mode, and only for a change of
// half a metre or more.
TEST_F(GpsTrackSyncTest, LengthFromGpsNeedsGpsFixedMarksAndAHalfMetreChange) {
    const struct {
        double shortBy;  // L below the GPS length, km
        bool fixed;
        bool taken;
    } cases[] = {{0.0004, true, false}, {0.001, true, true}, {0.2, false, false}};
    for (const WorkMode mode : {WorkMode::mapPlan, WorkMode::gpsFact}) {
        for (const auto& row : cases) {
            SCOPED_TRACE(::testing::Message() << enumName(mode) << " " << row.shortBy);
            FieldController& c = openGpsFact();
            c.applyWorkModeLocally(mode);
            auto& s = c.session();
            const std::vector<TrackPoint> fixes = trackThrough(50, [](int i) {
                return Pixel{100.0 + 100 * i, 100.0};
            });
            s.course.course.start = mark({10, 10}, fixes.front().gps(), row.fixed);
            s.course.course.finish = mark({90, 90}, fixes.back().gps(), row.fixed);
            s.tracks.rawGps = fixes;
            const std::optional<double> km = c.computeGpsLengthKm();
            ASSERT_TRUE(km);
            EXPECT_NEAR(*km, 4.9, 0.01);
            s.course.distanceKm = *km - row.shortBy;
            c.maybeApplyGpsDerivedLength();
            EXPECT_EQ(s.course.distanceKm, row.taken ? *km : *km - row.shortBy);
            controller.reset();
        }
    }
}

TEST_F(GpsTrackSyncTest, SyncPxReprojectsTheCourseAndFillsOnlyAnEmptyMapPlanSlot) {
    FieldController& c = openGpsFact();
    auto& s = c.session();
    s.georef.transform.reset();
    c.syncGpsPixelAfterGeoref();
    EXPECT_EQ(ports.lastToast(), "Georef required for gps\u2194pixel sync");

    s.georef.transform = transform;
    const GpsPoint startGps = transform.pixelToGps({100, 100});
    s.course.course.start = mark({1, 1}, startGps, true);
    s.course.course.finish = mark({2, 2}, transform.pixelToGps({500, 400}), true);
    ControlEntity placed(1, {3, 3});
    placed.gps = transform.pixelToGps({250, 250});
    placed.kpNumber = 31;
    ControlEntity noPosition(2, {77, 66});  // GPS (0, 0): projecting it would fling it away
    s.course.course.controls = {placed, noPosition};
    s.tracks.rawGps = approachAt(5, 20.0, 10);
    const PixelTrack drawn{PixelTrackSource::manualB, {{5, 5, 0}, {6, 6, 1}}};
    s.tracks.modeTracks[WorkMode::mapPlan] = drawn;

    c.syncGpsPixelAfterGeoref();
    EXPECT_EQ(ports.lastToast(), "Synced gps\u2194pixel (nearest-time)");
    EXPECT_NEAR(s.course.course.start->pixel->x, 100, 1e-6);
    EXPECT_NEAR(s.course.analysisCourse.start->y, 100, 1e-6);
    ASSERT_EQ(s.course.course.controls.size(), 2u);
    EXPECT_NEAR(s.course.course.controls[0].pixel->x, 250, 1e-6);
    EXPECT_EQ(s.course.course.controls[1].pixel, (Pixel{77, 66}));
    ASSERT_EQ(s.course.analysisCourse.controls.size(), 3u);
    EXPECT_TRUE(s.course.analysisCourse.controls.back().isFinish);
    EXPECT_EQ(s.course.analysisCourse.controls[0].label, 31);
    ASSERT_TRUE(s.tracks.modeTracks[WorkMode::mapPlan]);
    EXPECT_EQ(s.tracks.modeTracks[WorkMode::mapPlan]->points.size(), 2u);  // drawn route kept

    s.tracks.modeTracks[WorkMode::mapPlan].reset();
    c.syncGpsPixelAfterGeoref();
    ASSERT_TRUE(s.tracks.modeTracks[WorkMode::mapPlan]);
    EXPECT_EQ(s.tracks.modeTracks[WorkMode::mapPlan]->points.size(), 10u);
    EXPECT_FALSE(s.tracks.modeTracks[WorkMode::gpsFact]);

    // A control with neither a pixel nor a GPS position to place it by stops the command before
    // anything changes.
    const CourseState before = s.course.course;
    s.course.course.controls[1].pixel.reset();
    const std::size_t toastsBefore = ports.toasts.size();
    c.syncGpsPixelAfterGeoref();
    EXPECT_EQ(ports.lastToast(), "Sync px: a control has no pixel");
    EXPECT_EQ(ports.toasts.size(), toastsBefore + 1);
    EXPECT_EQ(s.course.course.start->pixel, before.start->pixel);
}

TEST_F(GpsTrackSyncTest, DesktopGpsSurfaceAnswersWithFixedMessages) {
    FieldController& c = openGpsFact();
    c.onCompassTap();
    EXPECT_EQ(ports.lastToast(), "Compass calibration is on the phone");
    c.onCompassLongPress();
    EXPECT_EQ(ports.lastToast(), "Range mark: no GPS");
    std::optional<bool> answer;
    c.confirmIfGpsWeak("Start", [&](bool ok) { answer = ok; });
    EXPECT_EQ(answer, false);
    EXPECT_EQ(ports.lastToast(), "No fresh GPS (86400s)");
    EXPECT_EQ(FieldController::desktopGpsTrust().reason, "No GPS");
    EXPECT_EQ(FieldController::desktopGpsTrust().level, GpsTrustLevel::lost);
}

}  // namespace
}  // namespace korvalt::field_test
