/*
 * Keeps frame tasks and timed tasks in separate stores, under ids from one counter, and runs them
 * only inside `runFrame` and `advance`. Both remove a task from its store, or set its next due
 * time, before calling it, so a task may cancel itself or add others.
 */
#include "base/seams/timers.h"

#include <algorithm>

namespace korvalt {

TimerId FakeTimers::afterFrame(std::function<void()> task) {
    const TimerId id = nextId_++;
    frameTasks_.emplace_back(id, std::move(task));
    return id;
}

TimerId FakeTimers::oneShot(Duration delay, std::function<void()> task) {
    const TimerId id = nextId_++;
    // A negative delay counts as zero; the task still waits for `advance`, though an advance by
    // zero is enough.
    timed_.emplace(id, Timed{now_ + std::max(delay, Duration{0}), Duration{0}, std::move(task)});
    return id;
}

TimerId FakeTimers::periodic(Duration interval, std::function<void()> task) {
    const TimerId id = nextId_++;
    // A zero interval would run forever within one advance; a microsecond is the shortest step.
    const Duration step = std::max(interval, Duration{1});
    timed_.emplace(id, Timed{now_ + step, step, std::move(task)});
    return id;
}

void FakeTimers::cancel(TimerId id) {
    timed_.erase(id);
    std::erase_if(frameTasks_, [id](const auto& entry) { return entry.first == id; });
}

std::size_t FakeTimers::runFrame() {
    // Only the tasks waiting now run; a task may cancel a later one of the same frame.
    std::vector<TimerId> due;
    due.reserve(frameTasks_.size());
    for (const auto& entry : frameTasks_) {
        due.push_back(entry.first);
    }
    std::size_t ran = 0;
    for (const TimerId id : due) {
        // Looked up again by id, because an earlier task may have changed the vector and made
        // iterators invalid.
        const auto it = std::find_if(frameTasks_.begin(), frameTasks_.end(),
                                     [id](const auto& entry) { return entry.first == id; });
        if (it == frameTasks_.end()) {
            continue;
        }
        const std::function<void()> task = std::move(it->second);
        frameTasks_.erase(it);
        task();
        ++ran;
    }
    return ran;
}

void FakeTimers::advance(Duration by) {
    const Duration end = now_ + std::max(by, Duration{0});
    // Each pass searches afresh, so a timer that a task adds also runs in this call if it falls
    // due by `end`.
    for (;;) {
        auto next = timed_.end();
        for (auto it = timed_.begin(); it != timed_.end(); ++it) {
            // On equal due times the strict comparison keeps the lower id, the timer started
            // first.
            if (it->second.due <= end &&
                (next == timed_.end() || it->second.due < next->second.due)) {
                next = it;
            }
        }
        if (next == timed_.end()) {
            break;
        }
        if (clock_ != nullptr) {
            clock_->advance(next->second.due - now_);
        }
        now_ = next->second.due;
        std::function<void()> task = next->second.task;
        if (next->second.interval > Duration{0}) {
            // Counted from the due time, not from `end`: an interval of 10 advanced by 25 runs at
            // 10 and 20 and is next due at 30.
            next->second.due += next->second.interval;
        } else {
            timed_.erase(next);
        }
        task();
    }
    if (clock_ != nullptr) {
        // Covers the stretch after the last timer that ran, 5 in the example above.
        clock_->advance(end - now_);
    }
    now_ = end;
}

}  // namespace korvalt
