#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace korvalt {

// SIGTERM (a logout, a shutdown, `kill`), SIGHUP (the terminal gone) and SIGINT (Ctrl+C) end the
// run as the window's close does: the screen shown finishes as its Exit does, the window goes,
// and main() waits for the flush line as at any end. A signal handler may do next to nothing
// safely, so it only writes a byte to a pipe, which the window's event loop reads; the close runs
// there, as a click would run it. The first signal also puts the three signals' default back:
// a second one ends the process at once, for whoever will not wait for the disk.
class EndSignals {
  public:
    // Catches the three signals from here on; once, first thing in main(), so that from then on
    // none ends the run unsaved. A signal that comes before the event loop runs waits in the pipe.
    static void catchThem();

    // While it lives, a signal caught calls `end` on the calling thread's event loop: once, the
    // first time.
    explicit EndSignals(std::function<void()> end);
    ~EndSignals();
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

  private:
    void readPipe();

    std::function<void()> end_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool ended_ = false;
};

}  // namespace korvalt
