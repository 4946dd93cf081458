/*
 * Records where the window thread's time goes, event by event. The application object times each
 * delivery, adds the outermost ones to a running total, and hands those that are long or of a
 * telling kind to the one shared trace. The trace stamps each note with the time, the turn and the
 * timers' time line last given to it, and keeps the lines until they are printed. Notes may come
 * from other threads, so the lines are under a mutex and the stamps' turn and time line are
 * atomics.
 */
#include "bench/package_stall/loop_trace.h"

#include <QEvent>
#include <QMetaEnum>
#include <QPointer>
#include <QProgressBar>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace korvalt::bench {

namespace {

// An empty variable counts as unset. Without `value` any other text will do, so
// PACKAGE_STALL_TRACE=0 turns the trace on too.
bool envSet(const char* name, const char* value = nullptr) {
    const char* set = std::getenv(name);
    return set != nullptr && *set != '\0' && (value == nullptr || std::strcmp(set, value) == 0);
}

std::string typeName(QEvent::Type type) {
    // A type the enum has no key for, such as one registered at run time, gives null and is shown
    // by its number.
    const char* key = QMetaEnum::fromType<QEvent::Type>().valueToKey(type);
    return key != nullptr ? key : std::to_string(int(type));
}

// The receiver by its class and name; a timer by its owner and interval, which tell which it is.
std::string receiverName(QObject* receiver) {
    std::string name = receiver->metaObject()->className();
    if (auto* timer = qobject_cast<QTimer*>(receiver)) {
        name += " " + std::to_string(timer->interval()) + " ms";
        if (timer->isSingleShot()) {
            name += " once";
        }
        // Names the parents up to and including the first widget, so a timer held by a plain
        // object still shows which part of the window it serves.
        for (QObject* up = timer->parent(); up != nullptr; up = up->parent()) {
            name += std::string(" of ") + up->metaObject()->className();
            if (qobject_cast<QWidget*>(up) != nullptr) {
                break;
            }
        }
    }
    if (!receiver->objectName().isEmpty()) {
        name += " \"" + receiver->objectName().toStdString() + "\"";
    }
    if (auto* bar = qobject_cast<QProgressBar*>(receiver)) {
        name += " at " + std::to_string(bar->value()) + " of " + std::to_string(bar->maximum());
    }
    return name;
}

// Worth a line even when short: what moves the open along, and what it shows.
bool noted(QObject* receiver, QEvent::Type type) {
    if (type == QEvent::MetaCall || type == QEvent::Timer) {
        return true;
    }
    const char* name = receiver->metaObject()->className();
    // Matched on the exact class name, so a subclass with its own meta-object would not count as
    // the cover.
    const bool cover = std::strcmp(name, "korvalt::BusyCover") == 0;
    if (type == QEvent::Show || type == QEvent::Hide) {
        return cover;
    }
    if (type == QEvent::Paint) {
        return cover || std::strcmp(name, "korvalt::MapStageWidget") == 0 ||
               receiver->objectName() == QStringLiteral("busyCoverBar");
    }
    return false;
}

}  // namespace

bool loopWaits() {
    // Read once, at the first call; a later change of the environment has no effect.
    static const bool waits = envSet("PACKAGE_STALL_LOOP", "wait");
    return waits;
}

bool StepTrace::wanted() {
    static const bool wanted = envSet("PACKAGE_STALL_TRACE");
    return wanted;
}

void StepTrace::start() {
    {
        const std::lock_guard lock(mutex_);
        lines_.clear();
    }
    turn_ = 0;
    timelineMs_ = 0;
    clock_.start();
    // Set last, once the old lines are gone and the clock, turn and time line start afresh.
    running_ = true;
}

void StepTrace::print(const char* step) {
    const std::lock_guard lock(mutex_);
    std::printf("  trace of %s (ms since the step began, turn, timers' time line in ms):\n", step);
    for (const std::string& line : lines_) {
        std::printf("    %s\n", line.c_str());
    }
    lines_.clear();
}

void StepTrace::atTurn(int turn, double timelineMs) {
    turn_ = turn;
    timelineMs_ = timelineMs;
}

void StepTrace::note(const std::string& what, double atMs) {
    // A delivery that began under the trace but ends after stop() is dropped here.
    if (!running()) {
        return;
    }
    char stamp[96];
    // A negative `atMs` means now. Deliveries pass their start but are noted at their end, so a
    // nested event's line stands above that of the event that caused it, with a later time.
    std::snprintf(stamp, sizeof stamp, "%8.2f  #%-6d %8.0f  ", atMs < 0 ? nowMs() : atMs,
                  turn_.load(), timelineMs_.load());
    const std::lock_guard lock(mutex_);
    lines_.push_back(stamp + what);
}

StepTrace& stepTrace() {
    static StepTrace trace;
    return trace;
}

qint64 TracedApplication::deliveringNs_ = 0;

TracedApplication::TracedApplication(int& argc, char** argv) : QApplication(argc, argv) {
    clock_.start();
}

double TracedApplication::deliveringMs() {
    return double(deliveringNs_) / 1e6;
}

bool TracedApplication::notify(QObject* receiver, QEvent* event) {
    // `depth_`, `clock_` and `deliveringNs_` are unguarded and belong to the application's thread;
    // events of other threads pass straight through.
    if (QThread::currentThread() != thread()) {
        return QApplication::notify(receiver, event);
    }
    StepTrace& trace = stepTrace();
    const bool tracing = trace.running();
    const QEvent::Type type = event->type();
    // The event may take its receiver down (a deferred delete, a closing window).
    const QPointer<QObject> alive(tracing ? receiver : nullptr);
    // Taken before the delivery, as is the choice of line below: afterwards the receiver may be
    // gone, and this name is then all there is to print.
    const char* className = tracing ? receiver->metaObject()->className() : "";
    const bool worthALine = tracing && noted(receiver, type);
    const qint64 from = clock_.nsecsElapsed();
    const double fromMs = tracing ? trace.nowMs() : 0.0;
    ++depth_;
    const bool handled = QApplication::notify(receiver, event);
    --depth_;
    const qint64 took = clock_.nsecsElapsed() - from;
    // An event sent from within another is already in the outer one's time: 10 ms with a nested 4
    // ms adds 10, not 14.
    if (depth_ == 0) {
        deliveringNs_ += took;
    }
    const double ms = double(took) / 1e6;
    if (tracing && (ms >= 0.5 || worthALine)) {
        char line[48];
        std::snprintf(line, sizeof line, "%7.2f ms  ", ms);
        // `depth_` is back at this event's own level, so an outermost event has no indent and each
        // nesting adds two spaces. The receiver is described as the event left it, such as a bar
        // at its new value.
        trace.note(std::string(std::size_t(2 * depth_), ' ') + line + typeName(type) + " to " +
                       (alive ? receiverName(receiver) : className + std::string(" (gone)")),
                   fromMs);
    }
    return handled;
}

}  // namespace korvalt::bench
