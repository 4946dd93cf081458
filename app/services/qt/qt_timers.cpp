/*
 * Runs tasks from the Qt event loop: after-frame tasks share one zero-interval timer and a queue,
 * while each one-shot or periodic task has a QTimer of its own in a map. Ids come from one
 * counter, so cancel can look an id up in both places. context_ parents the timers, so they go
 * with this object.
 */
#include "app/services/qt/qt_timers.h"

#include <QTimer>

#include <algorithm>
#include <chrono>

namespace korvalt {

namespace {

int milliseconds(Duration d) {
    // Rounds up so that a timer is not asked to fire early: 1.2 ms becomes 2. Negative delays
    // become 0 and those over a day become 86,400,000 ms, which fits an int.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(d).count();
    return static_cast<int>(std::clamp<long long>(ms, 0, 24LL * 3600 * 1000));
}

}  // namespace

QtTimers::QtTimers() : frameTimer_(new QTimer(&context_)) {
    frameTimer_->setSingleShot(true);
    frameTimer_->setInterval(0);
    QObject::connect(frameTimer_, &QTimer::timeout, &context_, [this] { runFrameTasks(); });
}

QtTimers::~QtTimers() = default;

TimerId QtTimers::afterFrame(std::function<void()> task) {
    const TimerId id = nextId_++;
    frameTasks_.emplace_back(id, std::move(task));
    // A task queued during a pass finds the timer inactive and starts another pass.
    if (!frameTimer_->isActive()) {
        frameTimer_->start();
    }
    return id;
}

void QtTimers::runFrameTasks() {
    // Only the tasks waiting now run; a task may cancel a later one of the same pass.
    std::vector<TimerId> due;
    for (const auto& entry : frameTasks_) {
        due.push_back(entry.first);
    }
    for (const TimerId id : due) {
        const auto it = std::find_if(frameTasks_.begin(), frameTasks_.end(),
                                     [id](const auto& entry) { return entry.first == id; });
        if (it == frameTasks_.end()) {
            continue;
        }
        // Moved out and erased before the call, as the task may add or cancel entries and so
        // invalidate the iterator.
        const std::function<void()> task = std::move(it->second);
        frameTasks_.erase(it);
        task();
    }
}

TimerId QtTimers::oneShot(Duration delay, std::function<void()> task) {
    return start(delay, false, std::move(task));
}

TimerId QtTimers::periodic(Duration interval, std::function<void()> task) {
    return start(std::max(interval, Duration{std::chrono::milliseconds(1)}), true, std::move(task));
}

TimerId QtTimers::start(Duration delay, bool repeat, std::function<void()> task) {
    const TimerId id = nextId_++;
    auto* timer = new QTimer(&context_);
    timer->setSingleShot(!repeat);
    timer->setTimerType(Qt::PreciseTimer);
    timers_.emplace(id, timer);
    QObject::connect(timer, &QTimer::timeout, &context_, [this, id, repeat, task] {
        if (!repeat) {
            // Forget the timer before the task runs, so that the task may schedule anew.
            if (const auto it = timers_.find(id); it != timers_.end()) {
                // deleteLater, since this timer is still emitting the signal.
                it->second->deleteLater();
                timers_.erase(it);
            }
        }
        task();
    });
    timer->start(milliseconds(delay));
    return id;
}

void QtTimers::cancel(TimerId id) {
    if (const auto it = timers_.find(id); it != timers_.end()) {
        it->second->stop();
        it->second->deleteLater();
        timers_.erase(it);
        return;
    }
    std::erase_if(frameTasks_, [id](const auto& entry) { return entry.first == id; });
}

}  // namespace korvalt
