#pragma once

#include <functional>
#include <set>

#include "base/seams/timers.h"

namespace korvalt {

// The timers of one view whose lifetime is shorter than the window's: its callbacks run on
// `timers` only while the scope is open and `live` (when given) holds. `close`, the destructor,
// or a callback that finds `live` false cancels every timer started through the scope, and later
// calls start nothing (they return 0). A view that reads an object it does not own makes `live`
// ask whether that object is still the current one, so a tick that arrives after the owner freed
// it does nothing.
class TimerScope final : public Timers {
  public:
    explicit TimerScope(Timers& timers, std::function<bool()> live = {});
    ~TimerScope() override;
    TimerScope(const TimerScope&) = delete;
    TimerScope& operator=(const TimerScope&) = delete;

    TimerId afterFrame(std::function<void()> task) override;
    TimerId oneShot(Duration delay, std::function<void()> task) override;
    TimerId periodic(Duration interval, std::function<void()> task) override;
    void cancel(TimerId id) override;

    void close();
    bool open() const { return open_; }
    // Timers started through the scope that may still run.
    std::size_t pending() const { return ids_.size(); }

  private:
    enum class Kind { frame, once, repeat };
    TimerId start(Kind kind, Duration delay, std::function<void()> task);
    // Runs `task` of timer `id` if the scope may; forgets a timer that runs only once.
    void run(TimerId id, bool once, const std::function<void()>& task);

    Timers& timers_;
    std::function<bool()> live_;
    std::set<TimerId> ids_;
    bool open_ = true;
};

}  // namespace korvalt
