#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "base/seams/clock.h"
#include "base/time.h"

namespace korvalt {

// Identifies one scheduled callback; 0 is never used.
using TimerId = std::uint64_t;

// Callbacks later on the UI thread: after the next frame, once after a delay, or repeatedly.
// A callback never runs after `cancel` of its id; cancelling an id that already ran, or 0, does
// nothing.
class Timers {
  public:
    virtual ~Timers() = default;
    // After the window has painted its next frame.
    virtual TimerId afterFrame(std::function<void()> task) = 0;
    virtual TimerId oneShot(Duration delay, std::function<void()> task) = 0;
    // Every `interval` until cancelled; the first run is one interval from now.
    virtual TimerId periodic(Duration interval, std::function<void()> task) = 0;
    virtual void cancel(TimerId id) = 0;
};

// Timers on a time line that moves only when the test says so. `advance` runs everything that
// falls due in time order and moves the fake clock (when one is given) along, so the code under
// test reads the time at which its timer fired.
class FakeTimers final : public Timers {
  public:
    explicit FakeTimers(FakeClock* clock = nullptr) : clock_(clock) {}

    TimerId afterFrame(std::function<void()> task) override;
    TimerId oneShot(Duration delay, std::function<void()> task) override;
    TimerId periodic(Duration interval, std::function<void()> task) override;
    void cancel(TimerId id) override;

    // Runs the after-frame callbacks waiting now (those they add wait for the next frame).
    // Returns how many ran.
    std::size_t runFrame();
    // Moves time on by `by`, running every timer that falls due on the way.
    void advance(Duration by);
    // Time passed since the fake was made.
    Duration elapsed() const { return now_; }
    // Callbacks still to run: after-frame and timed.
    std::size_t pending() const { return frameTasks_.size() + timed_.size(); }

  private:
    struct Timed {
        Duration due;
        Duration interval;  // zero for a one-shot
        std::function<void()> task;
    };

    FakeClock* clock_;
    TimerId nextId_ = 1;
    Duration now_{0};
    std::vector<std::pair<TimerId, std::function<void()>>> frameTasks_;
    std::map<TimerId, Timed> timed_;
};

}  // namespace korvalt
