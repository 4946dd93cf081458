/*
 * Tests how a session is stored and brought back. Marks and timing params convert both ways, and
 * syncCourseGpsToPixel recomputes the pixels of a dual course. KvtSnapshot::capture merges the
 * course, the analysed map course, the params and tracks of each mode and the session values into
 * one snapshot, and applyTo writes it back into the first four. CaptureSession bundles those four,
 * so a test fills them, captures, and can apply the result to a second session. Throughout, a GPS
 * position of (0, 0) stands for a mark without a known position.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <tuple>
#include <utility>
#include <vector>

#include "base/iso8601.h"
#include "base/seams/clock.h"
#include "core/kvt/kvt_course_sync.h"
#include "core/kvt/kvt_entity.h"
#include "core/kvt/kvt_mode_data.h"
#include "core/kvt/kvt_snapshot_capture.h"
#include "core/models/course_params.h"
#include "core/models/course_state.h"
#include "core/tests/support/bare_kvt_snapshot.h"

namespace korvalt {
namespace {

using namespace std::chrono_literals;

const Instant kPunch = parseIsoInstant("2026-04-02T10:15:00Z", FixedOffsetZone(0s));

// Derives the number, angle and punch time from seq, so that neighbouring controls differ and a
// mixed-up field shows. For seq 2 the number is 32, the label angle 1.0 and the punch 10:17, two
// minutes after kPunch.
KvtControl control(int seq, GpsPoint gps, Pixel pixel) {
    KvtControl c;
    c.seq = seq;
    c.gps = gps;
    c.pixel = pixel;
    c.kpNumber = 30 + seq;
    c.labelAngleRad = 0.5 * seq;
    c.punchAt = kPunch + std::chrono::minutes(seq);
    return c;
}

// A stand-in georeference: 10 px per 0.001 degree from (55, 37).
Pixel fakeGpsToPixel(const GpsPoint& g) {
    // Latitude is subtracted because pixel y grows downwards: (55.001, 37.002) maps to about (20,
    // -10). The tests compare against this same function, so rounding cannot make the exact
    // comparisons fail.
    return {(g.lon - 37.0) * 10000.0, (55.0 - g.lat) * 10000.0};
}

TEST(KvtCourseConversionTest, EntitiesCarryEveryFieldBothWays) {
    MapEntity start;
    start.gps = {55.1, 37.2};
    start.pixel = Pixel{10, 20};
    start.gpsFixedFromGpsMode = true;
    start.gpsTrustLevel = GpsTrustLevel::weak;
    start.accuracyM = 4.0;
    const KvtEntity stored = KvtEntity::fromMapEntity(start);
    EXPECT_EQ(stored.accuracyM, 4.0);
    EXPECT_EQ(stored.gpsTrustLevel, GpsTrustLevel::weak);
    const MapEntity back = stored.toMapEntity();
    EXPECT_EQ(back.gps, start.gps);
    EXPECT_EQ(back.pixel, start.pixel);
    EXPECT_TRUE(back.gpsFixedFromGpsMode);
    EXPECT_EQ(back.gpsTrustLevel, GpsTrustLevel::weak);
    EXPECT_EQ(back.accuracyM, 4.0);

    // Controls convert one way here, from the stored form to the live one. The helper sets no GPS
    // mode flag or trust level, so the live control must report false and no level rather than
    // invented values.
    const ControlEntity c = control(2, {55.2, 37.3}, {5, 6}).toEntity();
    EXPECT_EQ(c.seq, 2);
    EXPECT_EQ(c.kpNumber, 32);
    EXPECT_EQ(c.gps, (GpsPoint{55.2, 37.3}));
    EXPECT_EQ(c.pixel, (Pixel{5, 6}));
    EXPECT_EQ(c.labelAngleRad, 1.0);
    EXPECT_EQ(c.punchAt, kPunch + 2min);
    EXPECT_FALSE(c.gpsFixedFromGpsMode);
    EXPECT_EQ(c.gpsTrustLevel, std::nullopt);
}

TEST(KvtCourseConversionTest, ParamsRoundTripAndApplyMakesTheStoredNumberOfSlots) {
    KvtParams stored;
    stored.distanceKm = 7.5;
    stored.startClock = 10h;
    stored.finishAt = 2400s;
    stored.finishLp = 33.0;
    stored.controls = {{41, 300s, 10.0}, {std::nullopt, std::nullopt, 15.0}, {43, 900s, 40.0}};

    // Starting from five slots makes applyTo drop two, and starting from one makes it add two;
    // either way three must remain, the count held in stored.controls.
    for (const int before : {5, 1}) {
        CourseParamsState state;
        state.syncControlCount(before, 99.0);
        for (KpParamSlot& slot : state.slots) {
            // Leaves an old time in each slot. If applyTo skipped absent values instead of
            // clearing them, slots[1].at would still be 1 s.
            slot.at = 1s;
        }
        stored.applyTo(state);
        ASSERT_EQ(state.slots.size(), 3u) << before;
        EXPECT_EQ(state.distanceKm, 7.5);
        EXPECT_EQ(state.startClock, Duration(10h));
        EXPECT_EQ(state.finishAt, Duration(2400s));
        EXPECT_EQ(state.finishLp, 33.0);
        EXPECT_EQ(state.slots[0].number, 41);
        EXPECT_EQ(state.slots[1].number, std::nullopt);
        EXPECT_EQ(state.slots[1].at, std::nullopt);
        EXPECT_EQ(state.slots[2].at, Duration(900s));
        EXPECT_EQ(state.slots[2].lpPercent, 40.0);
        EXPECT_EQ(KvtParams::fromState(state), stored) << before;
    }
}

TEST(SyncCourseGpsToPixelTest, AnEmptyGpsSideTakesThePixelSideAndKeepsLabelsAndPunches) {
    KvtDualCourse course;
    KvtEntity start;
    start.gps = {55.001, 37.002};
    start.pixel = Pixel{1, 1};
    start.accuracyM = 3.0;
    // Only the pixel side is filled; course.gps stays empty, which is the case that makes the sync
    // take its marks from the pixel side.
    course.pixel.start = start;
    course.pixel.controls = {control(1, {55.002, 37.001}, {2, 2}),
                             control(2, {55.003, 37.004}, {3, 3})};

    const KvtDualCourse synced = syncCourseGpsToPixel(course, fakeGpsToPixel);
    // The GPS side receives the pixel side as it was before the sync, old pixels included; the new
    // pixels go to the pixel side alone.
    EXPECT_EQ(synced.gps, course.pixel);
    ASSERT_TRUE(synced.pixel.start.has_value());
    EXPECT_EQ(synced.pixel.start->pixel, fakeGpsToPixel(start.gps));
    EXPECT_EQ(synced.pixel.start->accuracyM, 3.0);
    EXPECT_EQ(synced.pixel.finish, std::nullopt);
    ASSERT_EQ(synced.pixel.controls.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // Controls keep their order, so they are compared by index. Only the pixel may change: the
        // first goes from (2, 2) to about (10, -20), while number, angle and punch time stay.
        const KvtControl& in = course.pixel.controls[i];
        const KvtControl& out = synced.pixel.controls[i];
        EXPECT_EQ(out.pixel, fakeGpsToPixel(in.gps));
        EXPECT_EQ(out.seq, in.seq);
        EXPECT_EQ(out.gps, in.gps);
        EXPECT_EQ(out.kpNumber, in.kpNumber);
        EXPECT_EQ(out.labelAngleRad, in.labelAngleRad);
        EXPECT_EQ(out.punchAt, in.punchAt);
    }
}

TEST(SyncCourseGpsToPixelTest, MarksWithoutAGpsPositionKeepTheirPixel) {
    KvtDualCourse course;
    KvtEntity finish;
    finish.pixel = Pixel{70, 80};  // GPS (0, 0): planned on the map only
    course.gps.finish = finish;
    // The first control has no position and must keep (40, 50); run through the georeference it
    // would land near (-370000, 550000). The second has one, so its (9, 9) gives way to about (30,
    // -20).
    course.gps.controls = {control(1, {0, 0}, {40, 50}), control(2, {55.002, 37.003}, {9, 9})};
    // The pixel side is stale and must be replaced.
    course.pixel.controls = {control(1, {0, 0}, {-1, -1})};

    const KvtDualCourse synced = syncCourseGpsToPixel(course, fakeGpsToPixel);
    // A filled GPS side is the source and comes back unchanged, even the outdated (9, 9) of its
    // second control.
    EXPECT_EQ(synced.gps, course.gps);
    EXPECT_EQ(synced.pixel.finish->pixel, (Pixel{70, 80}));
    ASSERT_EQ(synced.pixel.controls.size(), 2u);
    EXPECT_EQ(synced.pixel.controls[0].pixel, (Pixel{40, 50}));
    EXPECT_EQ(synced.pixel.controls[1].pixel, fakeGpsToPixel({55.002, 37.003}));
}

const Instant kCaptureNow = parseIsoInstant("2026-04-02T12:00:00Z", FixedOffsetZone(0s));

KvtSessionValues sessionValues(int width = 800, int height = 600) {
    KvtSessionValues values = testing::bareSessionValues();
    values.imageWidthPx = width;
    values.imageHeightPx = height;
    values.workMode = WorkMode::mapPlan;
    values.distanceKm = 4.5;
    values.playDuration = 90s;
    values.gpsTrackFrozen = true;
    values.fieldStage = FieldStage::course;
    values.showTrackLine = true;
    values.playTSec = 12.5;
    return values;
}

struct CaptureSession {
    CourseState course;
    AnalysisCourse analysis;
    ModeParamsBag params;
    ModeTrackBag tracks;

    // Capturing leaves the session untouched, and the fixed clock makes exportedAt a known value
    // to compare with.
    KvtSnapshot capture(const KvtSessionValues& values = sessionValues()) const {
        return KvtSnapshot::capture(course, analysis, params, tracks, values,
                                    FakeClock(kCaptureNow));
    }
};

AnalysisControl analysisControl(Pixel at, std::optional<int> label, bool isFinish = false) {
    AnalysisControl c;
    c.pixel = at;
    c.label = label;
    c.isFinish = isFinish;
    return c;
}

// Passing no pixel makes a mark known only by its GPS position. The GPS flag and trust level are
// set so that tests can see them carried.
MapEntity mark(GpsPoint gps, std::optional<Pixel> pixel, std::optional<double> accuracyM) {
    MapEntity m;
    m.gps = gps;
    m.pixel = pixel;
    m.gpsFixedFromGpsMode = true;
    m.gpsTrustLevel = GpsTrustLevel::ok;
    m.accuracyM = accuracyM;
    return m;
}

// With no course records, capture builds the controls from the analysed course alone: sequence
// numbers count from 1 in list order, labels 31 and 32 become the control numbers, and the GPS
// position stays at its zero default.
TEST(KvtSnapshotCaptureTest, AMapPlannedCourseTakesTheAnalysedControls) {
    CaptureSession s;
    s.analysis.start = Pixel{10, 10};
    s.analysis.controls = {analysisControl({20, 20}, 31), analysisControl({30, 30}, 32),
                           analysisControl({40, 40}, std::nullopt, true)};
    const KvtSnapshot snap = s.capture();
    ASSERT_EQ(snap.controls.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(snap.controls[i].seq, static_cast<int>(i) + 1);
        EXPECT_EQ(snap.controls[i].kpNumber, 31 + static_cast<int>(i));
        EXPECT_EQ(snap.controls[i].gps, GpsPoint{});
        EXPECT_EQ(snap.controls[i].labelAngleRad, std::nullopt);
    }
    ASSERT_TRUE(snap.finish.has_value());
    EXPECT_EQ(snap.finish->pixel, (Pixel{40, 40}));
    EXPECT_EQ(snap.dualCourse, KvtDualCourse::fromFlatV1(snap.controls, snap.finish, snap.start));
    EXPECT_EQ(snap.osId, "windows");
    EXPECT_FALSE(snap.gpsRecording);
    EXPECT_EQ(snap.exportedAt, kCaptureNow);
    EXPECT_TRUE(snap.cognitive.isEmpty());
}

// A course with records of some controls and a map showing the controls: what is captured.
struct ControlMergeCase {
    // Becomes part of the test's name, so it has to be unique among the cases and made of letters,
    // digits or underscores, without spaces.
    const char* name;
    std::vector<std::pair<int, Pixel>> records;  // seq and pixel; GPS (55 + seq / 100, 37)
    std::vector<Pixel> onMap;
    // Per captured control: seq, pixel and whether it carries its record's GPS position.
    std::vector<std::tuple<int, Pixel, bool>> captured;
};

class KvtSnapshotCaptureMergeTest : public ::testing::TestWithParam<ControlMergeCase> {};

TEST_P(KvtSnapshotCaptureMergeTest, TakesEveryControlTheMapShowsWithTheCoursesRecords) {
    const ControlMergeCase& c = GetParam();
    CaptureSession s;
    for (const auto& [seq, pixel] : c.records) {
        ControlEntity record(seq, pixel);
        // Gives each record its own non-zero latitude, 55.04 for seq 4, since the check below
        // takes a latitude of 0 to mean that no record was merged in.
        record.gps = GpsPoint{55.0 + seq / 100.0, 37.0};
        record.kpNumber = 30 + seq;
        s.course.controls.push_back(record);
    }
    int label = 0;
    for (const Pixel& p : c.onMap) {
        s.analysis.controls.push_back(analysisControl(p, ++label));
    }
    s.analysis.controls.push_back(analysisControl({700, 700}, std::nullopt, true));
    const KvtSnapshot snap = s.capture();
    ASSERT_EQ(snap.controls.size(), c.captured.size());
    for (std::size_t i = 0; i < c.captured.size(); ++i) {
        const auto& [seq, pixel, hasGps] = c.captured[i];
        EXPECT_EQ(snap.controls[i].seq, seq) << i;
        EXPECT_EQ(snap.controls[i].pixel, pixel) << i;
        EXPECT_EQ(snap.controls[i].gps.lat != 0.0, hasGps) << i;
    }
    EXPECT_EQ(snap.dualCourse, KvtDualCourse::fromFlatV1(snap.controls, snap.finish, snap.start));
}

// Sequence numbers follow one rule: if records and map controls pair up one to one in the same
// order, the records keep theirs, as 4 and 7 do. Otherwise the merged list is numbered from 1 in
// map order, so seq 1 becomes 2 when only the middle control is tied, and a record without a
// partner goes to the end. Pairing allows a small distance: (20.2, 19.9) pairs with (20, 20),
// about 0.22 px away, and the record's pixel is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, KvtSnapshotCaptureMergeTest,
    ::testing::Values(
        // Records matching the map one to one stand, their own sequence numbers too.
        ControlMergeCase{"RecordsMatchingTheMap",
                         {{4, {10, 10}}, {7, {20, 20}}},
                         {{10, 10}, {20.2, 19.9}},
                         {{4, {10, 10}, true}, {7, {20, 20}, true}}},
        // A control placed by hand after the course was fixed in the field.
        ControlMergeCase{"OnePlacedAfter",
                         {{1, {10, 10}}, {2, {20, 20}}},
                         {{10, 10}, {20, 20}, {30, 30}},
                         {{1, {10, 10}, true}, {2, {20, 20}, true}, {3, {30, 30}, false}}},
        // Only the middle control tied to a place: the others are kept in the map's order.
        ControlMergeCase{"OnlyTheMiddleOneTied",
                         {{1, {20, 20}}},
                         {{10, 10}, {20, 20}, {30, 30}},
                         {{1, {10, 10}, false}, {2, {20, 20}, true}, {3, {30, 30}, false}}},
        // Tied in another order than the map's: the map's order wins.
        ControlMergeCase{"TiedOutOfOrder",
                         {{1, {20, 20}}, {2, {10, 10}}},
                         {{10, 10}, {20, 20}},
                         {{1, {10, 10}, true}, {2, {20, 20}, true}}},
        // A record the map does not show is not dropped.
        ControlMergeCase{"ARecordOffTheMap",
                         {{1, {10, 10}}, {2, {90, 90}}},
                         {{10, 10}, {30, 30}},
                         {{1, {10, 10}, true}, {2, {30, 30}, false}, {3, {90, 90}, true}}}),
    [](const ::testing::TestParamInfo<ControlMergeCase>& info) { return info.param.name; });

TEST(KvtSnapshotCaptureTest, MarksTakeTheAnalysedPixelWithTheCoursesGpsAndAccuracy) {
    CaptureSession s;
    s.course.start = mark({55.1, 37.1}, std::nullopt, 4.0);
    s.course.finish = mark({55.2, 37.2}, Pixel{90, 90}, 6.0);
    s.analysis.start = Pixel{12, 34};
    // The analysed finish at (50, 50) differs from the course's (90, 90), so the checks below tell
    // which of the two was taken.
    s.analysis.controls = {analysisControl({50, 50}, 1, true)};
    const KvtSnapshot snap = s.capture();
    ASSERT_TRUE(snap.start.has_value());
    EXPECT_EQ(snap.start->pixel, (Pixel{12, 34}));
    EXPECT_EQ(snap.start->gps, (GpsPoint{55.1, 37.1}));
    EXPECT_TRUE(snap.start->gpsFixedFromGpsMode);
    EXPECT_EQ(snap.start->gpsTrustLevel, GpsTrustLevel::ok);
    EXPECT_EQ(snap.start->accuracyM, 4.0);
    // A finish on the map is taken as it is, accuracy included.
    EXPECT_EQ(snap.finish->pixel, (Pixel{90, 90}));
    EXPECT_EQ(snap.finish->accuracyM, 6.0);

    // A start on no map at all is kept by its GPS position alone; without a position there is
    // nothing to keep.
    CaptureSession offTheMap;
    offTheMap.course.start = mark({55.1, 37.1}, std::nullopt, 4.0);
    const std::optional<KvtEntity> kept = offTheMap.capture().start;
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->pixel, std::nullopt);
    EXPECT_EQ(kept->gps, (GpsPoint{55.1, 37.1}));
    EXPECT_EQ(kept->accuracyM, 4.0);
    CaptureSession none;
    none.course.start = mark({0, 0}, std::nullopt, 4.0);
    EXPECT_EQ(none.capture().start, std::nullopt);
}

TEST(KvtSnapshotCaptureTest, LayersFollowWhatTheSessionHolds) {
    CaptureSession anchored;
    anchored.course.start = mark({55.1, 37.1}, Pixel{1, 1}, std::nullopt);
    KvtSessionValues noMap = sessionValues(0, 0);
    // The same active set is used with and without a map. Without one the georef layer is left out
    // although the set is present, because a georeference then has nothing to refer to; with one,
    // map, pixel and georef are added.
    noMap.georeferenceActiveSet =
        GeoreferenceActiveSet{GeoreferenceMethod::twoPoint, 2, {"S", "F"}};
    EXPECT_EQ(anchored.capture(noMap).layers,
              (LayerManifest{KvtLayerId::gps, KvtLayerId::courseMetrics}));
    KvtSessionValues withMap = sessionValues();
    withMap.georeferenceActiveSet = noMap.georeferenceActiveSet;
    EXPECT_EQ(anchored.capture(withMap).layers,
              (LayerManifest{KvtLayerId::gps, KvtLayerId::map, KvtLayerId::pixel,
                             KvtLayerId::courseMetrics, KvtLayerId::georef}));

    CaptureSession drawn;
    // There are no marks here, only a track: neither the course metrics nor the georef layer is
    // listed, though the session values carry a distance of 4.5.
    drawn.tracks[WorkMode::mapPlan] = PixelTrack{PixelTrackSource::manualB, {{5, 5, 0}}};
    const KvtSnapshot snap = drawn.capture();
    EXPECT_EQ(snap.layers, (LayerManifest{KvtLayerId::gps, KvtLayerId::map, KvtLayerId::pixel}));
    EXPECT_EQ(snap.modes.find(WorkMode::mapPlan)->track.points.size(), 1u);
    // A mode without a track stores the empty hand-drawn track.
    EXPECT_EQ(snap.modes.find(WorkMode::gpsFact)->track, KvtTrack::empty());
}

TEST(KvtSnapshotApplyTest, CaptureThenApplyRebuildsTheSession) {
    CaptureSession s;
    // Pixel (0, 0) is a real place on the map, unlike a GPS position of (0, 0), so the start must
    // come back at it.
    s.course.start = mark({55.1, 37.1}, Pixel{0, 0}, 2.0);
    s.course.finish = mark({55.2, 37.2}, Pixel{300, 0}, std::nullopt);
    ControlEntity c1(1, Pixel{100, 0});
    c1.kpNumber = 41;
    c1.labelAngleRad = 1.25;
    c1.punchAt = kPunch;
    ControlEntity c2(2, Pixel{200, 0});
    c2.kpNumber = 42;
    s.course.controls = {c1, c2};
    s.params[WorkMode::mapPlan].syncControlCount(2);
    // Times are counted from the start and become splits when applied: the second control gets 150
    // - 60 = 90 s and the finish 200 - 150 = 50 s.
    s.params[WorkMode::mapPlan].slots[0].at = 60s;
    s.params[WorkMode::mapPlan].slots[0].number = 51;
    s.params[WorkMode::mapPlan].slots[1].at = 150s;
    s.params[WorkMode::mapPlan].finishAt = 200s;
    s.params[WorkMode::mapPlan].finishLp = 30.0;
    s.params[WorkMode::gpsFact].distanceKm = 9.0;
    s.tracks[WorkMode::gpsFact] = PixelTrack{PixelTrackSource::gps, {{0, 0, 0}, {300, 0, 200}}};
    const KvtSnapshot snap = s.capture();

    CaptureSession restored;
    // The second session starts with content of its own, a track where the snapshot has none and
    // five slots where the source had its defaults, so leftovers would show.
    restored.tracks[WorkMode::mapPlan] = PixelTrack{PixelTrackSource::brownianA, {{1, 1, 0}}};
    restored.params[WorkMode::gpsFact].syncControlCount(5);
    snap.applyTo(restored.analysis, restored.course, restored.params, restored.tracks);

    ASSERT_TRUE(restored.course.start.has_value());
    EXPECT_EQ(restored.course.start->accuracyM, 2.0);
    ASSERT_EQ(restored.course.controls.size(), 2u);
    EXPECT_EQ(restored.course.controls[0].kpNumber, 41);
    EXPECT_EQ(restored.course.controls[0].labelAngleRad, 1.25);
    EXPECT_EQ(restored.course.controls[0].punchAt, kPunch);
    EXPECT_EQ(KvtParams::fromState(restored.params[WorkMode::gpsFact]),
              KvtParams::fromState(s.params[WorkMode::gpsFact]));
    // The empty stored track clears the mode's track.
    EXPECT_EQ(restored.tracks[WorkMode::mapPlan], std::nullopt);
    ASSERT_TRUE(restored.tracks[WorkMode::gpsFact].has_value());
    EXPECT_EQ(restored.tracks[WorkMode::gpsFact]->points.size(), 2u);

    EXPECT_EQ(restored.analysis.start, (Pixel{0, 0}));
    ASSERT_EQ(restored.analysis.controls.size(), 3u);
    // Labels end up as the timing's numbers, which win over the marks' own.
    EXPECT_EQ(restored.analysis.controls[0].label, 51);
    // The second slot was given no number, so its label is 2, its place in the course; the mark's
    // own 42 is not used.
    EXPECT_EQ(restored.analysis.controls[1].label, 2);
    EXPECT_EQ(restored.analysis.controls[1].split, Duration(90s));
    const AnalysisControl& finish = restored.analysis.controls[2];
    EXPECT_TRUE(finish.isFinish);
    EXPECT_EQ(finish.pixel, (Pixel{300, 0}));
    EXPECT_EQ(finish.lpPercent, 30.0);
    EXPECT_EQ(finish.split, Duration(50s));
}

TEST(KvtSnapshotApplyTest, ASnapshotWithoutModesRebuildsOnlyTheCourse) {
    // The text has no modes, and its finish has no pixel. The control's GPS position of (0, 0)
    // marks it as known by its pixel alone.
    const KvtSnapshot snap = KvtSnapshot::fromJson(Json::parse(R"({
        "exportedAt": "2026-04-02T12:00:00Z",
        "start": {"gps": {"lat": 55.1, "lon": 37.1}, "pixel": {"x": 1, "y": 2}},
        "finish": {"gps": {"lat": 55.2, "lon": 37.2}},
        "controls": [{"seq": 1, "gps": {"lat": 0, "lon": 0}, "pixel": {"x": 5, "y": 6}, "kpNumber": 33}]
    })"));
    CaptureSession s;
    s.course.controls = {ControlEntity(1, Pixel{9, 9}), ControlEntity(2, Pixel{8, 8})};
    // The session starts with two controls and an analysed finish; after applying, one control and
    // no finish may be left, so the lists are replaced and not merged.
    s.analysis.controls = {analysisControl({9, 9}, 1), analysisControl({8, 8}, 2),
                           analysisControl({7, 7}, std::nullopt, true)};
    s.params[WorkMode::mapPlan].distanceKm = 8.0;
    s.params[WorkMode::mapPlan].syncControlCount(4);
    s.tracks[WorkMode::gpsFact] = PixelTrack{PixelTrackSource::gps, {{1, 1, 0}}};
    const ModeParamsBag paramsBefore = s.params;

    snap.applyTo(s.analysis, s.course, s.params, s.tracks);
    for (const WorkMode mode : kWorkModes) {
        EXPECT_EQ(KvtParams::fromState(s.params[mode]), KvtParams::fromState(paramsBefore[mode]));
    }
    ASSERT_TRUE(s.tracks[WorkMode::gpsFact].has_value());
    EXPECT_EQ(s.tracks[WorkMode::gpsFact]->points.size(), 1u);

    ASSERT_EQ(s.course.controls.size(), 1u);
    EXPECT_EQ(s.course.controls[0].kpNumber, 33);
    // The course holds the finish by its GPS position alone; the analysed course works in pixels
    // and cannot.
    EXPECT_EQ(s.course.finish->pixel, std::nullopt);
    EXPECT_EQ(s.analysis.start, (Pixel{1, 2}));
    // The finish has no pixel, so the analysed course has no finish control.
    ASSERT_EQ(s.analysis.controls.size(), 1u);
    EXPECT_FALSE(s.analysis.controls[0].isFinish);
    EXPECT_EQ(s.analysis.controls[0].pixel, (Pixel{5, 6}));
}

}  // namespace
}  // namespace korvalt
