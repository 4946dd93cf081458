#include "app/view_models/memorise_countdown.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace korvalt {

MemoriseCountdown::MemoriseCountdown(Timers& timers, std::function<void()> onTick)
    : timers_(timers), onTick_(std::move(onTick)) {}

MemoriseCountdown::~MemoriseCountdown() {
    stopTimer();
}

void MemoriseCountdown::sync(bool memorising, int key, int fullMs) {
    if (!memorising) {
        reset();
        return;
    }
    if (active_ && key_ == key) {
        return;
    }
    active_ = true;
    key_ = key;
    remainingMs_ = std::max(0, fullMs);
    stopTimer();
    timer_ = timers_.periodic(std::chrono::milliseconds(kTickMs), [this] { tick(); });
}

void MemoriseCountdown::reset() {
    active_ = false;
    remainingMs_ = 0;
    stopTimer();
}

void MemoriseCountdown::tick() {
    remainingMs_ = std::max(0, remainingMs_ - kTickMs);
    if (remainingMs_ < 1) {
        stopTimer();
    }
    if (onTick_) {
        onTick_();
    }
}

void MemoriseCountdown::stopTimer() {
    if (timer_ != 0) {
        timers_.cancel(timer_);
        timer_ = 0;
    }
}

int cq09MemoriseMs(int n) {
    return std::clamp(1600 + 500 * n, 2000, 7000);
}

int cq02MemoriseMs(int n) {
    return std::clamp(1400 + 450 * n, 1800, 6000);
}

int cq04MemoriseMs(int pathCells) {
    return 2200 + 350 * std::max(0, pathCells);
}

}  // namespace korvalt
