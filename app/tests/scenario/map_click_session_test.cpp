/*
 * Exercises a session in which targets are authored on a map, sealed into a pack and then found by
 * tapping them in order. Control runs from beginAuthor through authorAdd and sealPack to startRun,
 * then one tap after another until the last target is hit or stop() is called. Each hit records
 * the seconds and misses of its target, and the averages and the score are built from these. A
 * fake clock supplies the time, so the durations are exact. The pack's JSON form is checked as
 * well.
 */
#include "app/scenario/map_click_session.h"

#include <gtest/gtest.h>

#include "base/errors.h"

namespace korvalt {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A session sealed with targets at (100, 100), (300, 100), (500, 100), ...
MapClickSession sealedSession(const Clock& clock, int targets = 3) {
    // The session takes its time from the caller's clock, so a test can advance that clock after
    // this helper has returned.
    MapClickSession session(clock);
    session.beginAuthor();
    for (int i = 0; i < targets; ++i) {
        // Neighbouring targets lie 200 px apart, far beyond the 48 px hit radius, so a tap on one
        // cannot hit another. EXPECT is used because ASSERT needs a function that returns void.
        EXPECT_TRUE(session.authorAdd("P" + std::to_string(i + 1), 100.0 + 200.0 * i, 100.0));
    }
    EXPECT_TRUE(session.sealPack());
    return session;
}

TEST(MapClickSessionTest, AuthoringHoldsTwelveTargetsAndSealsFromThree) {
    FakeClock clock;
    MapClickSession session(clock);
    session.beginAuthor();
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(session.authorAdd("P" + std::to_string(i + 1), i, i));
    }
    // The thirteenth target is refused and the list is unchanged. Ids are the 1-based positions as
    // text, so index 11 has id "12".
    EXPECT_FALSE(session.authorAdd("P13", 0, 0));
    ASSERT_EQ(session.authored().size(), 12u);
    EXPECT_EQ(session.authored()[11].id, "12");
    EXPECT_EQ(session.authored()[11].prompt, "P12");

    MapClickSession small(clock);
    small.beginAuthor();
    small.authorAdd("P1", 1, 1);
    small.authorAdd("P2", 2, 2);
    // Two targets are too few to seal. The session stays in the author phase, so both can still be
    // removed, and the third removal reports an empty list.
    EXPECT_FALSE(small.sealPack());
    EXPECT_EQ(small.phase(), MapClickPhase::author);
    EXPECT_FALSE(small.pack().has_value());
    EXPECT_TRUE(small.authorRemoveLast());
    EXPECT_TRUE(small.authorRemoveLast());
    EXPECT_FALSE(small.authorRemoveLast());
    small.startRun();  // no pack: nothing happens
    EXPECT_EQ(small.phase(), MapClickPhase::author);

    MapClickSession sealed = sealedSession(clock);
    EXPECT_EQ(sealed.phase(), MapClickPhase::ready);
    EXPECT_EQ(sealed.pack()->items.size(), 3u);
    // Sealing freezes the targets: in the ready phase both adding and removing are refused.
    EXPECT_FALSE(sealed.authorAdd("P4", 0, 0));
    EXPECT_FALSE(sealed.authorRemoveLast());
}

TEST(MapClickSessionTest, TheHitRadiusIncludesFortyEightPixels) {
    struct Case {
        double dx;
        double dy;
        bool hit;
    };
    // The distance is Euclidean with an inclusive limit. The offset (-30, 30) is about 42.4 px
    // away and hits, while (34, 34) is about 48.1 px away and misses although each axis is below
    // 48.
    const std::vector<Case> cases = {{48.0, 0.0, true},   {48.01, 0.0, false}, {0.0, -48.0, true},
                                     {0.0, 48.01, false}, {-30.0, 30.0, true}, {34.0, 34.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dx << ", " << c.dy);
        FakeClock clock;
        MapClickSession session = sealedSession(clock);
        session.startRun();
        session.tap(100.0 + c.dx, 100.0 + c.dy);
        EXPECT_EQ(session.index(), c.hit ? 1 : 0);
        EXPECT_EQ(session.missesTotal(), c.hit ? 0 : 1);
    }
}

TEST(MapClickSessionTest, MissesAreCountedPerFoundTarget) {
    FakeClock clock;
    MapClickSession session = sealedSession(clock);
    session.startRun();
    EXPECT_FALSE(session.tap(500, 500));
    EXPECT_FALSE(session.tap(300, 100));  // the second target, not the one asked
    EXPECT_EQ(session.missesCurrent(), 2);
    // This tap hits, yet returns false: true is reserved for the hit that finishes the run. The
    // hit files the two misses under the first target and restarts the current count.
    EXPECT_FALSE(session.tap(100, 100));
    EXPECT_EQ(session.missesCurrent(), 0);
    EXPECT_EQ(session.currentItem()->prompt, "P2");
    EXPECT_FALSE(session.tap(300, 100));
    EXPECT_EQ(session.itemMisses(), (std::vector<int>{2, 0}));
    EXPECT_EQ(session.missesTotal(), 2);
    // The average runs over the targets found so far, so 2 misses over 2 targets give 1.0 even
    // though the pack holds three.
    EXPECT_DOUBLE_EQ(session.avgErrorsPerItem(), 1.0);
    EXPECT_FALSE(session.finished());
    EXPECT_EQ(session.currentItem()->prompt, "P3");
    EXPECT_TRUE(session.tap(500, 100));
    EXPECT_TRUE(session.finished());
    EXPECT_EQ(session.phase(), MapClickPhase::done);
    EXPECT_EQ(session.currentItem(), nullptr);
}

TEST(MapClickSessionTest, ScoreWeighsSpeedAndMisses) {
    struct Case {
        milliseconds perTarget;
        int missesPerTarget;
        double score;
    };
    // The rows fit a loss of 2.75 points for each second above 3 s and 15 for each miss per
    // target. At 13 s the loss is 27.5, leaving 72.5; at 23 s with 3 misses it is 55 + 45, leaving
    // 0. Faster than 3 s earns nothing above 100, and the score does not go below 0.
    const std::vector<Case> cases = {
        {milliseconds{3000}, 0, 100.0}, {milliseconds{13000}, 0, 72.5},
        {milliseconds{1000}, 0, 100.0}, {milliseconds{23000}, 3, 0.0},
        {milliseconds{40000}, 5, 0.0},  {milliseconds{3000}, 3, 55.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.perTarget.count());
        FakeClock clock;
        MapClickSession session = sealedSession(clock);
        EXPECT_EQ(session.score(), 0.0);
        session.startRun();
        for (int i = 0; i < 3; ++i) {
            for (int m = 0; m < c.missesPerTarget; ++m) {
                session.tap(-1000, -1000);
            }
            // The clock moves before the hit, so each target takes exactly perTarget, however many
            // misses came first.
            clock.advance(c.perTarget);
            session.tap(100.0 + 200.0 * i, 100.0);
        }
        ASSERT_TRUE(session.finished());
        EXPECT_DOUBLE_EQ(session.avgSecPerItem(), c.perTarget.count() / 1000.0);
        EXPECT_NEAR(session.score(), c.score, 1e-9);
    }
}

TEST(MapClickSessionTest, TargetTimesIgnoreWallClockJumps) {
    FakeClock clock(instantFromEpochMicros(1'000'000'000'000));
    MapClickSession session = sealedSession(clock);
    session.startRun();
    clock.advance(milliseconds{2500});
    // Measured by the wall clock, the first target would take about minus 1,000,000 s. The
    // expected 2.5 s and 1.234 s follow only the advances.
    clock.setNow(instantFromEpochMicros(0));  // the wall clock is set back
    session.tap(100, 100);
    clock.advance(milliseconds{1234});
    session.tap(300, 100);
    EXPECT_EQ(session.itemSeconds(), (std::vector<double>{2.5, 1.234}));
}

TEST(MapClickSessionTest, StopEndsTheSessionAndLaterTapsAreIgnored) {
    FakeClock clock;
    MapClickSession session = sealedSession(clock);
    session.startRun();
    session.tap(100, 100);
    session.stop();
    EXPECT_TRUE(session.finished());
    EXPECT_EQ(session.phase(), MapClickPhase::done);
    // After stop() a tap neither moves the index nor counts as a miss, even when it lands on the
    // next target.
    EXPECT_FALSE(session.tap(300, 100));
    EXPECT_FALSE(session.tap(0, 0));
    EXPECT_EQ(session.index(), 1);
    EXPECT_EQ(session.missesTotal(), 0);

    // Stopped before a run: done, but not finished.
    MapClickSession author(clock);
    author.beginAuthor();
    author.stop();
    EXPECT_EQ(author.phase(), MapClickPhase::done);
    EXPECT_FALSE(author.finished());

    // Authoring again starts from nothing.
    session.beginAuthor();
    // beginAuthor() also works from the done phase and drops the old pack and the recorded times.
    EXPECT_EQ(session.phase(), MapClickPhase::author);
    EXPECT_FALSE(session.finished());
    EXPECT_FALSE(session.pack().has_value());
    EXPECT_TRUE(session.itemSeconds().empty());
}

TEST(MapClickSessionTest, PackJsonHasAFixedForm) {
    FakeClock clock;
    MapClickSession session(clock);
    session.beginAuthor();
    session.authorAdd("P1", 10, 20);
    session.authorAdd("", 30, 40);
    session.authorAdd("P3", 50, 60);
    ASSERT_TRUE(session.sealPack());
    // A copy is cut down to one item, which keeps the expected text short and leaves the session's
    // pack whole for the checks below.
    MapClickPack one = *session.pack();
    one.items.resize(1);
    EXPECT_EQ(
        dumpJsonLine(one.toJson()),
        R"({"schema":"map_click_pack_v1","radiusPx":48.0,"items":[{"id":"1","pixel":{"x":10.0,"y":20.0},"prompt":"P1"}]})");
    // An empty prompt is left out of the JSON altogether, and the round trip below shows that a
    // missing key reads back as an equal item.
    EXPECT_EQ(dumpJsonLine(session.pack()->items[1].toJson()),
              R"({"id":"2","pixel":{"x":30.0,"y":40.0}})");
    EXPECT_EQ(MapClickPack::fromJson(session.pack()->toJson()), *session.pack());
    // The types are checked strictly on reading: pixel must be an object rather than an array, and
    // a numeric id is not converted to text.
    EXPECT_THROW(MapClickItem::fromJson(parseJson(R"({"id":"1","pixel":[1,2]})")), TypeError);
    EXPECT_THROW(MapClickItem::fromJson(parseJson(R"({"id":1,"pixel":{"x":1,"y":2}})")), TypeError);
    EXPECT_EQ(enumName(MapClickPhase::running), "running");
}

}  // namespace
}  // namespace korvalt
