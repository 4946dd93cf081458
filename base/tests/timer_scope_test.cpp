#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "base/seams/timer_scope.h"

namespace korvalt {
namespace {

using std::chrono::milliseconds;

// Open, a scope's timers run as the underlying ones would; closed (or destroyed), every one it
// started is cancelled below it and it starts no more.
TEST(TimerScopeTest, ClosingCancelsEveryTimerItStarted) {
    FakeTimers timers;
    std::vector<char> ran;
    auto scope = std::make_unique<TimerScope>(timers);
    scope->periodic(milliseconds(100), [&] { ran.push_back('p'); });
    scope->oneShot(milliseconds(150), [&] { ran.push_back('o'); });
    scope->afterFrame([&] { ran.push_back('f'); });
    timers.runFrame();
    timers.advance(milliseconds(200));
    EXPECT_EQ(ran, (std::vector<char>{'f', 'p', 'o', 'p'}));
    // The frame task and the one-shot have run and are forgotten; the periodic one is left.
    EXPECT_EQ(scope->pending(), 1u);

    scope->oneShot(milliseconds(500), [&] { ran.push_back('x'); });
    scope->close();
    EXPECT_EQ(timers.pending(), 0u);
    EXPECT_EQ(scope->periodic(milliseconds(100), [&] { ran.push_back('y'); }), TimerId{0});
    timers.runFrame();
    timers.advance(milliseconds(1000));
    EXPECT_EQ(ran.size(), 4u);

    scope = std::make_unique<TimerScope>(timers);
    scope->periodic(milliseconds(100), [&] { ran.push_back('z'); });
    scope.reset();
    EXPECT_EQ(timers.pending(), 0u);
}

// The object a view reads is freed before the view hears of it: the first tick after that finds
// `live` false, runs nothing and stops every timer of the scope, the later ones included.
TEST(TimerScopeTest, ATickAfterItsObjectWentDoesNothingAndStopsTheRest) {
    FakeTimers timers;
    auto object = std::make_unique<int>(3);
    const int* shown = object.get();
    std::vector<int> read;
    TimerScope scope(timers, [&] { return object.get() == shown; });
    scope.periodic(milliseconds(100), [&] { read.push_back(*shown); });
    scope.oneShot(milliseconds(450), [&] { read.push_back(*shown + 1); });
    timers.advance(milliseconds(250));
    EXPECT_EQ(read, (std::vector<int>{3, 3}));

    object.reset();
    timers.advance(milliseconds(100));
    EXPECT_FALSE(scope.open());
    EXPECT_EQ(scope.pending(), 0u);
    EXPECT_EQ(timers.pending(), 0u);
    timers.advance(milliseconds(1000));
    EXPECT_EQ(read.size(), 2u);
}

// A task may cancel its own timer, or another of the scope, while it runs.
TEST(TimerScopeTest, ATaskMayCancelTimersOfItsScope) {
    FakeTimers timers;
    TimerScope scope(timers);
    int ticks = 0;
    TimerId self = 0;
    const TimerId other = scope.oneShot(milliseconds(250), [&] { ticks += 100; });
    self = scope.periodic(milliseconds(100), [&] {
        if (++ticks == 2) {
            scope.cancel(self);
            scope.cancel(other);
        }
    });
    timers.advance(milliseconds(1000));
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(scope.pending(), 0u);
    EXPECT_EQ(timers.pending(), 0u);
    EXPECT_TRUE(scope.open());
}

}  // namespace
}  // namespace korvalt
