/*
 * Pins how the records inside a session are read from JSON and written back: the course and its
 * marks, the timing and track of a mode, scenario progress, assignment provenance, cognitive
 * results and the session kind. A test typically reads a literal text, checks the fields, then
 * compares the written line character by character and reads a filled record back to an equal one.
 * Readers differ in strictness, so the same mistake may be refused in one record and read as
 * absent in another. The helpers at the top return fresh values, so the tests share no changing
 * state and can run in any order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/iso8601.h"
#include "core/kvt/kvt_assignment_provenance.h"
#include "core/kvt/kvt_cognitive_block.h"
#include "core/kvt/kvt_dual_course.h"
#include "core/kvt/kvt_mode_data.h"
#include "core/kvt/session_kind.h"
#include "core/models/kvt_scenario_block.h"

namespace korvalt {
namespace {

using namespace std::chrono_literals;

// The zone matters for a time text that names no offset of its own; the texts given to recordsAt
// end in Z and would read the same in another zone.
const FixedOffsetZone kRecordsUtc{0s};

Instant recordsAt(const char* text) {
    return parseIsoInstant(text, kRecordsUtc);
}

// Comparing the line rather than the JSON value also pins the order of the keys and the form of
// numbers, such as 7.0 for a whole double.
std::string line(const Json& json) {
    return dumpJsonLine(json);
}

// With no pixel, this mark can only land on the GPS side of a course built from the flat form.
KvtEntity startWithoutPixel() {
    return {.gps = {60.1, 30.2}, .gpsFixedFromGpsMode = true};
}

// The GPS mode flag is left at its default. Reading works a missing flag out from the position, so
// the round trip of a full course holds only if the flag comes back as it was.
KvtEntity finishWithPixel() {
    return {.gps = {60.3, 30.4}, .pixel = Pixel{300, 400}};
}

// The second control has a default position and no number, so finding it on the GPS side shows
// that controls are carried there without a real position.
std::vector<KvtControl> twoControls() {
    return {{.seq = 1, .gps = {60.2, 30.3}, .pixel = Pixel{100, 200}, .kpNumber = 31},
            {.seq = 2, .gps = {}, .pixel = Pixel{150, 250}}};
}

// The factory takes the controls, then the finish, then the start. Finish and start accept the
// same kinds of argument, so swapping them would still compile, and the two different marks here
// are what would show it.
TEST(KvtCourseTest, FlatCourseGivesGpsSideWithAllMarksAndPixelSideWithPixelMarks) {
    const auto course =
        KvtDualCourse::fromFlatV1(twoControls(), finishWithPixel(), startWithoutPixel());
    EXPECT_EQ(course.gps.start, startWithoutPixel());
    EXPECT_EQ(course.gps.finish, finishWithPixel());
    EXPECT_EQ(course.gps.controls, twoControls());
    // The start is the one mark without a pixel, so it is dropped from this side while the finish
    // and both controls stay.
    EXPECT_EQ(course.pixel.start, std::nullopt);
    EXPECT_EQ(course.pixel.finish, finishWithPixel());
    EXPECT_EQ(course.pixel.controls, twoControls());

    EXPECT_TRUE(KvtDualCourse::fromFlatV1({}, std::nullopt, std::nullopt).isEmpty());
    // A start without a pixel alone leaves the pixel side empty.
    const auto gpsOnly = KvtDualCourse::fromFlatV1({}, std::nullopt, startWithoutPixel());
    EXPECT_TRUE(gpsOnly.pixel.isEmpty());
    EXPECT_FALSE(gpsOnly.isEmpty());
    // So does a control on no map: it is on the GPS side only.
    std::vector<KvtControl> offTheMap = twoControls();
    offTheMap[0].pixel.reset();
    const auto partly = KvtDualCourse::fromFlatV1(offTheMap, std::nullopt, std::nullopt);
    EXPECT_EQ(partly.gps.controls, offTheMap);
    // The remaining control keeps its seq of 2: the pixel side is not renumbered when a control
    // before it is left out.
    EXPECT_EQ(partly.pixel.controls, std::vector<KvtControl>{offTheMap[1]});
}

TEST(KvtCourseTest, EmptySidesAndEmptyListsAreLeftOut) {
    EXPECT_EQ(line(KvtDualCourse{}.toJson()), "{}");

    // Only one mark is set, so the expected text has no "pixel" side and no "finish" or "controls"
    // key inside the GPS side.
    const KvtDualCourse gpsOnly{.gps = {.start = startWithoutPixel()}};
    EXPECT_EQ(line(gpsOnly.toJson()),
              R"({"gps":{"start":{"gps":{"lat":60.1,"lon":30.2},"gpsFixedFromGpsMode":true}}})");

    const KvtCourseSide side =
        KvtCourseSide::fromJson(parseJson(R"({"finish":{"gps":{"lat":1,"lon":2}}})"));
    EXPECT_TRUE(side.controls.empty());
    EXPECT_FALSE(side.start);
    // A default-constructed Json is null, so a null side reads as an empty one instead of
    // throwing.
    EXPECT_TRUE(KvtCourseSide::fromJson(Json()).isEmpty());

    const KvtDualCourse full =
        KvtDualCourse::fromFlatV1(twoControls(), finishWithPixel(), startWithoutPixel());
    EXPECT_EQ(KvtDualCourse::fromJson(full.toJson()), full);
}

TEST(KvtCourseTest, DualCourseReadsAnythingButAnObjectAsEmpty) {
    // The last text is an object whose two sides are of the wrong type: leniency covers each side
    // as a whole as well as the course itself.
    for (const char* text : {"7", "null", "[]", "\"course\"", R"({"gps": 5, "pixel": []})"}) {
        EXPECT_TRUE(KvtDualCourse::fromJson(parseJson(text)).isEmpty()) << text;
    }
    // Inside a side that is an object, the keys are read strictly.
    EXPECT_THROW(KvtDualCourse::fromJson(parseJson(R"({"gps": {"controls": [1]}})")), TypeError);
}

TEST(KvtCourseTest, EntityAndControlKeepEveryFieldThroughJson) {
    // The flag is false although the position is plausible. It has to be written out, because a
    // reader that finds no flag here would take it as true and the round trip would fail.
    const KvtEntity entity{.gps = {59.9, 30.3},
                           .pixel = Pixel{12.5, 7},
                           .gpsFixedFromGpsMode = false,
                           .gpsTrustLevel = GpsTrustLevel::weak,
                           .accuracyM = 4.0};
    EXPECT_EQ(
        line(entity.toJson()),
        R"({"gps":{"lat":59.9,"lon":30.3},"pixel":{"x":12.5,"y":7.0},"gpsFixedFromGpsMode":false,"gpsTrustLevel":"weak","accuracyM":4.0})");
    EXPECT_EQ(KvtEntity::fromJson(entity.toJson()), entity);

    // The punch time has 250 microseconds, so it is written with six decimals; a time on a whole
    // millisecond is written with three, as in the provenance and cognitive tests.
    const KvtControl control{.seq = 3,
                             .gps = {59.9, 30.3},
                             .pixel = Pixel{1, 2},
                             .kpNumber = 45,
                             .labelAngleRad = 1.25,
                             .punchAt = recordsAt("2024-05-01T10:00:01.000250Z")};
    EXPECT_EQ(
        line(control.toJson()),
        R"({"seq":3,"gps":{"lat":59.9,"lon":30.3},"pixel":{"x":1.0,"y":2.0},"kpNumber":45,"labelAngleRad":1.25,"punchAt":"2024-05-01T10:00:01.000250Z"})");
    EXPECT_EQ(KvtControl::fromJson(control.toJson(), kRecordsUtc), control);

    // A control on no map (brought without the map it was placed on) is written and read
    // without a pixel, null read as none.
    KvtControl offTheMap = control;
    offTheMap.pixel.reset();
    EXPECT_EQ(line(offTheMap.toJson()).find("pixel"), std::string::npos);
    EXPECT_EQ(KvtControl::fromJson(offTheMap.toJson(), kRecordsUtc), offTheMap);
    EXPECT_EQ(KvtControl::fromJson(
                  parseJson(R"({"seq":3,"gps":{"lat":59.9,"lon":30.3},"pixel":null})"), kRecordsUtc)
                  .pixel,
              std::nullopt);
}

TEST(KvtCourseTest, MissingGpsModeFlagFollowsWhetherThePositionIsPlausible) {
    // Latitude 0 with longitude 0 counts as no real position, so the flag becomes false.
    EXPECT_FALSE(
        KvtEntity::fromJson(parseJson(R"({"gps":{"lat":0,"lon":0}})")).gpsFixedFromGpsMode);
    // One zero coordinate is not enough to make a position implausible: 0 and 0.5 give true.
    EXPECT_TRUE(
        KvtEntity::fromJson(parseJson(R"({"gps":{"lat":0,"lon":0.5}})")).gpsFixedFromGpsMode);
    // A stored flag wins over the derived one: 5 and 5 alone would give true.
    EXPECT_FALSE(
        KvtEntity::fromJson(parseJson(R"({"gps":{"lat":5,"lon":5},"gpsFixedFromGpsMode":false})"))
            .gpsFixedFromGpsMode);
    // An unknown or mistyped trust level is simply absent.
    EXPECT_EQ(KvtEntity::fromJson(parseJson(R"({"gps":{"lat":1,"lon":1},"gpsTrustLevel":"great"})"))
                  .gpsTrustLevel,
              std::nullopt);
    EXPECT_EQ(KvtEntity::fromJson(parseJson(R"({"gps":{"lat":1,"lon":1},"gpsTrustLevel":3})"))
                  .gpsTrustLevel,
              std::nullopt);
}

// Each row is a text that is valid JSON but breaks one rule of its reader. Besides wrong types and
// missing keys, TypeError also covers numbers that do not fit their field, such as a fraction in a
// whole number or a value out of range.
TEST(KvtRecordsTest, StrictKeysRefuseWrongTypes) {
    struct Case {
        const char* name;
        std::function<void()> read;
        // True where the value is text as it should be but cannot be read as a time, which gives
        // FormatError; false where TypeError is expected.
        bool formatError;
    };
    // Reading is put off until the closure runs inside EXPECT_THROW; done here, the exception
    // would escape while the table is being built. The closure copies the pointer alone, so the
    // text must outlive it, as a string literal does.
    const auto entity = [](const char* text) {
        return [=] { KvtEntity::fromJson(parseJson(text)); };
    };
    const auto control = [](const char* text) {
        return [=] { KvtControl::fromJson(parseJson(text), kRecordsUtc); };
    };
    const auto params = [](const char* text) {
        return [=] { KvtParams::fromJson(parseJson(text)); };
    };
    // The seq 4294967296 is 2 to the power of 32, which cut down to 32 bits would turn into 0; it
    // has to be refused, not wrapped. Likewise 1e300 is a proper number, but that many seconds do
    // not fit a Duration.
    const Case cases[] = {
        {"entity without gps", entity(R"({"pixel":{"x":1,"y":1}})"), false},
        {"entity gps not an object", entity(R"({"gps":[1,2]})"), false},
        {"entity pixel not an object", entity(R"({"gps":{"lat":1,"lon":1},"pixel":5})"), false},
        {"entity flag as text", entity(R"({"gps":{"lat":1,"lon":1},"gpsFixedFromGpsMode":"true"})"),
         false},
        {"entity accuracy as text", entity(R"({"gps":{"lat":1,"lon":1},"accuracyM":"4"})"), false},
        {"control without seq", control(R"({"gps":{"lat":1,"lon":1},"pixel":{"x":1,"y":1}})"),
         false},
        {"control seq with a fraction",
         control(R"({"seq":1.5,"gps":{"lat":1,"lon":1},"pixel":{"x":1,"y":1}})"), false},
        {"control seq beyond int",
         control(R"({"seq":4294967296,"gps":{"lat":1,"lon":1},"pixel":{"x":1,"y":1}})"), false},
        {"control pixel not an object",
         control(R"({"seq":1,"gps":{"lat":1,"lon":1},"pixel":[1,1]})"), false},
        {"control number as text",
         control(R"({"seq":1,"gps":{"lat":1,"lon":1},"pixel":{"x":1,"y":1},"kpNumber":"31"})"),
         false},
        {"control punch time not text",
         control(R"({"seq":1,"gps":{"lat":1,"lon":1},"pixel":{"x":1,"y":1},"punchAt":5})"), false},
        {"control punch time unreadable",
         control(R"({"seq":1,"gps":{"lat":1,"lon":1},"pixel":{"x":1,"y":1},"punchAt":"x"})"), true},
        {"params distance as text", params(R"({"distanceKm":"5"})"), false},
        {"params control not an object", params(R"({"controls":[1]})"), false},
        {"params start clock out of range", params(R"({"startClockSec":1e300})"), false},
        {"kp number with a fraction", params(R"({"controls":[{"number":2.5}]})"), false},
        {"mode data params not an object",
         [] { KvtModeData::fromJson(parseJson(R"({"params":[]})")); }, false},
        {"scenario block without id",
         [] { KvtScenarioBlock::fromJson(parseJson(R"({"progress":{"scenarioId":"S"}})")); },
         false},
        {"scenario block progress not an object",
         [] { KvtScenarioBlock::fromJson(parseJson(R"({"id":"S","progress":"p"})")); }, false},
        {"progress without scenario id",
         [] { KvtScenarioProgress::fromPackageJson(parseJson(R"({})")); }, false},
        {"progress cube not text",
         [] {
             KvtScenarioProgress::fromPackageJson(
                 parseJson(R"({"scenarioId":"S","completedCubes":[1]})"));
         },
         false},
        {"progress pick not text",
         [] {
             KvtScenarioProgress::fromPackageJson(
                 parseJson(R"({"scenarioId":"S","parallelPicks":{"a":1}})"));
         },
         false},
        {"provenance copy time not text",
         [] { KvtAssignmentProvenance::fromJson(parseJson(R"({"copiedAt":5})")); }, false},
        {"provenance group not text",
         [] { KvtAssignmentProvenance::fromJson(parseJson(R"({"groupId":5})")); }, false},
        {"test result cube id not text",
         [] { CognitiveTestResult::fromJson(parseJson(R"({"cubeId":5})")); }, false},
        {"test result completion unreadable",
         [] { CognitiveTestResult::fromJson(parseJson(R"({"completedAt":"later"})")); }, true},
    };
    for (const auto& c : cases) {
        // Names the row in a failure, since the assertions below are the same lines for the whole
        // table.
        SCOPED_TRACE(c.name);
        if (c.formatError) {
            EXPECT_THROW(c.read(), FormatError);
        } else {
            EXPECT_THROW(c.read(), TypeError);
        }
    }
}

TEST(KvtModeDataTest, TrackSourceAndPointsReadWithDefaults) {
    struct Case {
        const char* json;
        PixelTrackSource source;
        std::size_t points;
    };
    // A missing, null or unknown source falls back to manualB, and missing or null points give an
    // empty track.
    const Case cases[] = {
        {R"({})", PixelTrackSource::manualB, 0},
        {R"({"source":"x"})", PixelTrackSource::manualB, 0},
        {R"({"source":"gps"})", PixelTrackSource::gps, 0},
        {R"({"source":null,"points":null})", PixelTrackSource::manualB, 0},
        {R"({"source":"brownianA","points":[{"x":1,"y":2,"tSec":0},{"x":3,"y":4,"tSec":1.5}]})",
         PixelTrackSource::brownianA, 2},
    };
    for (const auto& c : cases) {
        const KvtTrack track = KvtTrack::fromJson(parseJson(c.json));
        EXPECT_EQ(track.source, c.source) << c.json;
        EXPECT_EQ(track.points.size(), c.points) << c.json;
    }
    EXPECT_EQ(KvtTrack::fromJson(parseJson("{}")), KvtTrack::empty());
    // The fallbacks end at wrong types: a source that is a number and points that are an object
    // are refused. A point must have all its numbers, so one without tSec fails the whole track.
    for (const char* bad :
         {R"({"points":[{"x":1,"y":2}]})", R"({"points":[{"x":1,"y":"2","tSec":0}]})",
          R"({"points":[5]})", R"({"points":{}})", R"({"source":5})"}) {
        EXPECT_THROW(KvtTrack::fromJson(parseJson(bad)), TypeError) << bad;
    }
    EXPECT_EQ(line(KvtTrack::empty().toJson()), R"({"source":"manualB","points":[]})");
}

TEST(KvtModeDataTest, SecondsAreKeptToTheMillisecond) {
    // Reading rounds to the nearest millisecond: 12.3456 s becomes 12.346 s, held as 12,346,000
    // microseconds, where cutting off would give 12.345.
    const KvtKpParam param = KvtKpParam::fromJson(parseJson(R"({"atSec": 12.3456})"));
    EXPECT_EQ(param.at, Duration{12'346'000});
    EXPECT_EQ(param.lpPercent, 20.0);
    EXPECT_EQ(param.number, std::nullopt);
    EXPECT_EQ(line(param.toJson()), R"({"atSec":12.346,"lpPercent":20.0})");

    const KvtParams defaults = KvtParams::fromJson(parseJson("{}"));
    EXPECT_EQ(defaults, KvtParams{});
    // The unset start clock and finish time are left out, but an empty "controls" list is written,
    // unlike in a course side, which omits it.
    EXPECT_EQ(line(defaults.toJson()), R"({"distanceKm":5.0,"finishLp":20.0,"controls":[]})");

    // The finish time is one microsecond short of an hour, so rounding on writing would show as
    // 3600.0 instead of 3599.999. The start clock, ten hours and one millisecond, gives 36000.001,
    // and the empty second control shows which of its fields is written even when nothing is set.
    const KvtModeData data{
        .params = {.distanceKm = 7.5,
                   .startClock = Duration{std::chrono::hours(10) + std::chrono::milliseconds(1)},
                   .finishAt = Duration{3'599'999'999},
                   .finishLp = 12.0,
                   .controls = {{.number = 31, .at = 90s, .lpPercent = 15.0}, {}}},
        .track = {.source = PixelTrackSource::gps, .points = {{1, 2, 0}, {3, 4, 1}}}};
    // Durations are truncated to whole milliseconds on writing.
    EXPECT_EQ(
        line(data.params.toJson()),
        R"({"distanceKm":7.5,"startClockSec":36000.001,"finishAtSec":3599.999,"finishLp":12.0,"controls":[{"number":31,"atSec":90.0,"lpPercent":15.0},{"lpPercent":20.0}]})");
    // The round trip is not exact here: the last 999 microseconds are lost on writing, so the
    // expected record holds 3,599,999,000.
    KvtModeData expected = data;
    expected.params.finishAt = Duration{3'599'999'000};
    EXPECT_EQ(KvtModeData::fromJson(data.toJson()), expected);
    EXPECT_EQ(KvtModeData::fromJson(parseJson("{}")), (KvtModeData{{}, KvtTrack::empty()}));
}

// "reviewDone" fills in only those of the two flags that the text lacks; a flag that is present,
// even as false, keeps its own value.
TEST(KvtScenarioBlockTest, ReviewDoneStandsInForShowAndPlay) {
    const auto read = [](const char* text) {
        return KvtScenarioProgress::fromPackageJson(parseJson(text));
    };
    const auto both = read(R"({"scenarioId":"S01","reviewDone":true})");
    EXPECT_TRUE(both.showUsed);
    EXPECT_TRUE(both.playUsed);
    const auto showKept = read(R"({"scenarioId":"S01","reviewDone":true,"showUsed":false})");
    EXPECT_FALSE(showKept.showUsed);
    EXPECT_TRUE(showKept.playUsed);
    const auto none = read(R"({"scenarioId":"S01"})");
    EXPECT_FALSE(none.showUsed || none.playUsed || none.completed || none.huntSearchFinished);
    // Empty "completedCubes" and "skippedOptional" are written as empty lists, while the picks,
    // the deferred, postponed and reopened cubes and the selected cube are left out when there are
    // none.
    EXPECT_EQ(
        line(none.toPackageJson()),
        R"({"scenarioId":"S01","completedCubes":[],"skippedOptional":[],"huntSearchFinished":false,"showUsed":false,"playUsed":false,"completed":false})");
    // "reviewDone" is never written back.
    EXPECT_EQ(line(both.toPackageJson()).find("reviewDone"), std::string::npos);
}

TEST(KvtScenarioBlockTest, BlockKeepsSetOrderAndEveryFieldThroughJson) {
    KvtScenarioProgress progress;
    progress.scenarioId = "S02";
    // CP03 stands before CP01 on purpose, as "2/1" does before "0" in the picks below: a container
    // that sorted its entries would change the expected text.
    progress.completedCubes = {"CP03", "CP01"};
    progress.skippedOptional = {"CQ02"};
    progress.parallelPicks.set("2/1", "CF01");
    progress.parallelPicks.set("0", "CP02");
    progress.deferredCubes = {"CE01"};
    progress.postponedCubes = {"CE02", "CE01"};
    progress.huntSearchFinished = true;
    progress.showUsed = true;
    progress.selectedCubeId = "CF01";
    progress.reopenedCubes = {"CP03"};
    const KvtScenarioBlock block{"S02", progress};
    const std::string text = line(block.toJson());
    EXPECT_EQ(
        text,
        R"({"id":"S02","progress":{"scenarioId":"S02","completedCubes":["CP03","CP01"],"skippedOptional":["CQ02"],"parallelPicks":{"2/1":"CF01","0":"CP02"},"deferredCubes":["CE01"],"postponedCubes":["CE02","CE01"],"huntSearchFinished":true,"showUsed":true,"playUsed":false,"selectedCubeId":"CF01","completed":false,"reopenedCubes":["CP03"]}})");
    EXPECT_EQ(KvtScenarioBlock::fromJson(parseJson(text)), block);
    // Repeated cube ids collapse into the set.
    EXPECT_EQ(KvtScenarioProgress::fromPackageJson(
                  parseJson(R"({"scenarioId":"S","completedCubes":["A","B","A"]})"))
                  .completedCubes.items(),
              (std::vector<std::string>{"A", "B"}));
}

TEST(KvtProvenanceTest, ServerFormsAreReadLeniently) {
    // An unreadable time reads as absent here, while a time that is no text at all is refused with
    // TypeError, as the table of strict keys shows. A number among the task ids is turned into
    // text, so 1 becomes "1".
    const auto p = KvtAssignmentProvenance::fromJson(
        parseJson(R"({"copiedAt":"x","taskIds":[1,"a"]})"), kRecordsUtc);
    EXPECT_EQ(p.copiedAt, std::nullopt);
    EXPECT_EQ(p.taskIds, (std::vector<std::string>{"1", "a"}));
    EXPECT_EQ(p.assignmentId, "");
    EXPECT_TRUE(
        KvtAssignmentProvenance::fromJson(parseJson(R"({"taskIds":"t1"})")).taskIds.empty());

    // The copy time has no offset, so the zone passed in decides: 12:00 at three hours ahead of
    // UTC is 09:00 UTC.
    const FixedOffsetZone plusThree{3h};
    EXPECT_EQ(KvtAssignmentProvenance::fromJson(parseJson(R"({"copiedAt":"2024-05-01T12:00:00"})"),
                                                plusThree)
                  .copiedAt,
              recordsAt("2024-05-01T09:00:00Z"));

    const KvtAssignmentProvenance full{.assignmentId = "A1",
                                       .taskIds = {"T1", "T2"},
                                       .groupId = "G7",
                                       .role = "student_work",
                                       .sourcePackageId = "P9",
                                       .copiedAt = recordsAt("2024-05-01T10:00:00.5Z")};
    EXPECT_EQ(
        line(full.toJson()),
        R"({"assignmentId":"A1","taskIds":["T1","T2"],"groupId":"G7","role":"student_work","sourcePackageId":"P9","copiedAt":"2024-05-01T10:00:00.500Z"})");
    EXPECT_EQ(KvtAssignmentProvenance::fromJson(full.toJson()), full);
    EXPECT_EQ(line(KvtAssignmentProvenance{.assignmentId = "A1"}.toJson()),
              R"({"assignmentId":"A1"})");
}

TEST(KvtCognitiveTest, BlockSkipsNonObjectsAndLeavesOutEmptyMaps) {
    // The 5 is skipped without an error and the result beside it is kept, so one bad element does
    // not cost the whole block.
    const auto block = KvtCognitiveBlock::fromJson(parseJson(R"({"tests":[{"cubeId":"CQ01"},5]})"));
    ASSERT_EQ(block.tests.size(), 1U);
    EXPECT_EQ(block.tests[0].cubeId, "CQ01");
    EXPECT_TRUE(block.tests[0].payload.empty());
    EXPECT_EQ(block.tests[0].score, std::nullopt);
    for (const char* text : {"[]", "null", R"({"tests":{}})", R"({"tests":null})"}) {
        EXPECT_TRUE(KvtCognitiveBlock::fromJson(parseJson(text)).isEmpty()) << text;
    }

    // An empty score is written like a missing one, so after a round trip it comes back as no
    // score.
    const CognitiveTestResult emptyScore{.cubeId = "CQ02", .score = Json::object()};
    EXPECT_EQ(line(emptyScore.toJson()), R"({"cubeId":"CQ02"})");

    // The completion time is lenient the other way round from the provenance copy time: the number
    // 17 reads as absent, while text that is no time throws FormatError. The cube id may be
    // missing, giving an empty one, but must not be of another type.
    const auto lenient =
        CognitiveTestResult::fromJson(parseJson(R"({"score":[1],"payload":"p","completedAt":17})"));
    EXPECT_EQ(lenient.cubeId, "");
    EXPECT_EQ(lenient.score, std::nullopt);
    EXPECT_TRUE(lenient.payload.empty());
    EXPECT_EQ(lenient.completedAt, std::nullopt);

    // Score and payload are held as JSON and written back as they stand, so their inner keys need
    // no reader of their own here.
    const CognitiveTestResult full{.cubeId = "CQ05",
                                   .completedAt = recordsAt("2024-05-01T10:00:00Z"),
                                   .score = parseJson(R"({"correct":7,"total":10})"),
                                   .payload = parseJson(R"({"answers":[1,2],"mode":"timed"})")};
    const KvtCognitiveBlock fullBlock{{full}};
    EXPECT_EQ(
        line(fullBlock.toJson()),
        R"({"tests":[{"cubeId":"CQ05","completedAt":"2024-05-01T10:00:00.000Z","score":{"correct":7,"total":10},"payload":{"answers":[1,2],"mode":"timed"}}]})");
    EXPECT_EQ(KvtCognitiveBlock::fromJson(fullBlock.toJson()), fullBlock);
}

TEST(SessionKindTest, ParsesStoredAndOwnNames) {
    struct Case {
        std::optional<std::string_view> text;
        std::optional<SessionKind> expected;
    };
    // The coach task is known both by its stored name and by the name of its enumerator. Matching
    // is case-sensitive, so "Solo" is unknown, and unknown, empty and absent names alike give no
    // kind rather than an error.
    const Case cases[] = {
        {"coach_task", SessionKind::coachTask},
        {"coachTask", SessionKind::coachTask},
        {"training_review", SessionKind::trainingReview},
        {"solo", SessionKind::solo},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
        {"Solo", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SessionKindX::tryParse(c.text), c.expected) << c.text.value_or("<none>");
    }
    // The printable form joins the type and the enumerator name, while the stored form is the
    // snake_case one; only the latter belongs in a file.
    EXPECT_EQ(enumPrintable(SessionKind::coachTask), "SessionKind.coachTask");
    EXPECT_EQ(enumStoredName(SessionKind::raceReview), "race_review");
}

}  // namespace
}  // namespace korvalt
