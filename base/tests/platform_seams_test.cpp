/*
 * The URL filter, the fake launcher, the fake timers and the background work are driven by hand on
 * one thread. Time moves only in advance, frames pass only in runFrame, and work ends when its
 * Done is called, so the expected order of events is exact and nothing waits in real time.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/seams/background_work.h"
#include "base/seams/clock.h"
#include "base/seams/timers.h"
#include "base/seams/url_launcher.h"

namespace korvalt {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(LaunchableUrlTest, OnlyWebAddressesWithAHostReachTheBrowser) {
    struct Case {
        const char* text;
        std::optional<std::string> expected;
    };
    // Outer spaces are trimmed but an inner one refuses the address, the scheme matches in any
    // case and keeps its spelling, and a port without a host is not enough.
    const Case cases[] = {
        {"https://example.org/a", "https://example.org/a"},
        {" http://x.org ", "http://x.org"},
        {"HTTPS://Example.org:8443/p?q=1#f", "HTTPS://Example.org:8443/p?q=1#f"},
        {"https://user@host.org/", "https://user@host.org/"},
        {"javascript:alert(1)", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"mailto:a@b.c", std::nullopt},
        {"https://", std::nullopt},
        {"https:///path", std::nullopt},
        {"http://:80/", std::nullopt},
        {"https://a.org/x y", std::nullopt},
        {"example.org", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(launchableUrl(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(LaunchableUrlTest, TheFakeLauncherRecordsOnlyWhatItWouldOpen) {
    FakeUrlLauncher launcher;
    EXPECT_TRUE(launcher.open(" https://example.org/a"));
    EXPECT_FALSE(launcher.open("file:///etc/passwd"));
    launcher.setFailing(true);
    EXPECT_FALSE(launcher.open("https://example.org/b"));
    EXPECT_EQ(launcher.opened(), std::vector<std::string>{"https://example.org/a"});
}

TEST(FakeTimersTest, TimersFireInTimeOrderAndMoveTheClockToTheirOwnTime) {
    FakeClock clock;
    FakeTimers timers(&clock);
    std::vector<std::string> log;
    const auto stamp = [&](const std::string& what) {
        log.push_back(
            what + "@" +
            std::to_string(std::chrono::duration_cast<milliseconds>(clock.monotonicNow()).count()));
    };
    timers.oneShot(milliseconds(250), [&] { stamp("late"); });
    const TimerId tick = timers.periodic(milliseconds(100), [&] { stamp("tick"); });
    timers.oneShot(milliseconds(50), [&] {
        stamp("early");
        // Work scheduled from a timer runs within the same advance when it falls due in it.
        timers.oneShot(milliseconds(10), [&] { stamp("chained"); });
    });
    const TimerId never = timers.oneShot(milliseconds(150), [&] { stamp("never"); });
    timers.cancel(never);

    // Each callback sees the clock at its own due time: "early" runs at 50, so its 10 ms timer
    // falls due at 60, not 310. A timer due exactly at the end still fires, hence tick@300.
    timers.advance(milliseconds(300));
    // Without this the next advance would add ten more ticks, from 400 to 1300.
    timers.cancel(tick);
    timers.advance(seconds(1));

    EXPECT_EQ(log, (std::vector<std::string>{"early@50", "chained@60", "tick@100", "tick@200",
                                             "late@250", "tick@300"}));
    EXPECT_EQ(clock.monotonicNow(), milliseconds(1300));
    EXPECT_EQ(timers.pending(), 0u);
}

TEST(FakeTimersTest, AFrameRunsOnlyWhatWaitedForIt) {
    FakeTimers timers;
    int first = 0;
    int second = 0;
    int cancelled = 0;
    // Declared ahead and captured by reference, because the first callback is registered before
    // this id is known; a copy would still hold 0.
    TimerId later = 0;
    timers.afterFrame([&] {
        ++first;
        timers.cancel(later);
        timers.afterFrame([&] { ++second; });
    });
    later = timers.afterFrame([&] { ++cancelled; });

    // Callbacks run in the order they were added, so the first cancels the second before its turn,
    // and the cancelled one is not counted.
    EXPECT_EQ(timers.runFrame(), 1u);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);  // added during the frame: waits for the next one
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(timers.runFrame(), 1u);
    EXPECT_EQ(second, 1);
}

TEST(BackgroundWorkTest, KeepsWorkAliveUntilDoneAndTellsWhenIdle) {
    BackgroundWork work;
    BackgroundWork::Done finishUpload;
    auto owner = std::make_shared<int>(7);
    std::weak_ptr<int> watch = owner;
    work.start("upload", [owner, &finishUpload](BackgroundWork::Done done) {
        finishUpload = std::move(done);
    });
    owner.reset();
    work.start("instant", [](BackgroundWork::Done done) { done(); });

    int idle = 0;
    work.whenIdle([&] { ++idle; });
    EXPECT_EQ(work.running(), 1u);
    EXPECT_EQ(work.runningNames(), std::vector<std::string>{"upload"});
    EXPECT_FALSE(watch.expired());  // the work's captures outlive the screen that made them
    EXPECT_EQ(idle, 0);

    finishUpload();
    finishUpload();  // a second call changes nothing
    EXPECT_EQ(idle, 1);
    // finishUpload is still in scope here, so this also shows that a Done does not keep the work's
    // captures alive once it has been called.
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(work.running(), 0u);

    // With nothing running the callback is called at once. The total is 2, not 3, because the
    // earlier callback was used up when the upload ended.
    work.whenIdle([&] { ++idle; });
    EXPECT_EQ(idle, 2);
}

TEST(BackgroundWorkTest, ADoneCalledAfterTheOwnerIsGoneIsHarmless) {
    BackgroundWork::Done late;
    {
        BackgroundWork work;
        work.start("flush", [&late](BackgroundWork::Done done) { late = std::move(done); });
    }
    // The work object was destroyed with "flush" unfinished, so this call must not reach into it;
    // getting past the line is the whole check.
    late();
    SUCCEED();
}

}  // namespace
}  // namespace korvalt
