#pragma once

#include <functional>

#include "base/seams/timers.h"

namespace korvalt {

// The display countdown of a memorise phase, shared by the stages that show one. It only informs:
// the field screen's own timer ends the phase. The owner calls `sync` on every rebuild; while
// armed, a 100 ms periodic timer lowers `remainingMs` and calls `onTick` so the owner can redraw.
// Destroying the countdown cancels its timer, so a tick never reaches a stage that has gone.
class MemoriseCountdown {
  public:
    static constexpr int kTickMs = 100;

    MemoriseCountdown(Timers& timers, std::function<void()> onTick);
    ~MemoriseCountdown();
    MemoriseCountdown(const MemoriseCountdown&) = delete;
    MemoriseCountdown& operator=(const MemoriseCountdown&) = delete;

    // `memorising`: the session shows what is to be memorised. `key` tells one memorise phase
    // from the next (CQ09's N); a new key, or the first sync of a phase, restarts from `fullMs`.
    // Outside a memorise phase the countdown disarms and reads 0.
    void sync(bool memorising, int key, int fullMs);
    // Disarms without waiting for the next sync.
    void reset();

    bool active() const { return active_; }
    int key() const { return key_; }
    int remainingMs() const { return remainingMs_; }
    bool ticking() const { return timer_ != 0; }

  private:
    void tick();
    void stopTimer();

    Timers& timers_;
    std::function<void()> onTick_;
    bool active_ = false;
    int key_ = 0;
    int remainingMs_ = 0;
    TimerId timer_ = 0;
};

// 1600 + 500 × N within 2000..7000 ms: CQ09's memorise time.
int cq09MemoriseMs(int n);
// 1400 + 450 × N within 1800..6000 ms: CQ02's memorise time.
int cq02MemoriseMs(int n);
// 2200 + 350 ms per path cell: CQ04's memorise time.
int cq04MemoriseMs(int pathCells);

}  // namespace korvalt
