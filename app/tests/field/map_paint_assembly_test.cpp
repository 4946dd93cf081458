/*
 * Sets up a field session with known tracks, takes a paint frame from it and checks the painter
 * inputs that analysisPaint and gpsPaint assemble: colours, tracks, runner, heading, off-map hint
 * and accuracy circle. The fixture's session is changed in place, and the frame is built from it
 * just before each assembly, so stage, mode and playhead have to be set first. Positions follow
 * from tracks that advance 10 px a second, which lets the expected pixels be worked out by hand.
 * The last tests call the position helpers directly, without a session.
 */
#include "app/field/map_paint_assembly.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "app/field/map_paint_positions.h"
#include "app/field/map_view.h"
#include "base/enum_names.h"
#include "core/geo/haversine.h"

namespace korvalt {
namespace {

using std::chrono::seconds;

constexpr ViewSize kStage{500, 500};
// The geographic point that image pixel (0, 0) maps to in the transforms built here.
const GpsPoint kBase{60.0, 25.0};

// A 1000 × 500 map in a 500 × 500 stage with a transform of one image pixel per metre; the map
// plan runs east along y = 250 at 10 px/s, the GPS fact along y = 300.
class MapPaintAssemblyTest : public ::testing::Test {
  protected:
    MapPaintAssemblyTest() {
        auto& map = s.map;
        map.image = DecodedImage{1000, 500, nullptr};
        map.imageWidthPx = 1000;
        map.imageHeightPx = 500;
        map.stageSize = kStage;
        map.tip = Pixel{500, 250};
        s.scenario.stage = FieldStage::course;
        s.scenario.workMode = WorkMode::mapPlan;
        s.show.rgVizPrefs.tickSec = 10;
        s.tracks.modeTracks[WorkMode::mapPlan] = PixelTrack{PixelTrackSource::gps, run(250, 0)};
        // Starting 5 s later at the same speed, the GPS fact is 50 px behind the plan at any time
        // both are running, so a mix-up of the two tracks shows in x as well as in y.
        s.tracks.modeTracks[WorkMode::gpsFact] = PixelTrack{PixelTrackSource::gps, run(300, 5)};
    }

    // 61 points from x = 100 at 10 px a second, starting `startSec` in.
    static std::vector<PixelTrackPoint> run(double y, double startSec) {
        std::vector<PixelTrackPoint> points;
        for (int i = 0; i <= 60; ++i) {
            // With i = 60 the run ends at x = 700, still inside the 1000 px image.
            points.push_back({100.0 + 10.0 * i, y, startSec + i});
        }
        return points;
    }
    void play(double t, bool playing = true) {
        s.scenario.stage = FieldStage::play;
        s.show.playing = playing;
        s.show.playTSec = t;
    }
    void georeference() {
        // Two point pairs fix the transform: 1000 m east of the base lies 1000 px to the right,
        // hence 1 px per metre. The result is dereferenced unchecked, so the pairs must stay
        // distinct enough for tryCreate to succeed.
        s.georef.transform =
            *SimilarityTransform::tryCreate(kBase, {0, 0}, fromEnu({1000, 0}, kBase), {1000, 0});
    }
    // Raw fixes every second along image row 250, from x = 100 at 10 px a second.
    void rawGpsRun() {
        // Has to come first, because the loop below turns pixels into coordinates through this
        // transform.
        georeference();
        s.tracks.gpsT0 = Instant{} + seconds(1000);
        for (int i = 0; i <= 60; ++i) {
            TrackPoint fix;
            const GpsPoint g = s.georef.transform->pixelToGps({100.0 + 10.0 * i, 250.0});
            fix.lat = g.lat;
            fix.lon = g.lon;
            // The first fix falls exactly on gpsT0, so fix i belongs to playhead second i.
            fix.t = *s.tracks.gpsT0 + seconds(i);
            s.tracks.rawGps.push_back(fix);
        }
    }
    MapPaintFrame frame(int placedAnchors = 0, double blink = 1.0) const {
        // The 7 is the second whose parity picks the own-position colour; being odd it gives red.
        return mapPaintFrame(s, kStage, blink, 7, placedAnchors);
    }

    FieldSession s;
};

TEST(MapPaintColors, BlinkAndSecondParity) {
    struct Case {
        double blink;
        std::uint32_t color;
    };
    // The switch lies at 0.5 and includes it: 0.5 is still red, 0.49 is already orange.
    for (const Case& c : {Case{1.0, 0xFFFF0000}, Case{0.5, 0xFFFF0000}, Case{0.49, 0xFFFF6D00},
                          Case{0.0, 0xFFFF6D00}}) {
        EXPECT_EQ(placementBlinkColor(c.blink), c.color) << c.blink;
    }
    EXPECT_EQ(meSecondParityColor(61), 0xFFFF0000u);
    EXPECT_EQ(meSecondParityColor(62), 0xFFFF6D00u);
}

TEST_F(MapPaintAssemblyTest, PlacementColourIsGreyInTheCourseStageOfGpsFactOnly) {
    struct Case {
        FieldStage stage;
        std::optional<WorkMode> mode;
        double blink;
        std::uint32_t color;
    };
    const Case cases[] = {
        {FieldStage::course, WorkMode::gpsFact, 1.0, 0xFF90A4AE},
        {FieldStage::course, WorkMode::gpsFact, 0.0, 0xFF90A4AE},
        {FieldStage::map, WorkMode::gpsFact, 0.0, 0xFFFF6D00},
        {FieldStage::course, std::nullopt, 1.0, 0xFFFF0000},
    };
    for (const Case& c : cases) {
        s.scenario.stage = c.stage;
        s.scenario.workMode = c.mode;
        // The frame is taken anew for each case, after the stage and mode have been set.
        const MapCanvasPainterInput in = gpsPaint(s, frame(0, c.blink));
        EXPECT_EQ(in.placementColor, c.color) << enumName(c.stage);
        EXPECT_EQ(in.placementPixel, s.map.tip);
    }
    s.scenario.workMode = WorkMode::mapPlan;
    // The course stage alone does not grey the marker: in map plan it still blinks, and 0.49 is in
    // the orange half.
    EXPECT_EQ(analysisPaint(s, frame(0, 0.49)).placementColor, 0xFFFF6D00u);
}

TEST_F(MapPaintAssemblyTest, OutsidePlayOnlyTheCurrentModesTrackWithoutDotsOrRunner) {
    s.show.playing = true;  // Not in the play stage, so it does not count.
    const AnalysisMapPainterInput in = analysisPaint(s, frame());
    ASSERT_EQ(in.modeTracks.size(), 1u);
    const PaintedModeTrack& t = in.modeTracks[0];
    EXPECT_EQ(t.color, ModeTrackColors::kDefaultMapPlan);
    EXPECT_EQ(t.points.size(), 61u);
    EXPECT_TRUE(t.tickDots.empty());
    EXPECT_FALSE(t.runnerPixel);
    EXPECT_FALSE(t.playheadSec);
    EXPECT_FALSE(t.speedSegments);
    EXPECT_FALSE(t.runnerDisk);
    EXPECT_EQ(in.placementPixel, s.map.tip);
}

TEST_F(MapPaintAssemblyTest, PlayingMapPlanDrawsBothRunnersOnlyTheCurrentWithAHeading) {
    s.map.zoom = 1.0;
    play(20.5);
    const AnalysisMapPainterInput in = analysisPaint(s, frame());
    ASSERT_EQ(in.modeTracks.size(), 2u);
    const PaintedModeTrack& plan = in.modeTracks[0];
    const PaintedModeTrack& fact = in.modeTracks[1];
    ASSERT_TRUE(plan.runnerPixel);
    // The current mode's runner is interpolated: 100 + 10 × 20.5 = 305, halfway between the points
    // of 20 s and 21 s.
    EXPECT_NEAR(plan.runnerPixel->x, 305, 1e-9);
    EXPECT_NEAR(plan.runnerPixel->y, 250, 1e-9);
    ASSERT_TRUE(plan.headingRad);
    EXPECT_NEAR(*plan.headingRad, 0.0, 1e-12);
    // The GPS fact started 5 s later: its last point at or before 20.5 s is the one of 20 s.
    ASSERT_TRUE(fact.runnerPixel);
    // That point is 15 steps into the run, so x = 100 + 10 × 15 = 250; interpolation would have
    // given 255.
    EXPECT_EQ(*fact.runnerPixel, (Pixel{250, 300}));
    EXPECT_FALSE(fact.headingRad);
    EXPECT_EQ(fact.color, ModeTrackColors::kDefaultGpsFact);
    for (const PaintedModeTrack& t : in.modeTracks) {
        EXPECT_EQ(t.playheadSec, 20.5);
        EXPECT_EQ(t.tickDots.size(), 2u);  // 10 s and 20 s
        EXPECT_TRUE(t.speedSegments);
        EXPECT_TRUE(t.runnerDisk);
    }
    EXPECT_EQ(in.placementPixel, plan.runnerPixel);
    EXPECT_FALSE(in.offMapHint);

    // Before the GPS fact's first point it has no runner yet.
    play(3.0);
    EXPECT_FALSE(analysisPaint(s, frame()).modeTracks[1].runnerPixel);
}

TEST_F(MapPaintAssemblyTest, ARunnerOffTheViewGivesTheHintAndNoArrow) {
    // At zoom 4 about the centre the view shows x in [375, 625]; the runner at 20 s stands
    // at x = 300.
    applyZoom(s.map, kStage, 4.0);
    // The 2.0 acts as metres per image pixel and scales the hint's distance below.
    s.course.metrics = AnalysisMetrics{{}, 2.0};
    play(20);
    const AnalysisMapPainterInput in = analysisPaint(s, frame());
    ASSERT_TRUE(in.offMapHint);
    EXPECT_NEAR(in.offMapHint->edge.x, 375, 1e-9);
    EXPECT_NEAR(in.offMapHint->edge.y, 250, 1e-9);
    EXPECT_GT(in.offMapHint->tip.x, in.offMapHint->edge.x);
    // The runner is 375 − 300 = 75 px beyond the left edge, which makes 150 m.
    EXPECT_NEAR(in.offMapHint->distanceM, 2.0 * 75, 1e-6);
    EXPECT_FALSE(in.placementPixel);
    EXPECT_FALSE(in.modeTracks[0].runnerPixel);
}

TEST_F(MapPaintAssemblyTest, CompareTracksFollowTheTrackLineAndDimWhilePaused) {
    s.show.compareTracks.push_back({0xFFD81B60, "p1", "Anna", run(200, 0)});
    struct Case {
        bool showTrackLine;
        bool playing;
        bool present;
        bool dimmed;
    };
    // Either the track line or playback is enough to show the compared track; it is dimmed only
    // when it is visible without playback.
    for (const Case& c : {Case{false, false, false, false}, Case{true, false, true, true},
                          Case{false, true, true, false}, Case{true, true, true, false}}) {
        play(30, c.playing);
        s.show.showTrackLine = c.showTrackLine;
        const AnalysisMapPainterInput in = analysisPaint(s, frame());
        // The empty check must stay in front, since back() on an empty vector is undefined.
        const bool present = !in.modeTracks.empty() &&
                             in.modeTracks.back().label == std::optional<std::string>("Anna");
        ASSERT_EQ(present, c.present) << c.showTrackLine << c.playing;
        if (present) {
            const PaintedModeTrack& t = in.modeTracks.back();
            // The two mode tracks come first and the compared one last, which is why back() finds
            // it.
            EXPECT_EQ(in.modeTracks.size(), 3u);
            EXPECT_EQ(t.dimmed, c.dimmed);
            EXPECT_EQ(t.color, 0xFFD81B60u);
            EXPECT_EQ(t.runnerPixel.has_value(), c.playing);
            EXPECT_EQ(t.headingRad.has_value(), c.playing);
        } else {
            // Paused with the track line off, the mode tracks disappear too, not just the compared
            // one.
            EXPECT_TRUE(in.modeTracks.empty());
        }
    }
}

TEST_F(MapPaintAssemblyTest, GpsFactReplayShowsTheOwnPositionWithTwoAnchorsElseTheRing) {
    s.scenario.workMode = WorkMode::gpsFact;
    rawGpsRun();
    s.georef.maxActiveAnchorAccuracyM = 5.0;
    play(20.0);

    MapCanvasPainterInput in = gpsPaint(s, frame(2));
    ASSERT_TRUE(in.mePixel);
    // The position comes from the raw fixes: 100 + 10 × 20 = 300 on row 250. The GPS fact's pixel
    // track would give (250, 300) at this time.
    EXPECT_NEAR(in.mePixel->x, 300, 1e-6);
    EXPECT_NEAR(in.mePixel->y, 250, 1e-6);
    ASSERT_TRUE(in.headingRad);
    EXPECT_NEAR(*in.headingRad, 0.0, 1e-6);
    ASSERT_TRUE(in.accuracyRadiusPx);
    // At 1 px per metre, 5 m of anchor accuracy becomes a radius of 5 px.
    EXPECT_NEAR(*in.accuracyRadiusPx, 5.0, 1e-3);
    EXPECT_FALSE(in.showRunnerRing);
    EXPECT_FALSE(in.placementPixel);
    EXPECT_EQ(in.meColor, 0xFFFF0000u);  // second 7
    // gpsPaint also writes to the session: it stores the position it has just computed as the last
    // one.
    EXPECT_EQ(s.pointer.lastMePixel, in.mePixel);

    s.georef.maxActiveAnchorAccuracyM = 0.0;
    EXPECT_FALSE(gpsPaint(s, frame(2)).accuracyRadiusPx);

    in = gpsPaint(s, frame(1));
    EXPECT_FALSE(in.mePixel);
    EXPECT_TRUE(in.showRunnerRing);
    ASSERT_TRUE(in.runnerPixel);
    // With one anchor the ring replaces the own position, yet it stands at the same raw-fix place,
    // x = 300.
    EXPECT_NEAR(in.runnerPixel->x, 300, 1e-6);

    // Paused: no position at all, the tip is back.
    play(20.0, false);
    in = gpsPaint(s, frame(2));
    EXPECT_FALSE(in.runnerPixel);
    EXPECT_FALSE(in.mePixel);
    EXPECT_EQ(in.placementPixel, s.map.tip);
}

TEST_F(MapPaintAssemblyTest, GpsReplayTrailStopsAtThePlayhead) {
    s.scenario.workMode = WorkMode::gpsFact;
    play(7.5);
    const MapCanvasPainterInput in = gpsPaint(s, frame());
    // Points of 5, 6 and 7 s, then the position at 7.5 s.
    ASSERT_EQ(in.trackPixels.size(), 4u);
    // At 7.5 s the track is 2.5 s past its first point: 100 + 10 × 2.5 = 125.
    EXPECT_NEAR(in.trackPixels.back().x, 125, 1e-9);
    EXPECT_TRUE(in.showTrack);
    EXPECT_FALSE(in.segmentsOn);  // no segments yet
}

TEST(MapPaintPositions, HeadingsNeedThreePixels) {
    const std::vector<PixelTrackPoint> close{{0, 0, 0}, {2.9, 0, 1}};
    // The two points are 2.9 px apart, just short of the 3 px needed for a direction.
    EXPECT_FALSE(pixelTrackAngleAt(close, 1.0));
    // The last step is only 0.5 px long, so the angle at 2 s has to draw on a point further back.
    // Image y grows downwards, so a heading of π/2 points down the image.
    const std::vector<PixelTrackPoint> far{{0, 0, 0}, {0, 3, 1}, {0, 3.5, 2}};
    ASSERT_TRUE(pixelTrackAngleAt(far, 2.0));
    EXPECT_NEAR(*pixelTrackAngleAt(far, 2.0), std::numbers::pi / 2, 1e-12);
    // At the first point there is nothing earlier to take a direction from.
    EXPECT_FALSE(pixelTrackAngleAt(far, 0.0));

    FieldSession::Pointer pointer;
    rememberMePixel(pointer, {0, 0});
    rememberMePixel(pointer, {2.9, 0});
    // A step under 3 px replaces the last pixel but leaves the previous one unset, so jitter gives
    // no base for a heading.
    EXPECT_FALSE(pointer.prevMePixel);
    EXPECT_EQ(pointer.lastMePixel, (Pixel{2.9, 0}));
    rememberMePixel(pointer, {10, 0});
    // The step from 2.9 to 10 is 7.1 px, long enough for the old last pixel to become the previous
    // one.
    EXPECT_EQ(pointer.prevMePixel, (Pixel{2.9, 0}));
}

TEST(MapPaintPositions, AccuracyRadius) {
    // Here 100 m span 200 px, so the scale is 2 px per metre and 5 m become 10 px. A scale other
    // than 1 shows that the radius is really converted.
    const auto t =
        *SimilarityTransform::tryCreate(kBase, {0, 0}, fromEnu({100, 0}, kBase), {200, 0});
    EXPECT_NEAR(*accuracyRadiusImagePx(t, 5.0), 10.0, 1e-6);
    // Zero, negative and absent accuracies all give no radius rather than a circle of size zero.
    EXPECT_FALSE(accuracyRadiusImagePx(t, 0.0));
    EXPECT_FALSE(accuracyRadiusImagePx(t, -1.0));
    EXPECT_FALSE(accuracyRadiusImagePx(t, std::nullopt));
}

}  // namespace
}  // namespace korvalt
