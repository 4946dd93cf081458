#pragma once

// What package_stall's window does turn by turn, and how its loop waits.
//
// PACKAGE_STALL_TRACE=1 writes a timeline of each measured step after its figures: every event
// the window's thread delivers that takes 0.5 ms or more, every queued call (the answers of the
// work aside, the steps of the busy cover, a screen's rebuild), every Qt timer's tick with its
// owner, the map stage's, the cover's and its bar's paints, the cover shown and hidden, when
// covered work starts on its thread (the screens' aside gates), every turn of 0.5 ms or more
// with where its time went, and when the message shows; each line with the time since the step
// began, the turn, and where the timers' time line stood then.
//
// PACKAGE_STALL_LOOP=wait runs the window of the modes pick, hub, open, field, activity and
// export as the program runs it (the account's ways, ask, inbox, log and exchange, keep their own
// loop): the timers of the window's code are Qt's (QTimer, on the real clock) rather than a time
// line moved 16 ms a turn, and each turn waits for the next event, timer or answer instead of
// looking for one over and over. A turn's time is then its work alone, without the wait: the
// time the window's thread spent delivering events.

#include <QApplication>
#include <QElapsedTimer>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace korvalt::bench {

// The window's turns wait for the next event (PACKAGE_STALL_LOOP=wait).
bool loopWaits();

// A timeline of one step; notes may come from any thread.
class StepTrace {
  public:
    // PACKAGE_STALL_TRACE is set.
    static bool wanted();

    // Starts a new timeline at 0 ms.
    void start();
    // Stops noting.
    void stop() { running_ = false; }
    // Prints the timeline noted, under the step's name, and forgets it.
    void print(const char* step);
    bool running() const { return running_.load(std::memory_order_relaxed); }
    double nowMs() const { return double(clock_.nsecsElapsed()) / 1e6; }

    // The turn under way and where the timers' time line stands, for the notes that follow.
    void atTurn(int turn, double timelineMs);
    // A note stamped now, or at `atMs` since the start.
    void note(const std::string& what, double atMs = -1);

  private:
    std::atomic<bool> running_{false};
    QElapsedTimer clock_;
    std::atomic<int> turn_{0};
    std::atomic<double> timelineMs_{0};
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

StepTrace& stepTrace();

// The program's application object. It counts the time its window's thread spends delivering
// events (its work, without the waits between), and notes in the trace, while one runs, the
// events it delivers.
class TracedApplication : public QApplication {
  public:
    TracedApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    // The window's thread's time in events since the start, in ms.
    static double deliveringMs();

  private:
    int depth_ = 0;
    QElapsedTimer clock_;
    static qint64 deliveringNs_;
};

}  // namespace korvalt::bench
