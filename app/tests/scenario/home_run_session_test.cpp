/*
 * Simulates a runner who crosses the map at a steady pace while the map is shown, hidden or peeked
 * at, and records which targets are reached and how each leg was spent. Each step first brings the
 * runner from the last known moment to the clock's present, looking for targets within the given
 * radius, and then applies its command. A hit shows the map, which stops the runner until it is
 * hidden again. The tests drive this with a FakeClock, so times and positions are exact: advance
 * the clock first, then call the session.
 */
#include "app/scenario/home_run_session.h"

#include <gtest/gtest.h>

#include <functional>
#include <numbers>

namespace korvalt {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

AnalysisControl control(double x, double y, std::optional<int> label = std::nullopt,
                        bool isFinish = false) {
    AnalysisControl c;
    c.pixel = {x, y};
    c.label = label;
    c.isFinish = isFinish;
    return c;
}

// Returns the keys in the order the object iterates them, so comparing the result also pins the
// order of the written payload.
std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) {
        keys.push_back(item.key());
    }
    return keys;
}

// Ticks every 100 ms for `total`.
void runFor(FakeClock& clock, HomeRunSession& session, Duration total, double radius = 0.0) {
    // The clock moves before each tick, so 2 s make 20 ticks and the last one lands exactly on the
    // total. Hits are dropped here; after one the runner stands, and the remaining ticks add
    // standing time only.
    for (Duration t{0}; t < total; t += milliseconds(100)) {
        clock.advance(milliseconds(100));
        session.tick(radius);
    }
}

// 10 px per second, one metre per pixel.
constexpr HomeRunDerived kTenPxPerSec{1.0, 30.0, 0.1};

TEST(HomeRunTest, ScalesComeFromTheCourseLengthTheDistanceAndThePace) {
    AnalysisCourse course;
    course.start = Pixel{0, 0};
    course.controls = {control(600, 0), control(600, 400, std::nullopt, true)};
    EXPECT_DOUBLE_EQ(homeRunCourseLengthPx(course), 1000.0);
    // 2000 m over 1000 px is 2 m per pixel. 5 min per km is 0.3 s per metre, so 0.6 s per pixel,
    // and a view radius of 30 m is 15 px.
    const HomeRunDerived derived = deriveHomeRun(1000.0, 2.0, 5.0, 30.0);
    EXPECT_DOUBLE_EQ(derived.klMPerPx, 2.0);
    EXPECT_DOUBLE_EQ(derived.vpSecPerPx, 0.6);
    EXPECT_DOUBLE_EQ(derived.rpPx, 15.0);
    // A course of no length counts as 1 pixel.
    EXPECT_DOUBLE_EQ(deriveHomeRun(0.0, 2.0, 5.0, 30.0).klMPerPx, 2000.0);
    AnalysisCourse single;
    single.start = Pixel{3, 3};
    EXPECT_EQ(homeRunCourseLengthPx(single), 0.0);
}

// 60 s at 0.6 s per pixel is 100 px, whether it is covered by one tick of a minute or by 600 ticks
// of 100 ms. The target is 1000 px away, so no hit can cut the run short.
TEST(HomeRunTest, TheRunnerPositionDependsOnTimeNotOnHowOftenItIsTicked) {
    const HomeRunDerived derived = deriveHomeRun(1000.0, 2.0, 5.0, 30.0);
    const std::vector<HomeRunTarget> ordered{{"control", {1000, 0}, 1, std::nullopt, "control:1"}};
    for (int ticks : {1, 600}) {
        FakeClock clock;
        // The speed comes from the derived scales, not from the last three numbers: other tests
        // pass 1, 1, 1 with kTenPxPerSec and still run 10 px per second.
        HomeRunSession session(clock, derived, {}, ordered, {0, 0}, 2.0, 5.0, 30.0);
        // Before any steering the runner faces the first ordered target, as a vector of length 1.
        ASSERT_EQ(session.direction(), (Pixel{1, 0}));
        session.hideMap(0.0);
        EXPECT_TRUE(session.moving());
        const Duration step = Duration(seconds(60)) / ticks;
        for (int i = 0; i < ticks; ++i) {
            clock.advance(step);
            EXPECT_FALSE(session.tick(10.0).has_value());
        }
        EXPECT_NEAR(session.position().x, 100.0, 1e-9) << ticks;
        EXPECT_NEAR(session.position().y, 0.0, 1e-9) << ticks;
        EXPECT_NEAR(session.stages()[0].actualPx, 100.0, 1e-9) << ticks;
    }
}

TEST(HomeRunTest, TheRunnerStandsWhileTheMapIsShownOrThePaceGivesNoSpeed) {
    const std::vector<HomeRunTarget> ordered{{"control", {1000, 0}, 1, std::nullopt, "control:1"}};
    FakeClock clock;
    HomeRunSession shown(clock, kTenPxPerSec, {}, ordered, {0, 0}, 1, 1, 1);
    // Steering is accepted while the map is shown: the vector is scaled to length 1, but the
    // runner does not move.
    shown.setDirection({0, 5}, 0.0);
    runFor(clock, shown, seconds(5));
    EXPECT_EQ(shown.position(), (Pixel{0, 0}));
    EXPECT_FALSE(shown.moving());
    EXPECT_EQ(shown.direction(), (Pixel{0, 1}));

    // A pace of 0 makes 0 s per pixel, whose inverse has no finite value. The speed is then
    // reported as 0 and the runner stands even with the map hidden.
    HomeRunSession stalled(clock, deriveHomeRun(1000.0, 2.0, 0.0, 30.0), {}, ordered, {0, 0}, 2, 0,
                           30);
    EXPECT_EQ(stalled.pxPerSec(), 0.0);
    stalled.hideMap(0.0);
    runFor(clock, stalled, seconds(5));
    EXPECT_EQ(stalled.position(), (Pixel{0, 0}));

    // A vector too short to have a direction keeps the old one.
    HomeRunSession steer(clock, kTenPxPerSec, {}, ordered, {0, 0}, 1, 1, 1);
    steer.setDirection({1e-10, 0}, 0.0);
    EXPECT_EQ(steer.direction(), (Pixel{1, 0}));
    steer.setDirection({0, -3}, 0.0);
    EXPECT_EQ(steer.direction(), (Pixel{0, -1}));
    EXPECT_FALSE(steer.moving());  // map shown
    steer.hideMap(0.0);
    runFor(clock, steer, seconds(2));
    // 2 s at 10 px per second along (0, -1).
    EXPECT_NEAR(steer.position().y, -20.0, 1e-9);
    steer.togglePeekRun(0.0);
    EXPECT_TRUE(steer.moving());
    steer.showMap(0.0);
    steer.togglePeekRun(0.0);  // not offered with the map shown: nothing starts the runner
    EXPECT_EQ(steer.mapMode(), HomeRunMapMode::show);
    EXPECT_FALSE(steer.moving());
    runFor(clock, steer, seconds(1));
    // Still -20: the second with the map shown added no distance.
    EXPECT_NEAR(steer.position().y, -20.0, 1e-9);

    // A course with only a finish has no first direction.
    HomeRunSession finishOnly(clock, kTenPxPerSec, {},
                              {{"finish", {50, 0}, std::nullopt, std::nullopt, "finish"}}, {0, 0},
                              1, 1, 1);
    // The finish is not used as a first heading, so the runner has no direction until one is set,
    // and hiding the map cannot start it.
    EXPECT_FALSE(finishOnly.direction().has_value());
    finishOnly.hideMap(0.0);
    EXPECT_FALSE(finishOnly.moving());
    // Without a direction the fog falls back to a heading of minus a quarter turn, which is the
    // vector (0, -1).
    EXPECT_DOUBLE_EQ(finishOnly.fogHeadingRad(), -std::numbers::pi / 2);
}

TEST(HomeRunTest, PeekRunShowsTheMapTwoSecondsAndHidesItFive) {
    FakeClock clock;
    // The target is a million pixels away, so no hit can switch the map mode during the test.
    HomeRunSession session(clock, kTenPxPerSec, {},
                           {{"control", {1e6, 0}, 1, std::nullopt, "control:1"}}, {0, 0}, 1, 1, 1);
    session.hideMap(0.0);
    EXPECT_TRUE(session.fogVisible());
    session.togglePeekRun(0.0);
    ASSERT_EQ(session.mapMode(), HomeRunMapMode::peekRun);
    std::string phases;  // one letter per 100 ms: v visible, h hidden
    for (int i = 0; i < 100; ++i) {
        clock.advance(milliseconds(100));
        session.tick(0.0);
        phases += session.peekVisible() ? 'v' : 'h';
        EXPECT_EQ(session.fogVisible(), !session.peekVisible());
    }
    // A phase ends on the tick that reaches its limit. The tick at 2.0 s already counts as hidden,
    // which leaves 19 visible ticks from 0.1 to 1.9 s. Hidden then runs from 2.0 to 6.9 s, visible
    // from 7.0 to 8.9 s, and the last 11 ticks fall in the next hidden phase: 100 in all.
    const std::string expected =
        std::string(19, 'v') + std::string(50, 'h') + std::string(20, 'v') + std::string(11, 'h');
    EXPECT_EQ(phases, expected);
    EXPECT_NEAR(session.position().x, 100.0, 1e-9);  // it ran all the time

    // Moves to 10.1 s, inside a hidden phase, so that the reset by the next toggle can be seen.
    clock.advance(milliseconds(100));
    session.tick(0.0);
    ASSERT_FALSE(session.peekVisible());
    session.togglePeekRun(0.0);  // back to hide
    EXPECT_TRUE(session.peekVisible());
    EXPECT_EQ(session.mapMode(), HomeRunMapMode::hide);
    // The cycle starts anew here: it is visible through 1.9 s and hidden at 2.0 s. Had it gone on
    // from where it was left, it would still be in the hidden phase.
    session.togglePeekRun(0.0);  // and to peek: a visible phase first
    runFor(clock, session, milliseconds(1900));
    EXPECT_TRUE(session.peekVisible());
    runFor(clock, session, milliseconds(100));
    EXPECT_FALSE(session.peekVisible());
}

TEST(HomeRunTest, ALandmarkMidLegAddsAClosedStageAndTheLegRunsOnToItsControl) {
    FakeClock clock;
    const std::vector<HomeRunTarget> landmarks{{"landmark", {50, 0}, 1, 7, "landmark:7"}};
    const std::vector<HomeRunTarget> ordered{
        {"control", {100, 0}, 1, std::nullopt, "control:1"},
        {"finish", {100, 100}, std::nullopt, std::nullopt, "finish"}};
    HomeRunSession session(clock, kTenPxPerSec, landmarks, ordered, {0, 0}, 1, 1, 1);
    session.hideMap(0.0);
    std::optional<HomeRunTarget> hit;
    // The limit of 100 ticks, 10 s, ends the loop if no hit comes; the assertion after it then
    // reports the miss.
    for (int i = 0; i < 100 && !hit; ++i) {
        clock.advance(milliseconds(100));
        hit = session.tick(5.0);
    }
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->key, "landmark:7");
    EXPECT_NEAR(session.elapsedSec(), 4.5, 1e-9);  // 45 px: exactly at the radius
    // The hit shows the map and stops the runner.
    EXPECT_EQ(session.mapMode(), HomeRunMapMode::show);
    EXPECT_FALSE(session.moving());
    // The leg to the control stays at index 0 and stays open, while the landmark is appended
    // behind it as a stage that is already closed. Code that wants the running leg therefore
    // cannot simply take the last stage.
    ASSERT_EQ(session.stages().size(), 2u);
    EXPECT_FALSE(session.stages()[0].endedAtSec.has_value());
    EXPECT_EQ(session.stages()[1].endedAtSec, 4.5);
    EXPECT_EQ(session.landmarksFound(), 1);
    runFor(clock, session, seconds(1), 5.0);
    // A second of standing with the map shown leaves the runner at 45 px.
    EXPECT_NEAR(session.position().x, 45.0, 1e-9);

    // The runner sets off again while still within reach of the landmark, yet the next hit is the
    // control: a target that was found is not found twice.
    session.hideMap(0.0);
    hit.reset();
    for (int i = 0; i < 100 && !hit; ++i) {
        clock.advance(milliseconds(100));
        hit = session.tick(5.0);
    }
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->key, "control:1");
    const HomeRunStageStats& leg = session.stages()[0];
    // 4.5 s to the landmark, 1 s standing and 5 s for the 50 px from 45 to 95. The hidden time is
    // the two runs together, 9.5 s, because the landmark did not split the leg.
    EXPECT_NEAR(*leg.endedAtSec, 10.5, 1e-9);
    EXPECT_NEAR(leg.hideSec, 9.5, 1e-9);
    EXPECT_NEAR(leg.showSec, 1.0, 1e-9);
    EXPECT_NEAR(leg.actualPx, 95.0, 1e-9);
    // The shortest distance is the straight line to where the runner stood when the control was
    // found, so 95 px and not the 100 px to the control's centre.
    EXPECT_NEAR(leg.shortestPx, 95.0, 1e-9);
    // The next leg opens with the map shown.
    ASSERT_EQ(session.stages().size(), 3u);
    ASSERT_EQ(session.stages()[2].intervals.size(), 1u);
    EXPECT_EQ(session.stages()[2].intervals[0].mode, HomeRunMapMode::show);
    // The index counts ordered targets: the control moved it on by one, the landmark did not.
    EXPECT_EQ(session.currentIndex(), 1);

    const Json payload = session.sessionPayload(0.0);
    EXPECT_EQ(keysOf(payload),
              (std::vector<std::string>{"distanceKm", "paceMinPerKm", "viewRadiusM", "klMPerPx",
                                        "rpPx", "vpSecPerPx", "elapsedSec", "landmarksTotal",
                                        "landmarksFound", "foundKeys", "track", "stages"}));
    // In the order of finding, landmarks and controls mixed.
    EXPECT_EQ(payload["foundKeys"].dump(), R"(["landmark:7","control:1"])");
    EXPECT_EQ(payload["landmarksTotal"], 1);
    EXPECT_EQ(keysOf(payload["stages"][0]),
              (std::vector<std::string>{"target", "startedAtSec", "endedAtSec", "durationSec",
                                        "hideSec", "showSec", "peekRunSec", "shortestPx",
                                        "actualPx", "shortestM", "actualM", "psychoPct"}));
    EXPECT_EQ(payload["stages"][1]["target"].dump(),
              R"({"kind":"landmark","x":50.0,"y":0.0,"n":1,"id":7})");
    // A leg still under way writes its end as null, so the key is present in every stage.
    EXPECT_EQ(payload["stages"][2]["endedAtSec"], nullptr);
    EXPECT_EQ(payload["track"][0].dump(), R"({"x":0.0,"y":0.0,"tSec":0.0})");
    // A stage of no duration reports 0 everywhere.
    EXPECT_EQ(payload["stages"][1]["psychoPct"].dump(),
              R"({"q1":{"hide":0.0,"show":0.0,"peekRun":0.0},"mid":{"hide":0.0,"show":0.0,)"
              R"("peekRun":0.0},"q3":{"hide":0.0,"show":0.0,"peekRun":0.0}})");
}

// Each part's percentages are relative to that part's own length. The stage lasts 8 s, so the
// first quarter is 0 to 2 s, exactly the time the map was shown; the other parts fall wholly in
// the hidden time.
TEST(HomeRunTest, QuartersSpreadTheModesOverTheLeg) {
    FakeClock clock;
    HomeRunSession session(clock, kTenPxPerSec, {},
                           {{"control", {60, 0}, 1, std::nullopt, "control:1"}}, {0, 0}, 1, 1, 1);
    runFor(clock, session, seconds(2), 0.5);  // looking at the map
    session.hideMap(0.0);
    // The tick at 5.9 s of running stands at 59 px, still 1 px short with a radius of 0.5. The
    // next one ends at 60 px and finds the control there, which makes the duration a round 8 s.
    runFor(clock, session, seconds(6), 0.5);  // 60 px: reached on the last tick
    ASSERT_EQ(session.foundKeys().size(), 1u);
    const Json stage = session.stages()[0].toJson(2.0);
    EXPECT_NEAR(stage["durationSec"].get<double>(), 8.0, 1e-9);
    EXPECT_NEAR(stage["psychoPct"]["q1"]["show"].get<double>(), 100.0, 1e-9);
    EXPECT_NEAR(stage["psychoPct"]["mid"]["hide"].get<double>(), 100.0, 1e-9);
    EXPECT_NEAR(stage["psychoPct"]["q3"]["hide"].get<double>(), 100.0, 1e-9);
    // The argument of toJson is metres per pixel: 60 px times 2 gives 120 m, whatever scale the
    // session itself runs with.
    EXPECT_NEAR(stage["shortestM"].get<double>(), 120.0, 1e-9);

    FakeClock clock2;
    HomeRunSession split(clock2, kTenPxPerSec, {},
                         {{"control", {70, 0}, 1, std::nullopt, "control:1"}}, {0, 0}, 1, 1, 1);
    // 1 s shown and 7 s hidden again make 8 s, but the first quarter of 2 s is now half shown and
    // half hidden.
    runFor(clock2, split, seconds(1), 0.5);
    split.hideMap(0.0);
    runFor(clock2, split, seconds(7), 0.5);
    const Json s = split.stages()[0].toJson(1.0);
    EXPECT_NEAR(s["psychoPct"]["q1"]["show"].get<double>(), 50.0, 1e-9);
    EXPECT_NEAR(s["psychoPct"]["q1"]["hide"].get<double>(), 50.0, 1e-9);
    EXPECT_NEAR(s["psychoPct"]["q1"]["peekRun"].get<double>(), 0.0, 1e-9);
}

TEST(HomeRunTest, ControlsAreReachedInCourseOrderWhateverTheirCodes) {
    AnalysisCourse course;
    course.start = Pixel{0, 0};
    // The controls lie on one line because a hit does not turn the runner towards the next target:
    // it keeps its direction, so here it can reach all four without steering.
    course.controls = {control(10, 0, 31), control(20, 0, 45), control(30, 0, 33),
                       control(40, 0, std::nullopt, true)};
    const auto ordered = homeRunOrderedControls(course);
    std::vector<std::optional<int>> shown;
    for (const auto& t : ordered) {
        shown.push_back(t.n);
    }
    // The displayed number is the control's label, and the finish has none.
    EXPECT_EQ(shown, (std::vector<std::optional<int>>{31, 45, 33, std::nullopt}));

    FakeClock clock;
    HomeRunSession session(clock, kTenPxPerSec, {}, ordered, {0, 0}, 1, 1, 1);
    std::vector<std::string> hits;
    for (int leg = 0; leg < 4; ++leg) {
        // Needed for each leg, since the previous hit has shown the map and the runner would stand
        // otherwise. The 30 ticks allow 3 s for a leg of about 1 s.
        session.hideMap(0.0);
        for (int i = 0; i < 30; ++i) {
            clock.advance(milliseconds(100));
            if (auto hit = session.tick(0.5)) {
                hits.push_back(hit->key);
                break;
            }
        }
    }
    // Keys count the position in the course, so the control labelled 31 is control:1. This keeps
    // keys distinct even if labels were to repeat.
    EXPECT_EQ(hits, (std::vector<std::string>{"control:1", "control:2", "control:3", "finish"}));
    // Four targets, four stages: reaching the finish does not open another one.
    EXPECT_EQ(session.stages().size(), 4u);

    // Landmarks by sequence, keyed by id; disabled or GPS-stamped ones are no targets.
    LandmarkAnchorOptions planned;
    planned.planKind = LandmarkPlanKind::ownPlanned;
    planned.sequence = 2;
    // The copies differ from planned in one field each, so the sequence alone explains the order
    // of the result and the enabled flag alone explains the absence of 13.
    LandmarkAnchorOptions first = planned;
    first.sequence = 1;
    LandmarkAnchorOptions off = planned;
    off.enabled = false;
    const std::vector<LandmarkAnchor> anchors{
        LandmarkAnchor(11, {}, {1, 1}, Instant{}, LandmarkUsage::validation, planned),
        LandmarkAnchor(12, {}, {2, 2}, Instant{}, LandmarkUsage::validation, first),
        LandmarkAnchor(13, {}, {3, 3}, Instant{}, LandmarkUsage::validation, off)};
    const auto landmarks = homeRunLandmarks(anchors);
    ASSERT_EQ(landmarks.size(), 2u);
    EXPECT_EQ(landmarks[0].key, "landmark:12");
    EXPECT_EQ(landmarks[1].key, "landmark:11");
}

// A tick that comes late (the window busy elsewhere) can carry the runner right through a
// target's circle. The runner reached the target on the way: it is found there, when the runner
// entered its circle, and stands there from then on with the map shown.
TEST(HomeRunTest, ALateTickFindsTheTargetTheRunnerWentThrough) {
    struct Case {
        const char* name;
        std::vector<HomeRunTarget> landmarks;
        std::optional<std::string> found;
        Pixel standsAt;
        double foundAtSec;
    };
    const std::vector<HomeRunTarget> ordered{
        {"control", {50, 0}, 1, std::nullopt, "control:1"},
        {"finish", {50, 100}, std::nullopt, std::nullopt, "finish"}};
    // With a radius of 5, the control at 50 is entered at 45 px, after 4.5 s. The landmark at (30,
    // 3) is 3 px off the path, so its circle is entered 4 px before x = 30, at 26 px. At 5.5 px
    // off the path the circle is not touched. The landmark at 98 is in reach of the run's end at
    // 100, but the control was entered earlier, and the earliest entry wins.
    const std::vector<Case> cases{
        {"the control", {}, "control:1", {45, 0}, 4.5},
        {"a landmark before the control",
         {{"landmark", {30, 3}, 1, 7, "landmark:7"}},
         "landmark:7",
         {26, 0},
         2.6},
        {"a landmark passed just out of reach",
         {{"landmark", {30, 5.5}, 1, 7, "landmark:7"}},
         "control:1",
         {45, 0},
         4.5},
        {"the control, the run ending within reach of a landmark",
         {{"landmark", {98, 0}, 1, 7, "landmark:7"}},
         "control:1",
         {45, 0},
         4.5},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        HomeRunSession session(clock, kTenPxPerSec, c.landmarks, ordered, {0, 0}, 1, 1, 1);
        session.hideMap(0.0);
        clock.advance(seconds(10));  // one tick, 100 px on: past the control, near nothing
        const std::optional<HomeRunTarget> hit = session.tick(5.0);
        ASSERT_TRUE(hit.has_value()) << c.name << ": the runner ran through it unseen";
        EXPECT_EQ(hit->key, *c.found) << c.name;
        EXPECT_NEAR(session.position().x, c.standsAt.x, 1e-6) << c.name;
        EXPECT_NEAR(session.position().y, c.standsAt.y, 1e-6) << c.name;
        // The last track point carries the time of entry, not the time of the late tick.
        EXPECT_NEAR(session.track().back().tSec, c.foundAtSec, 1e-6) << c.name;
        EXPECT_FALSE(session.moving()) << c.name;
        EXPECT_EQ(session.mapMode(), HomeRunMapMode::show) << c.name;
        // The runner is put back to the point of entry, but the elapsed time is not: it stays at
        // the clock's 10 s.
        EXPECT_NEAR(session.elapsedSec(), 10.0, 1e-9) << c.name;
        const HomeRunStageStats& leg = session.stages()[0];
        // A control closes the leg at index 0, so its figures have to stop at the entry. A
        // landmark leaves that leg open and its own closed stage is the last one.
        if (hit->key == "control:1") {
            EXPECT_NEAR(*leg.endedAtSec, c.foundAtSec, 1e-6) << c.name;
            EXPECT_NEAR(leg.hideSec, c.foundAtSec, 1e-6) << c.name;
            EXPECT_NEAR(leg.actualPx, c.standsAt.x, 1e-6) << c.name;
            EXPECT_NEAR(leg.shortestPx, c.standsAt.x, 1e-6) << c.name;
        } else {
            EXPECT_NEAR(*session.stages().back().endedAtSec, c.foundAtSec, 1e-6) << c.name;
        }
        // The time since it was found is time spent standing with the map shown.
        session.hideMap(0.0);
        // After a control the waiting time belongs to the newly opened leg at index 1; after a
        // landmark it belongs to the leg that goes on at index 0. For the landmark case that is 10
        // - 2.6 = 7.4 s.
        const HomeRunStageStats& now = session.stages()[hit->key == "control:1" ? 1 : 0];
        EXPECT_NEAR(now.showSec, 10.0 - c.foundAtSec, 1e-6) << c.name;
    }

    // A run to now that ends within reach of a target finds it where the runner stands, as every
    // tick does; a target behind the runner is not found.
    FakeClock clock;
    // The landmark starts 8 px behind the runner, beyond the radius of 5, and the distance only
    // grows.
    HomeRunSession session(clock, kTenPxPerSec, {{"landmark", {-8, 0}, 1, 7, "landmark:7"}},
                           {{"control", {100, 0}, 1, std::nullopt, "control:1"}}, {0, 0}, 1, 1, 1);
    session.hideMap(0.0);
    clock.advance(seconds(9));
    EXPECT_FALSE(session.tick(5.0).has_value());
    EXPECT_NEAR(session.position().x, 90.0, 1e-9);
    // 600 ms more bring the runner to 96 px, 4 px from the control. It is found at 96 and not at
    // the entry at 95, because the run ends inside the circle and does not pass through it.
    clock.advance(milliseconds(600));
    const std::optional<HomeRunTarget> within = session.tick(5.0);
    ASSERT_TRUE(within.has_value());
    EXPECT_EQ(within->key, "control:1");
    EXPECT_NEAR(session.position().x, 96.0, 1e-9);
}

// Whatever brings the runner to the present after a stall, a command handled before the next
// tick as much as the tick, finds the control it went through, where and when the runner entered
// its circle; the command then applies as asked.
TEST(HomeRunTest, EveryStepAfterAStallFindsTheTargetTheRunnerWentThrough) {
    struct Case {
        const char* name;
        // Runs one command and returns what it found on the way; an empty result means the control
        // was missed.
        std::function<std::optional<HomeRunTarget>(HomeRunSession&)> step;
        HomeRunMapMode modeAfter;
        Pixel directionAfter;
    };
    // The payload returns no target, so this step checks the found keys itself and hands back the
    // target of the first leg to fit the common signature.
    const auto payloadStep = [](HomeRunSession& s) -> std::optional<HomeRunTarget> {
        const Json payload = s.sessionPayload(5.0);
        EXPECT_EQ(payload["foundKeys"].dump(), R"(["control:1"])");
        return s.stages()[0].target;
    };
    // The hit shows the map before the command takes effect. Showing it again changes nothing,
    // toggling the peek is not offered in that state, and hiding it sets the runner off on the
    // next leg.
    const std::vector<Case> cases{
        {"Show map",
         [](HomeRunSession& s) { return s.showMap(5.0); },
         HomeRunMapMode::show,
         {1, 0}},
        {"a direction change (a course drag)",
         [](HomeRunSession& s) {
             // Applied after the catch-up: the 45 px were run along the old direction, which is
             // why y is still 0 below.
             return s.setDirection({0, 3}, 5.0);
         },
         HomeRunMapMode::show,
         {0, 1}},
        {"Map while running",
         [](HomeRunSession& s) { return s.togglePeekRun(5.0); },
         HomeRunMapMode::show,
         {1, 0}},
        {"Hide map again",
         [](HomeRunSession& s) { return s.hideMap(5.0); },
         HomeRunMapMode::hide,
         {1, 0}},
        {"the result", payloadStep, HomeRunMapMode::show, {1, 0}},
    };
    for (const Case& c : cases) {
        FakeClock clock;
        HomeRunSession session(clock, kTenPxPerSec, {},
                               {{"control", {50, 0}, 1, std::nullopt, "control:1"},
                                {"finish", {50, 100}, std::nullopt, std::nullopt, "finish"}},
                               {0, 0}, 1, 1, 1);
        session.hideMap(5.0);
        clock.advance(seconds(10));  // no tick meanwhile: 100 px on, past the control
        const std::optional<HomeRunTarget> hit = c.step(session);
        // Records the failure and goes on to the next case, so that one run shows every command
        // that misses the control; an ASSERT would leave the test at the first.
        if (!hit) {
            ADD_FAILURE() << c.name << ": the runner ran through the control unseen, to x = "
                          << session.position().x;
            continue;
        }
        EXPECT_EQ(hit->key, "control:1") << c.name;
        EXPECT_EQ(session.foundKeys(), std::vector<std::string>{"control:1"}) << c.name;
        EXPECT_NEAR(session.position().x, 45.0, 1e-6) << c.name;
        EXPECT_NEAR(session.position().y, 0.0, 1e-6) << c.name;
        const HomeRunStageStats& leg = session.stages()[0];
        ASSERT_TRUE(leg.endedAtSec.has_value()) << c.name;
        EXPECT_NEAR(*leg.endedAtSec, 4.5, 1e-6) << c.name;
        EXPECT_NEAR(leg.hideSec, 4.5, 1e-6) << c.name;
        EXPECT_NEAR(leg.actualPx, 45.0, 1e-6) << c.name;
        EXPECT_EQ(session.currentIndex(), 1) << c.name;
        EXPECT_EQ(session.mapMode(), c.modeAfter) << c.name;
        // The hit itself leaves the direction at (1, 0); only the steering case ends with another
        // one.
        EXPECT_EQ(session.direction(), c.directionAfter) << c.name;
        // Nothing more is found by the tick that follows.
        EXPECT_FALSE(session.tick(5.0).has_value()) << c.name;
    }
}

// A runner may stand within reach of a target a tick did not find: the marker's radius in image
// pixels grows as the map is zoomed out. A late tick that then carries it out of the circle finds
// the target where the runner stood when the tick began.
TEST(HomeRunTest, ALateTickFindsATargetTheRunnerWasWithinReachOfWhenItBegan) {
    FakeClock clock;
    HomeRunSession session(clock, kTenPxPerSec, {},
                           {{"control", {50, 0}, 1, std::nullopt, "control:1"}}, {0, 0}, 1, 1, 1);
    session.hideMap(1.0);
    // At 47 px the control is 3 px away, outside the radius of 1 used so far.
    runFor(clock, session, milliseconds(4700), 1.0);
    ASSERT_TRUE(session.foundKeys().empty());
    ASSERT_NEAR(session.position().x, 47.0, 1e-9);
    clock.advance(milliseconds(5300));  // 100 px from the start: 50 past the control
    // With a radius of 5 the circle begins at 45 px, already behind the runner, so this run has no
    // point of entry. The start of the tick takes its place: 47 px at 4.7 s.
    const std::optional<HomeRunTarget> hit = session.tick(5.0);
    ASSERT_TRUE(hit.has_value()) << "the runner began the tick within reach of the control and "
                                    "was carried out of it unseen, to x = "
                                 << session.position().x;
    EXPECT_EQ(hit->key, "control:1");
    EXPECT_NEAR(session.position().x, 47.0, 1e-6);
    EXPECT_NEAR(*session.stages()[0].endedAtSec, 4.7, 1e-6);
}

TEST(HomeRunTest, ElapsedTimeIgnoresWallClockJumps) {
    FakeClock clock;
    HomeRunSession session(clock, kTenPxPerSec, {},
                           {{"control", {1e6, 0}, 1, std::nullopt, "control:1"}}, {0, 0}, 1, 1, 1);
    session.hideMap(0.0);
    clock.advance(seconds(3));
    // Sets the wall clock back after the 3 s have passed. An elapsed time taken from it would be 3
    // - 3600 = -3597 s; the session still reports 3 s and 30 px.
    clock.setNow(clock.nowUtc() - std::chrono::hours(1));
    session.tick(0.0);
    EXPECT_NEAR(session.elapsedSec(), 3.0, 1e-9);
    EXPECT_NEAR(session.position().x, 30.0, 1e-9);
}

}  // namespace
}  // namespace korvalt
