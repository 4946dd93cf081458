/*
 * Wraps each task before handing it to the underlying timers, so that a tick first passes through
 * `run`, which checks the id, the open flag and the live test. The set of ids ties the methods
 * together: starting adds to it, while a finished one-shot, a cancel or a close takes out. Closing
 * is final, as nothing sets the flag back.
 */
#include "base/seams/timer_scope.h"

#include <memory>
#include <utility>

namespace korvalt {

TimerScope::TimerScope(Timers& timers, std::function<bool()> live)
    : timers_(timers), live_(std::move(live)) {}

TimerScope::~TimerScope() {
    close();
}

TimerId TimerScope::afterFrame(std::function<void()> task) {
    return start(Kind::frame, Duration{0}, std::move(task));
}

TimerId TimerScope::oneShot(Duration delay, std::function<void()> task) {
    return start(Kind::once, delay, std::move(task));
}

TimerId TimerScope::periodic(Duration interval, std::function<void()> task) {
    return start(Kind::repeat, interval, std::move(task));
}

TimerId TimerScope::start(Kind kind, Duration delay, std::function<void()> task) {
    if (!open_) {
        return 0;
    }
    // The id is known only once the timer is started; the callback reads it from here.
    auto id = std::make_shared<TimerId>(0);
    const bool once = kind != Kind::repeat;
    auto wrapped = [this, id, once, task = std::move(task)] { run(*id, once, task); };
    switch (kind) {
        case Kind::frame:
            *id = timers_.afterFrame(std::move(wrapped));
            break;
        case Kind::once:
            *id = timers_.oneShot(delay, std::move(wrapped));
            break;
        case Kind::repeat:
            *id = timers_.periodic(delay, std::move(wrapped));
            break;
    }
    // 0 means that no timer was started, as when `timers_` is itself a closed scope.
    if (*id != 0) {
        ids_.insert(*id);
    }
    return *id;
}

void TimerScope::run(TimerId id, bool once, const std::function<void()>& task) {
    if (ids_.count(id) == 0) {
        return;
    }
    if (!open_ || (live_ && !live_())) {
        close();
        return;
    }
    // Forgotten before the task runs, so inside the task `pending` no longer counts it.
    if (once) {
        ids_.erase(id);
    }
    // A copy: the task may cancel its own timer, which releases the stored one.
    const auto keep = task;
    // No member is read after this call, since the task may close the scope.
    keep();
}

void TimerScope::cancel(TimerId id) {
    // Ids that this scope does not hold never reach the underlying timers.
    if (ids_.erase(id) > 0) {
        timers_.cancel(id);
    }
}

void TimerScope::close() {
    open_ = false;
    const auto ids = std::move(ids_);
    // A moved-from set has unspecified contents, hence the clear; a second close then finds
    // nothing to cancel.
    ids_.clear();
    for (const TimerId id : ids) {
        timers_.cancel(id);
    }
}

}  // namespace korvalt
