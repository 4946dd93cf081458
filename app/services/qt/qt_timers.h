#pragma once

#include <QObject>

#include <map>
#include <vector>

#include "base/seams/timers.h"

class QTimer;

namespace korvalt {

// The timers on the Qt event loop. After-frame callbacks run together on the loop's next pass,
// once the events already queued (the pending repaint among them) have been handled.
class QtTimers final : public Timers {
  public:
    QtTimers();
    ~QtTimers() override;

    TimerId afterFrame(std::function<void()> task) override;
    TimerId oneShot(Duration delay, std::function<void()> task) override;
    TimerId periodic(Duration interval, std::function<void()> task) override;
    void cancel(TimerId id) override;

  private:
    TimerId start(Duration delay, bool repeat, std::function<void()> task);
    void runFrameTasks();

    QObject context_;
    TimerId nextId_ = 1;
    std::map<TimerId, QTimer*> timers_;
    std::vector<std::pair<TimerId, std::function<void()>>> frameTasks_;
    QTimer* frameTimer_;
};

}  // namespace korvalt
