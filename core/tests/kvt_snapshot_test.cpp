/*
 * Pins down how a KvtSnapshot turns into JSON text and back: which keys are written, which are
 * required, and how older or damaged input is read. Small builder functions make course marks,
 * logs and series, and fullKvtSnapshot joins them into one rich snapshot that is compared with a
 * golden file. Tests of single keys start either from a bare snapshot that is changed and written
 * with toJson, or from a short JSON text that withKeys completes and fromJson reads. Failing input
 * is told apart by exception type: TypeError, FormatError, or JsonValueError when writing. The
 * tests share no mutable state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/atomic_file_writer.h"
#include "base/iso8601.h"
#include "core/kvt/kvt_snapshot.h"
#include "core/tests/support/bare_kvt_snapshot.h"

namespace korvalt {
namespace {

using namespace std::chrono_literals;
using SnapLayer = KvtLayerId;

// Zone for times that carry no offset of their own. The instants built through snapshotAt end in
// Z, so the zone does not shift them; it matters for the zoneless text in the exportedAt test,
// which passes another zone.
const FixedOffsetZone kSnapshotUtc{0s};

Instant snapshotAt(const char* text) {
    return parseIsoInstant(text, kSnapshotUtc);
}

// KORVALT_TESTDATA_DIR has to be defined by the build as a string; without it these tests do not
// compile.
std::string goldenPath() {
    return std::string(KORVALT_TESTDATA_DIR) + "/kvt/session_snapshot_full.json";
}

// Starting point for tests that change one or two things. As the tests below rely on, it is
// written with a null workMode and without a "course" key, so a key that turns up there comes from
// what the test itself set.
KvtSnapshot bareSnapshot() {
    return testing::bareKvtSnapshot(snapshotAt("2024-05-01T10:00:00Z"));
}

// Fills the optional GPS quality fields that finishMark leaves at their defaults, so a course with
// both marks covers the long and the short form of an entity.
KvtEntity startMark() {
    return {.gps = {59.93, 30.31},
            .pixel = Pixel{120, 840},
            .gpsFixedFromGpsMode = true,
            .gpsTrustLevel = GpsTrustLevel::ok,
            .accuracyM = 3.5};
}

KvtEntity finishMark() {
    return {.gps = {59.94, 30.33}, .pixel = Pixel{910, 130.5}};
}

// The first control has a label angle and a punch time, the second has neither, so both a set and
// an unset optional go through the JSON. The numbers 31 and 32 return in the mode parameters of
// fullKvtSnapshot.
std::vector<KvtControl> courseControls() {
    return {{.seq = 1,
             .gps = {59.935, 30.315},
             .pixel = Pixel{400, 620},
             .kpNumber = 31,
             .labelAngleRad = 0.75,
             .punchAt = snapshotAt("2024-05-01T09:05:12.250Z")},
            {.seq = 2, .gps = {59.938, 30.322}, .pixel = Pixel{650.25, 380}, .kpNumber = 32}};
}

// With a threshold of 5.0, the first deviation is below it in size (4.5) and the second above it
// with a negative sign (-6.0). The second time also carries half a second.
CompassDeviationLog fullCompassLog() {
    return {.thresholdDeg = 5.0,
            .events = {{snapshotAt("2024-05-01T09:03:00Z"), 4.5},
                       {snapshotAt("2024-05-01T09:20:00.5Z"), -6.0}}};
}

// Both series have three entries, one for each of the offsets 0.0, 1.0 and 2.0; keep the lengths
// equal when adding samples. The nullopt in hr is a gap in the middle that must keep its place, or
// 133.0 would move to the wrong time. The scalars cover both a text and a number.
MetricSeriesBundle fullMetricSeries() {
    MetricSeriesMap series;
    series.set(MetricChannelId::hr, std::vector<std::optional<double>>{121.0, std::nullopt, 133.0});
    series.set(MetricChannelId::ele, std::vector<std::optional<double>>{12.5, 13.0, 13.25});
    MetricScalarMap scalars;
    scalars.set(MetricChannelId::sport, MetricScalar{std::string("running")});
    scalars.set(MetricChannelId::totalAscent, MetricScalar{42.0});
    return MetricSeriesBundle(snapshotAt("2024-05-01T09:00:00Z"), {0.0, 1.0, 2.0}, series, scalars);
}

// Selects hr, a channel that fullMetricSeries also fills, so the selection points at data present
// in the same snapshot.
GpsShowSelection fullShowSelection() {
    return GpsShowMetric{MetricChannelId::hr};
}

// Every key that can appear together: all but the first format's loose scenario keys.
KvtSnapshot fullKvtSnapshot() {
    // The golden test compares the written form of this snapshot character by character, so a
    // changed value here needs the same change in session_snapshot_full.json. Several later tests
    // also take this snapshot and alter one part of it.
    KvtSnapshot s = bareSnapshot();
    // The values differ from what the reader falls back to when a key is absent (0 pixels, 5.0 km,
    // 60 s, false). A key lost on the way would therefore change the text instead of hiding behind
    // an equal default.
    s.session.imageWidthPx = 1024;
    s.session.imageHeightPx = 768;
    s.session.workMode = WorkMode::gpsFact;
    s.session.distanceKm = 4.2;
    // Held in milliseconds, while the JSON key playDurationSec counts seconds; 90500 ms is 90.5 s,
    // so a conversion that kept whole seconds would be noticed.
    s.session.playDuration = 90500ms;
    s.session.gpsTrackFrozen = true;
    s.gpsRecording = true;
    s.start = startMark();
    s.finish = finishMark();
    s.controls = courseControls();
    // The pixel side has no finish while the GPS side has one, so the two sides differ and mixing
    // them up would show. Since this course is not empty, the flat start, finish and controls
    // above do not stand in for it.
    s.dualCourse = KvtDualCourse{
        .gps = {.start = startMark(), .finish = finishMark(), .controls = courseControls()},
        .pixel = {.start = startMark(), .controls = courseControls()}};
    // The plan mode sets no clock, finish or split times, and the gpsFact mode below sets them
    // all, so both sparse and filled parameters are written.
    s.modes.set(
        WorkMode::mapPlan,
        KvtModeData{.params = {.distanceKm = 4.0, .controls = {{.number = 31, .lpPercent = 25.0}}},
                    .track = {.source = PixelTrackSource::manualB,
                              .points = {{120, 840, 0}, {400, 620, 95.5}}}});
    // The start clock is a time of day, 9 h + 2 min = 09:02, whereas the finish and control times
    // are durations: 1500 s is 25 minutes, and 312250 ms is 312.25 s, a split with a fraction.
    s.modes.set(
        WorkMode::gpsFact,
        KvtModeData{.params = {.distanceKm = 4.2,
                               .startClock = 9h + 2min,
                               .finishAt = 1500s,
                               .finishLp = 18.5,
                               .controls = {{.number = 31, .at = 312250ms, .lpPercent = 20.0},
                                            {.number = 32, .at = 700s, .lpPercent = 30.0}}},
                    .track = {.source = PixelTrackSource::gps,
                              .points = {{121, 839, 0}, {401.5, 619, 1.0}}}});
    TrackPoint fix1;
    fix1.lat = 59.93;
    fix1.lon = 30.31;
    fix1.t = snapshotAt("2024-05-01T09:00:00Z");
    fix1.trustLevel = GpsTrustLevel::ok;
    fix1.accuracyM = 4.0;
    // Trust level and accuracy stay unset here, unlike in the first fix. The time lies 1.0005 s
    // after the first one; its 500 microseconds are finer than the millisecond fractions used
    // elsewhere in the fixture.
    TrackPoint fix2;
    fix2.lat = 59.9301;
    fix2.lon = 30.3102;
    fix2.t = snapshotAt("2024-05-01T09:00:01.000500Z");
    s.session.rawGpsPoints = {fix1, fix2};
    s.session.compassDeviation = fullCompassLog();
    s.session.fieldStage = FieldStage::play;
    s.session.gpsT0 = snapshotAt("2024-05-01T09:00:00Z");
    s.session.metricSeries = fullMetricSeries();
    s.session.gpsShow = fullShowSelection();
    s.session.showTrackLine = true;
    s.session.playTSec = 42.5;
    s.session.scattering = true;
    s.session.magneticNorthDeltaDeg = -3.25;
    s.session.sfSwitchTimesUtc = {snapshotAt("2024-05-01T09:02:00Z"),
                                  snapshotAt("2024-05-01T09:27:00.125Z")};
    // The id 7 is used again by the find attempt below, as both the landmark and the evaluated
    // landmark, so the references inside the fixture agree.
    s.session.landmarks = {LandmarkAnchor(7, {59.936, 30.318}, {500, 500},
                                          snapshotAt("2024-05-01T08:55:00Z"),
                                          LandmarkUsage::inTransform,
                                          {.accuracyM = 5.0,
                                           .trustLevel = GpsTrustLevel::weak,
                                           .sequence = 1,
                                           .hintText = "boulder"})};
    LandmarkFindAttempt find;
    find.landmarkId = 7;
    find.evaluatedLandmarkId = 7;
    find.atUtc = snapshotAt("2024-05-01T09:10:00Z");
    find.stampGps = {59.9361, 30.3181};
    find.trust = GpsTrustLevel::ok;
    find.accuracyM = 6.0;
    find.residualM = 2.5;
    find.countedAsHit = true;
    s.session.landmarkFindAttempts = {find};
    s.session.landmarkHuntOrder = LandmarkHuntOrder::sequential;
    KvtScenarioProgress progress;
    progress.scenarioId = "S03";
    progress.completedCubes = {"CP01", "CF02"};
    progress.showUsed = true;
    progress.selectedCubeId = "CE01";
    // The scenario id stands twice, in the block and in its progress; both are "S03". The loose
    // scenarioId is left unset because a block takes its place when writing.
    s.session.scenario = KvtScenarioBlock{"S03", progress};
    s.osId = "windows";
    s.session.assignment = KvtAssignmentProvenance{.assignmentId = "A1",
                                                   .taskIds = {"T3"},
                                                   .groupId = "G7",
                                                   .role = "student_work",
                                                   .sourcePackageId = "P9",
                                                   .copiedAt = snapshotAt("2024-04-30T18:00:00Z")};
    s.session.competitionId = "C-2024-05";
    s.session.georeferenceActiveSet =
        GeoreferenceActiveSet{GeoreferenceMethod::multiAnchor, 3, {"S", "F", "L7"}};
    // Repeats the method, the three keys and the anchor count of the active set above, so the
    // event describes the same state. Change them together to keep the fixture consistent.
    GeorefChangeEvent event;
    event.atUtc = snapshotAt("2024-05-01T09:30:00Z");
    event.reason = "fit";
    event.method = GeoreferenceMethod::multiAnchor;
    event.activeKeys = {"S", "F", "L7"};
    event.totalAnchors = 3;
    event.transformAnchors = 3;
    event.landmarkCount = 1;
    event.hasStart = true;
    event.hasFinish = true;
    event.maxResidualAllM = 4.5;
    s.session.georefEvents = {event};
    s.session.mapRotationDeg = 12.5;
    s.session.mapRotationPivot = Pixel{512, 384};
    s.session.gpsFitOverlay = GpsFitOverlay{1.5, {{1, {400, 620}}}};
    s.session.legComments = {{1, "took the path"}, {12, "missed the boulder"}};
    s.session.sessionKind = SessionKind::coachTask;
    s.mapFingerprint = "sha1:3f2a";
    // Score and payload are free JSON values rather than typed fields, so their inner keys are
    // whatever the text here holds.
    s.cognitive = KvtCognitiveBlock{{{.cubeId = "CQ01",
                                      .completedAt = snapshotAt("2024-05-01T08:40:00Z"),
                                      .score = parseJson(R"({"correct":8,"total":10})"),
                                      .payload = parseJson(R"({"answers":["a","c"]})")}}};
    // Has a fraction of 125 ms because exportedAt is written with three decimals; a whole second
    // would not show whether they are kept.
    s.exportedAt = snapshotAt("2024-05-01T10:15:30.125Z");
    return s;
}

// Adds the line break that ends the golden file. Without it the comparison would fail on the last
// character alone.
std::string written(const KvtSnapshot& s) {
    return dumpJson(s.toJson()) + "\n";
}

KvtSnapshot readSnapshot(const std::string& text, const LocalZone& zone = kSnapshotUtc) {
    return KvtSnapshot::fromJson(parseJson(text), zone);
}

// Takes the text of a JSON object and adds the required exportedAt, so that a test which expects a
// failure fails on the key it is about and not on the missing time. An exportedAt already in the
// text is overwritten.
Json withKeys(const char* extra) {
    Json j = parseJson(extra);
    j["exportedAt"] = "2024-05-01T10:00:00Z";
    return j;
}

// Fixes the default of each absent key. No kvtVersion means version 1, which has no layer list and
// so counts as holding all layers.
TEST(KvtSnapshotTest, AnObjectHoldingOnlyExportedAtReadsAsDefaults) {
    const KvtSnapshot s = readSnapshot(R"({"exportedAt": "2024-05-01T10:00:00Z"})");
    EXPECT_EQ(s.exportedAt, snapshotAt("2024-05-01T10:00:00Z"));
    EXPECT_EQ(s.layers, LayerManifest::allLayers());  // version 1
    EXPECT_EQ(s.session.imageWidthPx, 0);
    EXPECT_EQ(s.session.imageHeightPx, 0);
    EXPECT_EQ(s.session.workMode, std::nullopt);
    EXPECT_EQ(s.session.distanceKm, 5.0);
    EXPECT_EQ(s.session.playDuration, 60s);
    EXPECT_EQ(s.session.playTSec, 0.0);
    EXPECT_FALSE(s.session.gpsTrackFrozen || s.gpsRecording || s.session.showTrackLine ||
                 s.session.scattering);
    EXPECT_FALSE(s.start || s.finish);
    EXPECT_TRUE(s.controls.empty());
    EXPECT_TRUE(s.dualCourse.isEmpty());
    EXPECT_TRUE(s.modes.empty());
    EXPECT_TRUE(s.session.rawGpsPoints.empty() && s.session.sfSwitchTimesUtc.empty() &&
                s.session.landmarks.empty() && s.session.landmarkFindAttempts.empty() &&
                s.session.georefEvents.empty() && s.session.legComments.empty());
    EXPECT_TRUE(s.cognitive.isEmpty());
    EXPECT_TRUE(s.session.gpsFitOverlay.isIdentity());
    EXPECT_FALSE(s.session.compassDeviation || s.session.fieldStage || s.session.gpsT0 ||
                 s.session.metricSeries || s.session.gpsShow || s.session.magneticNorthDeltaDeg ||
                 s.session.landmarkHuntOrder || s.scenarioId || s.scenarioHandoffTarget ||
                 s.session.scenario || s.osId || s.session.assignment || s.session.competitionId ||
                 s.session.georeferenceActiveSet || s.session.mapRotationPivot ||
                 s.session.sessionKind || s.mapFingerprint);
    EXPECT_EQ(s.session.mapRotationDeg, 0.0);
}

// Absent, null and numeric values are type errors, while a string that is not a time is a format
// error. The rest of the snapshot is complete, so no other key can be the cause. The last check
// shows that a root which is not an object is a type error too.
TEST(KvtSnapshotTest, ExportedAtIsRequiredEvenWhenEverythingElseIsThere) {
    Json full = fullKvtSnapshot().toJson();
    full.erase("exportedAt");
    EXPECT_THROW(KvtSnapshot::fromJson(full, kSnapshotUtc), TypeError);
    full["exportedAt"] = nullptr;
    EXPECT_THROW(KvtSnapshot::fromJson(full, kSnapshotUtc), TypeError);
    full["exportedAt"] = 1714557600;
    EXPECT_THROW(KvtSnapshot::fromJson(full, kSnapshotUtc), TypeError);
    full["exportedAt"] = "yesterday";
    EXPECT_THROW(KvtSnapshot::fromJson(full, kSnapshotUtc), FormatError);
    EXPECT_THROW(KvtSnapshot::fromJson(parseJson("[]"), kSnapshotUtc), TypeError);
}

TEST(KvtSnapshotTest, FullSnapshotMatchesTheGoldenFileBothWays) {
    const auto file = readFileBytes(goldenPath());
    // Ends the test if the file cannot be read, since the next line dereferences the optional. The
    // path goes into the message because a wrong data directory is the likely cause.
    ASSERT_TRUE(file) << goldenPath();
    const std::string& golden = *file;
    // Text equality also covers key order, number format and indentation, not just the values.
    EXPECT_EQ(written(fullKvtSnapshot()), golden);
    // Reading and writing again must give the same text, so a key the reader dropped or altered
    // would show up here, even if the first comparison passed.
    EXPECT_EQ(written(readSnapshot(golden)), golden);
}

TEST(KvtSnapshotTest, VersionTwoReadsItsLayersNormalised) {
    // Neither map nor gps is listed, and normalisation then removes both listed layers, leaving
    // none. The pixel side of the course goes with its layer, but the GPS side is still read
    // although gps is not included.
    Json j = withKeys(R"({"kvtVersion": 2, "layers": {"included": ["pixel", "georef"]}})");
    j["course"] = KvtDualCourse::fromFlatV1(courseControls(), finishMark(), startMark()).toJson();
    const KvtSnapshot pruned = KvtSnapshot::fromJson(j, kSnapshotUtc);
    EXPECT_TRUE(pruned.layers.isEmpty());
    EXPECT_TRUE(pruned.dualCourse.pixel.isEmpty());
    EXPECT_EQ(pruned.dualCourse.gps.controls, courseControls());
    // The flat course is filled in from the GPS side.
    EXPECT_EQ(pruned.start, startMark());
    EXPECT_EQ(pruned.finish, finishMark());
    EXPECT_EQ(pruned.controls, courseControls());

    // From version 2 on a missing layer list also means all layers, so absence is not the same as
    // an empty list.
    EXPECT_EQ(KvtSnapshot::fromJson(withKeys(R"({"kvtVersion": 2})"), kSnapshotUtc).layers,
              LayerManifest::allLayers());
    // The first format has no layers; whatever it says is ignored.
    EXPECT_EQ(
        KvtSnapshot::fromJson(withKeys(R"({"layers": {"included": []}})"), kSnapshotUtc).layers,
        LayerManifest::allLayers());
    // A version above 2 is read by the same layer rules and not refused.
    EXPECT_EQ(KvtSnapshot::fromJson(
                  withKeys(R"({"kvtVersion": 3, "layers": {"included": ["gps"]}})"), kSnapshotUtc)
                  .layers,
              LayerManifest{SnapLayer::gps});
}

TEST(KvtSnapshotTest, LayersGateWhatIsWritten) {
    const auto has = [](const KvtSnapshot& s, const char* key) { return s.toJson().contains(key); };

    KvtSnapshot noGeoref = fullKvtSnapshot();
    noGeoref.layers = LayerManifest::allLayers().without(SnapLayer::georef);
    // Each key is first shown to be present in the full snapshot; otherwise its absence in the
    // reduced one would prove nothing.
    for (const char* key : {"georeference", "georefEvents", "mapRotation", "gpsFitOverlay"}) {
        EXPECT_TRUE(has(fullKvtSnapshot(), key)) << key;
        EXPECT_FALSE(has(noGeoref, key)) << key;
    }
    // Without gps the georef layer goes too, by normalisation.
    KvtSnapshot noGps = fullKvtSnapshot();
    noGps.layers = LayerManifest::allLayers().without(SnapLayer::gps);
    EXPECT_FALSE(has(noGps, "georefEvents"));
    // Removing gps leaves four of the six layers: gps itself and georef are gone, pixel stays
    // because map is still there. The expected text also fixes the order and the spelling of the
    // names.
    EXPECT_EQ(dumpJsonLine(noGps.toJson()["layers"]),
              R"({"included":["map","pixel","course_metrics","cognitive"]})");

    KvtSnapshot noMetrics = fullKvtSnapshot();
    noMetrics.layers = LayerManifest::allLayers().without(SnapLayer::courseMetrics);
    EXPECT_FALSE(has(noMetrics, "legComments"));

    KvtSnapshot noMap = fullKvtSnapshot();
    // Without the map layer the "map" object remains with the image size and loses only the file
    // name, so readers still get the dimensions that pixel positions refer to.
    noMap.layers = {SnapLayer::gps, SnapLayer::courseMetrics};
    EXPECT_EQ(dumpJsonLine(noMap.toJson()["map"]), R"({"imageWidthPx":1024,"imageHeightPx":768})");
    EXPECT_EQ(dumpJsonLine(fullKvtSnapshot().toJson()["map"]),
              R"({"imageFileName":"map_image.jpg","imageWidthPx":1024,"imageHeightPx":768})");
}

TEST(KvtSnapshotTest, MapRotationIsWrittenOnlyWhenItTurnsTheMap) {
    struct Case {
        const char* name;
        double deg;
        std::optional<Pixel> pivot;
        LayerManifest layers;
        const char* expected;  // nullptr: no key
    };
    // The value 1e-13 counts as no turn and gives no key, while -0.5 does. A pivot alone is enough
    // to write the key, with deg 0.0, so that the pivot is not lost. Without the georef layer even
    // a real turn is left out.
    const Case cases[] = {
        {"rounding noise", 1e-13, std::nullopt, LayerManifest::allLayers(), nullptr},
        {"turned", -0.5, std::nullopt, LayerManifest::allLayers(), R"({"deg":-0.5})"},
        {"turned without georef", -0.5, std::nullopt, {SnapLayer::gps, SnapLayer::map}, nullptr},
        {"pivot only", 0.0, Pixel{3, 4}, LayerManifest::allLayers(),
         R"({"deg":0.0,"pivot":{"x":3.0,"y":4.0}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KvtSnapshot s = bareSnapshot();
        s.session.mapRotationDeg = c.deg;
        s.session.mapRotationPivot = c.pivot;
        s.layers = c.layers;
        const Json j = s.toJson();
        if (c.expected == nullptr) {
            EXPECT_FALSE(j.contains("mapRotation"));
        } else {
            // Stops before the key is indexed below. An ASSERT leaves the whole test, so the
            // remaining cases are not run after such a failure.
            ASSERT_TRUE(j.contains("mapRotation"));
            EXPECT_EQ(dumpJsonLine(j["mapRotation"]), c.expected);
            const KvtSnapshot back = KvtSnapshot::fromJson(j, kSnapshotUtc);
            EXPECT_EQ(back.session.mapRotationDeg, c.deg);
            EXPECT_EQ(back.session.mapRotationPivot, c.pivot);
        }
    }
}

TEST(KvtSnapshotTest, LegCommentsAreKeyedByDecimalLegIndex) {
    KvtSnapshot s = bareSnapshot();
    // Given as 12 then 1, written as 1 then 12: the map sorts by number and the output keeps that
    // order.
    s.session.legComments = {{12, "twelve"}, {1, "one"}};
    EXPECT_EQ(dumpJsonLine(s.toJson()["legComments"]), R"({"1":"one","12":"twelve"})");

    const KvtSnapshot back =
        KvtSnapshot::fromJson(withKeys(R"({"legComments": {"x": "a", "3": 7}})"), kSnapshotUtc);
    // The key "x" is not a number and its entry is dropped, while the value 7, which is not a
    // string, is kept as the text "7". One bad entry does not discard the others.
    EXPECT_EQ(back.session.legComments, (std::map<int, std::string>{{3, "7"}}));
    for (const char* text : {R"({"legComments": ["a"]})", R"({"legComments": "a"})"}) {
        EXPECT_TRUE(KvtSnapshot::fromJson(withKeys(text), kSnapshotUtc).session.legComments.empty())
            << text;
    }
    // Signs are accepted: "+4" becomes 4 and "-2" stays -2, with true turned into the text "true".
    // "1.5" and the empty key are no integers, and 99999999999 exceeds the 2147483647 a 32-bit int
    // can hold, so those three entries are dropped.
    const KvtSnapshot signs = KvtSnapshot::fromJson(
        withKeys(
            R"({"legComments": {"+4": "a", "1.5": "b", "": "c", "99999999999": "d", "-2": true}})"),
        kSnapshotUtc);
    EXPECT_EQ(signs.session.legComments, (std::map<int, std::string>{{-2, "true"}, {4, "a"}}));
}

TEST(KvtSnapshotTest, FlatCourseStandsInForAnEmptyDualCourse) {
    KvtSnapshot s = bareSnapshot();
    KvtEntity start = startMark();
    s.start = start;
    // Only the flat fields are set and the dual course stays empty. Writing then copies start and
    // controls to both sides, and effectiveDualCourse must give the same result as the written
    // text. No finish is set, so neither side gets one.
    s.controls = courseControls();
    const Json course = s.toJson()["course"];
    const KvtDualCourse expected{.gps = {.start = start, .controls = courseControls()},
                                 .pixel = {.start = start, .controls = courseControls()}};
    EXPECT_EQ(KvtDualCourse::fromJson(course, kSnapshotUtc), expected);
    EXPECT_EQ(s.effectiveDualCourse(), expected);

    // A start without a pixel stays off the pixel side.
    s.start->pixel.reset();
    EXPECT_EQ(s.effectiveDualCourse().pixel.start, std::nullopt);
    EXPECT_EQ(s.effectiveDualCourse().gps.start, s.start);

    // Without any course, no "course" key.
    EXPECT_FALSE(bareSnapshot().toJson().contains("course"));

    // Reading: the flat controls come from the pixel side when the dual course has both.
    Json j = withKeys(R"({"kvtVersion": 2})");
    // The sides differ on purpose: one control on the GPS side, two controls and the finish on the
    // pixel side. Getting two controls back proves that the pixel side wins. Neither side has a
    // start, so the flat start stays empty. No layers are listed, so the pixel side is not pruned.
    KvtDualCourse dual{.gps = {.controls = {courseControls()[0]}},
                       .pixel = {.finish = finishMark(), .controls = courseControls()}};
    j["course"] = dual.toJson();
    const KvtSnapshot back = KvtSnapshot::fromJson(j, kSnapshotUtc);
    EXPECT_EQ(back.controls, courseControls());
    EXPECT_EQ(back.finish, finishMark());
    EXPECT_EQ(back.start, std::nullopt);
}

TEST(KvtSnapshotTest, WorkModeNullRoundTrips) {
    const Json j = bareSnapshot().toJson();
    // Unlike most unset fields, workMode is written as an explicit null, so the key must be there
    // before its value is checked.
    ASSERT_TRUE(j.contains("workMode"));
    EXPECT_TRUE(j["workMode"].is_null());
    EXPECT_EQ(KvtSnapshot::fromJson(j, kSnapshotUtc).session.workMode, std::nullopt);
    struct Case {
        const char* text;
        std::optional<WorkMode> expected;
    };
    // The names "gps" and "own" map to gpsFact and mapPlan. An unknown name such as "walk" reads
    // as no mode, whereas a value that is not a string is an error, as the strict cases below
    // show.
    for (const Case c : {Case{"gps", WorkMode::gpsFact}, Case{"own", WorkMode::mapPlan},
                         Case{"mapPlan", WorkMode::mapPlan}, Case{"walk", std::nullopt}}) {
        Json k = withKeys("{}");
        k["workMode"] = c.text;
        EXPECT_EQ(KvtSnapshot::fromJson(k, kSnapshotUtc).session.workMode, c.expected) << c.text;
    }
}

TEST(KvtSnapshotTest, FirstFormatModeKeysFoldIntoTheWorkModes) {
    // Three entries meet in mapPlan. The distance comes from "own" (3.0), ahead of "demo" (2.0)
    // and "mapPlan" (1.0). The track of "own" has no points, so the one from "demo" is kept, with
    // x = 1 and not the 9 of "mapPlan". "gps" becomes gpsFact, and the entry "gpsFact": 5 is
    // skipped because it is not an object.
    const char* text = R"({
      "modes": {
        "mapPlan": {"params": {"distanceKm": 1.0}, "track": {"source": "gps", "points": [{"x": 9, "y": 9, "tSec": 0}]}},
        "demo": {"params": {"distanceKm": 2.0}, "track": {"source": "brownianA", "points": [{"x": 1, "y": 2, "tSec": 0}]}},
        "own": {"params": {"distanceKm": 3.0}, "track": {"source": "manualB", "points": []}},
        "gps": {"params": {"distanceKm": 4.0}},
        "gpsFact": 5
      }
    })";
    const KvtSnapshot s = KvtSnapshot::fromJson(withKeys(text), kSnapshotUtc);
    ASSERT_EQ(s.modes.size(), 2U);
    const KvtModeData* plan = s.modes.find(WorkMode::mapPlan);
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->params.distanceKm, 3.0);
    EXPECT_EQ(plan->track.source, PixelTrackSource::brownianA);
    ASSERT_EQ(plan->track.points.size(), 1U);
    EXPECT_EQ(plan->track.points[0].x, 1.0);
    const KvtModeData* fact = s.modes.find(WorkMode::gpsFact);
    ASSERT_NE(fact, nullptr);
    EXPECT_EQ(fact->params.distanceKm, 4.0);
    // "gps" has parameters but no track, which reads as the empty track and not as an error.
    EXPECT_EQ(fact->track, KvtTrack::empty());
    // The first 12 characters are exactly the opening of the mapPlan entry, so it is written first
    // and under its current name.
    EXPECT_EQ(dumpJsonLine(s.toJson()["modes"]).substr(0, 12), R"({"mapPlan":{)");
}

TEST(KvtSnapshotTest, FirstFormatScenarioFieldsYieldToAScenarioBlock) {
    // A "scenario" that is not an object counts as absent, so the loose keys survive and are
    // written back unchanged.
    const KvtSnapshot legacy = KvtSnapshot::fromJson(
        withKeys(R"({"scenarioId": "old-7", "scenarioHandoffTarget": "hub", "scenario": 5})"),
        kSnapshotUtc);
    EXPECT_EQ(legacy.scenarioId, "old-7");
    EXPECT_EQ(legacy.scenarioHandoffTarget, "hub");
    EXPECT_EQ(legacy.session.scenario, std::nullopt);
    const Json legacyJson = legacy.toJson();
    EXPECT_EQ(legacyJson["scenarioId"], "old-7");
    EXPECT_EQ(legacyJson["scenarioHandoffTarget"], "hub");

    const KvtSnapshot current = KvtSnapshot::fromJson(
        withKeys(
            R"({"scenarioId": "old-7", "scenario": {"id": "S01", "progress": {"scenarioId": "S01", "reviewDone": true, "showUsed": false}}})"),
        kSnapshotUtc);
    // With a valid block the loose id is discarded on reading. Inside the progress, showUsed is
    // given as false and stays false, while playUsed is not in the text and reads as true
    // alongside a finished review.
    EXPECT_EQ(current.scenarioId, std::nullopt);
    ASSERT_TRUE(current.session.scenario);
    EXPECT_FALSE(current.session.scenario->progress.showUsed);
    EXPECT_TRUE(current.session.scenario->progress.playUsed);

    // A snapshot holding both writes only the block.
    KvtSnapshot both = current;
    both.scenarioId = "old-7";
    EXPECT_FALSE(both.toJson().contains("scenarioId"));
}

TEST(KvtSnapshotTest, ZonelessExportedAtIsLocalTimeAndIsWrittenInUtc) {
    // Noon at three hours ahead of UTC is 09:00 UTC. With the offset +01:00 in the text the same
    // noon is 11:00 UTC, whatever zone is passed.
    const FixedOffsetZone plusThree{3h};
    const KvtSnapshot s = readSnapshot(R"({"exportedAt": "2024-05-01T12:00:00"})", plusThree);
    EXPECT_EQ(s.exportedAt, snapshotAt("2024-05-01T09:00:00Z"));
    EXPECT_EQ(s.toJson()["exportedAt"], "2024-05-01T09:00:00.000Z");
    // An offset in the text wins over the local zone.
    EXPECT_EQ(readSnapshot(R"({"exportedAt": "2024-05-01T12:00:00+01:00"})", plusThree).exportedAt,
              snapshotAt("2024-05-01T11:00:00Z"));
}

TEST(KvtSnapshotTest, StrictKeysFailAndLenientKeysFallBack) {
    struct Case {
        const char* json;
        enum { typeError, formatError } error;
    };
    // A string that does not parse as a time gives a FormatError; the other cases give a
    // TypeError. That includes numbers that are not whole or do not fit (640.5, 1e20, a duration
    // of 1e300 s) and list items that lack a required key, such as a track point without tSec or a
    // raw GPS point without its time.
    const Case failing[] = {
        {R"({"distanceKm": "5"})", Case::typeError},
        {R"({"controls": [1]})", Case::typeError},
        {R"({"controls": {}})", Case::typeError},
        {R"({"sfSwitchTimesUtc": ["x"]})", Case::formatError},
        {R"({"sfSwitchTimesUtc": [5]})", Case::typeError},
        {R"({"map": {"imageWidthPx": 1e20}})", Case::typeError},
        {R"({"map": {"imageHeightPx": 640.5}})", Case::typeError},
        {R"({"kvtVersion": 2.5})", Case::typeError},
        {R"({"kvtVersion": "2"})", Case::typeError},
        {R"({"modes": []})", Case::typeError},
        {R"({"modes": {"gpsFact": {"track": {"points": [{"x": 1, "y": 1}]}}}})", Case::typeError},
        {R"({"start": 5})", Case::typeError},
        {R"({"workMode": 1})", Case::typeError},
        {R"({"playDurationSec": "60"})", Case::typeError},
        {R"({"playDurationSec": 1e300})", Case::typeError},
        {R"({"gpsRecording": 1})", Case::typeError},
        {R"({"rawGpsPoints": [{"lat": 1, "lon": 2}]})", Case::typeError},
        {R"({"rawGpsPoints": {}})", Case::typeError},
        {R"({"fieldStage": 2})", Case::typeError},
        {R"({"gpsT0": "soon"})", Case::formatError},
        {R"({"playTSec": true})", Case::typeError},
        {R"({"magneticNorthDeltaDeg": "3"})", Case::typeError},
        {R"({"landmarks": [1]})", Case::typeError},
        {R"({"landmarkFindAttempts": [[]]})", Case::typeError},
        {R"({"georefEvents": ["e"]})", Case::typeError},
        {R"({"scenarioId": 7})", Case::typeError},
        {R"({"scenario": {"id": "S01"}})", Case::typeError},
        {R"({"osId": 7})", Case::typeError},
        {R"({"competition": {"competitionId": 7}})", Case::typeError},
        {R"({"mapRotation": {"deg": "1"}})", Case::typeError},
        {R"({"sessionKind": 1})", Case::typeError},
        {R"({"mapFingerprint": false})", Case::typeError},
        {R"({"compassDeviation": {"events": [{"deg": 1}]}})", Case::typeError},
    };
    for (const auto& c : failing) {
        SCOPED_TRACE(c.json);
        if (c.error == Case::typeError) {
            EXPECT_THROW(KvtSnapshot::fromJson(withKeys(c.json), kSnapshotUtc), TypeError);
        } else {
            EXPECT_THROW(KvtSnapshot::fromJson(withKeys(c.json), kSnapshotUtc), FormatError);
        }
    }

    // An exception thrown from here fails the test, so each check below also shows that the input
    // is read without an error.
    const auto lenient = [](const char* text) {
        return KvtSnapshot::fromJson(withKeys(text), kSnapshotUtc);
    };
    EXPECT_EQ(lenient(R"({"compassDeviation": 5})").session.compassDeviation, std::nullopt);
    EXPECT_TRUE(lenient(R"({"course": 7})").dualCourse.isEmpty());
    EXPECT_TRUE(lenient(R"({"cognitive": []})").cognitive.isEmpty());
    // Leniency depends on the key and the kind of mistake: gpsT0 ignores a number but refuses
    // unreadable text, while fieldStage ignores an unknown name but refuses a number. Check both
    // tables before changing a reader.
    EXPECT_EQ(lenient(R"({"gpsT0": 5})").session.gpsT0, std::nullopt);
    EXPECT_EQ(lenient(R"({"metricSeries": []})").session.metricSeries, std::nullopt);
    EXPECT_FALSE(lenient(R"({"gpsShow": "map"})").session.gpsShow.has_value());
    EXPECT_EQ(lenient(R"({"landmarkHuntOrder": "random"})").session.landmarkHuntOrder,
              std::nullopt);
    EXPECT_EQ(lenient(R"({"landmarkHuntOrder": 1})").session.landmarkHuntOrder, std::nullopt);
    EXPECT_EQ(lenient(R"({"landmarkHuntOrder": "any"})").session.landmarkHuntOrder,
              LandmarkHuntOrder::any);
    EXPECT_EQ(lenient(R"({"fieldStage": "stage"})").session.fieldStage, std::nullopt);
    EXPECT_EQ(lenient(R"({"assignment": "A1"})").session.assignment, std::nullopt);
    EXPECT_EQ(lenient(R"({"competition": "C1"})").session.competitionId, std::nullopt);
    EXPECT_EQ(lenient(R"({"georeference": ["S"]})").session.georeferenceActiveSet, std::nullopt);
    EXPECT_EQ(lenient(R"({"map": [640, 480]})").session.imageWidthPx, 0);
    EXPECT_TRUE(lenient(R"({"gpsFitOverlay": 5})").session.gpsFitOverlay.isIdentity());
    EXPECT_TRUE(lenient(R"({"modes": {"gpsFact": 5, "demo": []}})").modes.empty());
    // A bad pivot costs only the pivot; the angle beside it is kept.
    const KvtSnapshot rotation = lenient(R"({"mapRotation": {"deg": 2, "pivot": 5}})");
    EXPECT_EQ(rotation.session.mapRotationDeg, 2.0);
    EXPECT_EQ(rotation.session.mapRotationPivot, std::nullopt);
    EXPECT_EQ(lenient(R"({"mapRotation": 5})").session.mapRotationDeg, 0.0);
    EXPECT_EQ(lenient(R"({"sessionKind": "coach_task"})").session.sessionKind,
              SessionKind::coachTask);
    EXPECT_EQ(lenient(R"({"sessionKind": "party"})").session.sessionKind, std::nullopt);
    // 12.3456 s is 12345.6 ms, which is rounded to 12346 and not cut to 12345.
    EXPECT_EQ(lenient(R"({"playDurationSec": 12.3456})").session.playDuration, 12346ms);
}

// A key of the wrong type deep in a session is named by its whole path, so the one who made a
// package can find it; the path follows the steps the package scan names places with.
TEST(KvtSnapshotTest, AMistypedKeyIsNamedByItsPathInTheSession) {
    struct Case {
        const char* pointer;
        Json value;
        const char* message;
    };
    // Pointers and messages both count from zero but spell list steps differently:
    // /controls/1/gps/lon is reported as controls[1].gps.lon.
    const Case cases[] = {
        {"/start/gps/lat", "59.9", R"(Expected a number at "start.gps.lat")"},
        {"/controls/1/gps/lon", true, R"(Expected a number at "controls[1].gps.lon")"},
        {"/course/gps/controls/0/pixel/y", "y",
         R"(Expected a number at "course.gps.controls[0].pixel.y")"},
        {"/rawGpsPoints/1/accuracyM", Json::array(),
         R"(Expected a number at "rawGpsPoints[1].accuracyM")"},
        {"/controls/0/seq", 1.5, R"(Expected an integer in range at "controls[0].seq")"},
        {"/distanceKm", "4", R"(Expected a number at "distanceKm")"},
        {"/map/imageWidthPx", 1e20, R"(Expected an integer in range at "map.imageWidthPx")"},
        {"/gpsRecording", 1, R"(Expected a boolean at "gpsRecording")"},
        {"/finish/gps", 5, R"(Expected an object at "finish.gps")"},
    };
    const Json golden = Json::parse(readFileBytes(goldenPath()).value());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pointer);
        // A fresh copy for each case, so that one wrong value is the only damage and the reported
        // path cannot come from an earlier case.
        Json json = golden;
        json[Json::json_pointer(c.pointer)] = c.value;
        // Written out instead of EXPECT_THROW because the message is compared as well. ADD_FAILURE
        // does not end the test, so the remaining cases still run.
        try {
            KvtSnapshot::fromJson(json, kSnapshotUtc);
            ADD_FAILURE() << "read without an error";
        } catch (const TypeError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // A required key that is missing is named the same way.
    Json json = golden;
    json["start"]["gps"].erase("lon");
    try {
        KvtSnapshot::fromJson(json, kSnapshotUtc);
        ADD_FAILURE() << "read without an error";
    } catch (const TypeError& e) {
        EXPECT_EQ(std::string(e.what()), R"(Missing required key "start.gps.lon")");
    }
}

TEST(KvtSnapshotTest, NonFiniteNumbersAreRefusedNotWrittenAsNull) {
    KvtSnapshot s = bareSnapshot();
    s.session.distanceKm = std::numeric_limits<double>::quiet_NaN();
    try {
        (void)s.toJson();
        FAIL() << "a NaN distance was written";
    } catch (const JsonValueError& e) {
        // Asks only that the message mentions the key, so the writer stays free to word the rest.
        EXPECT_NE(std::string(e.what()).find("distanceKm"), std::string::npos) << e.what();
    }

    KvtSnapshot deep = fullKvtSnapshot();
    // Replaces the whole gpsFact entry. The infinity sits in a point of a track, which shows that
    // the check reaches nested lists and not just top-level numbers.
    deep.modes.set(
        WorkMode::gpsFact,
        KvtModeData{.track = {.points = {{1, std::numeric_limits<double>::infinity(), 0}}}});
    EXPECT_THROW((void)deep.toJson(), JsonValueError);

    KvtSnapshot rotation = bareSnapshot();
    // Comparisons with NaN are false, so a test for whether the map is turned could take NaN for
    // no turn and silently leave the key out. It has to be refused instead.
    rotation.session.mapRotationDeg = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW((void)rotation.toJson(), JsonValueError);
}

// Written a piece at a time without its long lists as JSON values, the text is the value's,
// indented or on one line, and a number JSON cannot hold in a long list is refused by name.
TEST(KvtSnapshotTest, TextWrittenAsItIsMadeIsTheTextOfItsJsonValue) {
    // The full snapshot covers the long lists and the bare one their absence. An indent of 2 must
    // match dumpJson, and -1 must match the one-line dump.
    for (const KvtSnapshot& s : {fullKvtSnapshot(), bareSnapshot()}) {
        EXPECT_EQ(s.jsonText(2), dumpJson(s.toJson()));
        EXPECT_EQ(s.jsonText(-1), dumpJsonLine(s.toJson()));
        std::string pieces;
        // Each piece is appended during the callback because a string_view does not own its text.
        // How the text is cut into pieces is left open; only their sum is compared.
        s.writeJson(2, [&pieces](std::string_view piece) { pieces += piece; });
        EXPECT_EQ(pieces, dumpJson(s.toJson()));
    }
    KvtSnapshot deep = fullKvtSnapshot();
    // The first point is finite and the second is not, so the expected index [1] shows that the
    // path names the offending point and not just the list.
    deep.modes.set(
        WorkMode::gpsFact,
        KvtModeData{
            .track = {.points = {{1, 2, 0}, {1, std::numeric_limits<double>::infinity(), 1}}}});
    try {
        (void)deep.jsonText(-1);
        FAIL() << "an infinite track point was written";
    } catch (const JsonValueError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "JSON cannot hold a non-finite number at modes.gpsFact.track.points[1].y");
    }
}

TEST(KvtSnapshotTest, GpsOnlyBagNeedsGpsWithoutMapOrPixel) {
    struct Case {
        LayerManifest layers;
        bool expected;
    };
    // Course metrics and cognitive data do not matter; gps must be there, and either map or pixel
    // alone rules the snapshot out. The layers are set directly on the snapshot here, not read
    // from JSON.
    const Case cases[] = {
        {{SnapLayer::gps}, true},
        {{SnapLayer::gps, SnapLayer::courseMetrics, SnapLayer::cognitive}, true},
        {{SnapLayer::gps, SnapLayer::map}, false},
        {{SnapLayer::gps, SnapLayer::pixel}, false},
        {{SnapLayer::courseMetrics}, false},
        {LayerManifest::allLayers(), false},
    };
    for (const auto& c : cases) {
        KvtSnapshot s = bareSnapshot();
        s.layers = c.layers;
        EXPECT_EQ(s.isGpsOnlyBag(), c.expected) << dumpJsonLine(c.layers.toJson());
    }
}

}  // namespace
}  // namespace korvalt
