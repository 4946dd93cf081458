#pragma once

// The main window of package_stall, driven turn by turn on the offscreen platform, and the
// figures of one step taken in it: its wall time, its longest event-loop turn, its peak memory,
// the map's paints and the CPU time of the window's thread and of the others. Its loop spins,
// the window's timers on a fake time line, or waits for events as the program's does
// (loop_trace.h).

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "app/main/korvalt_app.h"
#include "app/main/main_window.h"
#include "app/services/fake_app_services.h"
#include "app/services/qt/qt_file_dialogs.h"
#include "app/services/qt/qt_image_decoder.h"
#include "app/services/qt/qt_timers.h"
#include "app/views/message_bar.h"
#include "app/views/screen_stack.h"
#include "base/atomic_file_writer.h"
#include "base/flush_line.h"
#include "base/seams/clock.h"
#include "base/seams/file_dialogs.h"
#include "bench/package_stall/loop_trace.h"

namespace korvalt::bench {

// A field of /proc/self/status, in KiB.
long statusKiB(const char* field);
double monotonicSeconds();
double cpuMs(clockid_t clock);
// Resets the process's high-water mark of resident memory.
void resetPeak();
// A plain 2000 x 1500 map as JPEG.
std::string mapJpeg();
// Notes in the step's trace when the screens' covered work starts, on the work's own thread.
void noteAsideWork();

struct Window {
    // With `realDialogs`, the program's own file dialogs (QFileDialog over the window), answered
    // as a user would: the file chosen, then Open.
    explicit Window(bool realDialogs = false) {
        for (const char* name : {"cubes.json", "scenarios.json", "strings_en.json",
                                 "scenario_qualities_audience.json"}) {
            fake.assets.put(
                std::string("assets/scenarios/") + name,
                *readFileBytes(std::string(KORVALT_SOURCE_DIR) + "/assets/scenarios/" + name));
        }
        const AppServices f = fake.services();
        // A loop that waits runs the window's timers on Qt's and the real clock, as the program
        // does.
        window = KorvaltApp::createMainWindow(AppServices{
            f.preferences, f.secrets, f.folders,
            waits ? static_cast<const Clock&>(systemClock) : f.clock, f.random, f.assignmentContext,
            f.assets, realDialogs ? static_cast<FileDialogs&>(qtDialogs) : f.fileDialogs, decoder,
            f.share, f.urlLauncher, waits ? static_cast<Timers&>(qtTimers) : f.timers,
            f.backgroundWork, f.runHttp, f.makeHttpTransport, f.scenarioRegistryCache,
            f.scenarioCopyCache, f.sessionLogStore});
        qtDialogs.setDialogParent(window.get());
        window->resize(1280, 800);
        window->show();
        QObject::connect(&window->screens().messages(), &MessageBar::messageShown, window.get(),
                         [this](const QString& m) {
                             last = m.toStdString();
                             stepTrace().note("message shown: " + last);
                         });
        if (waits) {
            // A turn waits for the next event: none ever waits longer than this.
            keepAlive.setInterval(100);
            keepAlive.start();
        }
        if (StepTrace::wanted()) {
            noteAsideWork();
        }
        for (int i = 0; i < 8; ++i) {
            turn();
        }
    }
    // The window goes first, then what it handed to the flush line reaches the disk; only then
    // does `fake` remove the temporary folders those writes go to.
    ~Window() {
        window.reset();
        waitForFileWrites();
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // One pass of the event loop; returns how long it took, in milliseconds. A loop that waits
    // blocks until something comes (an event, a timer, an answer of the work aside) and counts
    // only the time it ran.
    double turn() {
        QElapsedTimer clock;
        clock.start();
        const double cpuFrom = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        if (waits) {
            const double before = TracedApplication::deliveringMs();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            const double ms = TracedApplication::deliveringMs() - before;
            lastCpuMs = cpuMs(CLOCK_THREAD_CPUTIME_ID) - cpuFrom;
            lastSplit = "events " + std::to_string(int(ms)) + "; window thread CPU " +
                        std::to_string(int(lastCpuMs));
            return ms;
        }
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        const double events = double(clock.nsecsElapsed()) / 1e6;
        fake.timers.runFrame();
        const double frame = double(clock.nsecsElapsed()) / 1e6;
        fake.timers.advance(std::chrono::milliseconds(16));
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        // The window thread's own CPU time in the turn: far below the turn's time, the thread
        // waited (for a core, or a lock) rather than worked.
        lastCpuMs = cpuMs(CLOCK_THREAD_CPUTIME_ID) - cpuFrom;
        lastSplit = "events " + std::to_string(int(events)) + ", frame tasks " +
                    std::to_string(int(frame - events)) + ", timers " +
                    std::to_string(int(ms - frame)) + "; window thread CPU " +
                    std::to_string(int(lastCpuMs));
        if (stepTrace().running()) {
            char split[128];
            std::snprintf(split, sizeof split,
                          "events %.2f, frame tasks %.2f, timers %.2f; window thread CPU %.2f",
                          events, frame - events, ms - frame, lastCpuMs);
            lastSplit = split;
        }
        return ms;
    }

    QAbstractButton* button(const char* name) const {
        return window->findChild<QAbstractButton*>(QString::fromUtf8(name));
    }
    // The hub's import opened, and FILE as its dialog hands it over: unread, with its size.
    FilePick openHubImport(const std::string& file) {
        button("exchangeButton")->click();
        turn();
        button("importRow")->click();
        turn();
        return statPickedFile(file);
    }

    // Where the timers' time line stands, in ms: the fake's, or none for Qt's.
    double timelineMs() const { return waits ? -1.0 : double(fake.timers.elapsed().count()) / 1e3; }

    const bool waits = loopWaits();
    FakeAppServices fake;
    QtImageDecoder decoder;
    QtFileDialogs qtDialogs{fake.preferences, fake.folders};
    QtTimers qtTimers;
    SystemClock systemClock;
    QTimer keepAlive;
    std::unique_ptr<MainWindow> window;
    std::string last;
    // Where the last turn's time went: posted events and input, after-frame tasks, timers.
    std::string lastSplit;
    // The window thread's CPU time in the last turn.
    double lastCpuMs = 0;
};

struct Step {
    double wallMs = 0;
    double longestTurnMs = 0;
    // The most CPU time the window's thread spent in one turn: what the window itself worked
    // without a turn, apart from the time a loaded machine kept it waiting for a core.
    double mostTurnCpuMs = 0;
    double peakOverMiB = 0;
    double processPeakMiB = 0;
    int turns = 0;
    // Turns over 50 ms, the step's first one included.
    int over50 = 0;
    // Turns over 100 ms: their place among the turns (0 is the one that started the step).
    std::string slowTurns;
    // When `done` first held, and the turns counted after it.
    double doneMs = -1;
    int afterTurns = 0;
    // When the map stage was first asked to paint in the step (-1: never), and how often it was;
    // how often while the field screen's busy cover lay over it.
    double firstMapPaintMs = -1;
    int mapPaints = 0;
    int mapPaintsCovered = 0;
    // The window's work: the turns over 1 ms (the others only look for work), in all. The CPU
    // time of the window's thread (those turns and the looking) and of all the others (the work
    // aside, the painters' helpers), which a loaded machine stretches less than the wall time.
    double windowBusyMs = 0;
    // How far the fake timers' time line moved in the step (16 ms a turn).
    double timelineMs = 0;
    double windowCpuMs = 0;
    double otherCpuMs = 0;
};

// Notes the paints of the field screen's map stage: the map shown is what an open is waited for.
class MapPaintWatch : public QObject {
  public:
    MapPaintWatch(Step& step, const QElapsedTimer& wall) : step_(step), wall_(wall) {
        QApplication::instance()->installEventFilter(this);
    }
    ~MapPaintWatch() override { QApplication::instance()->removeEventFilter(this); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint &&
            std::strcmp(watched->metaObject()->className(), "korvalt::MapStageWidget") == 0) {
            if (step_.mapPaints++ == 0) {
                step_.firstMapPaintMs = double(wall_.nsecsElapsed()) / 1e6;
            }
            const QWidget* stage = static_cast<QWidget*>(watched);
            for (const QWidget* up = stage->parentWidget(); up != nullptr;
                 up = up->parentWidget()) {
                const auto* cover = up->findChild<QWidget*>(QStringLiteral("fieldBusyCover"),
                                                            Qt::FindDirectChildrenOnly);
                if (cover != nullptr && cover->isVisible()) {
                    ++step_.mapPaintsCovered;
                    break;
                }
            }
        }
        return false;
    }

  private:
    Step& step_;
    const QElapsedTimer& wall_;
};

// Whether the window shows what a step left: no busy cover stands, and a map stage that is shown
// has painted since one last stood. Looks at the window after each turn of a loop that waits.
class SettleWatch {
  public:
    SettleWatch(const Window& w, const Step& step) : w_(w), step_(step), mark_(uncovered()) {}

    void look();
    bool settled() const { return !covered_ && (!stageShown_ || uncovered() > mark_); }

  private:
    int uncovered() const { return step_.mapPaints - step_.mapPaintsCovered; }

    const Window& w_;
    const Step& step_;
    int mark_;
    bool covered_ = false;
    bool stageShown_ = false;
};

// Runs `start` as one turn, then turns until `done` holds (or 10 minutes pass), then 20 turns
// more, so that the first frames of what the step built are counted too (a loop that waits:
// until the window shows what the step left).
template <class Start, class Done>
Step measure(Window& w, Start start, Done done) {
    const long before = statusKiB("VmRSS:");
    resetPeak();
    QElapsedTimer wall;
    wall.start();
    Step step;
    const MapPaintWatch paints(step, wall);
    const double timelineFrom = w.timelineMs();
    StepTrace& trace = stepTrace();
    if (StepTrace::wanted()) {
        trace.start();
        trace.atTurn(0, w.timelineMs());
    }
    const double threadCpuFrom = cpuMs(CLOCK_THREAD_CPUTIME_ID);
    const double processCpuFrom = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    {
        QElapsedTimer clock;
        clock.start();
        const double from = monotonicSeconds();
        const double cpuFrom = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        start();
        step.longestTurnMs = double(clock.nsecsElapsed()) / 1e6;
        step.mostTurnCpuMs = cpuMs(CLOCK_THREAD_CPUTIME_ID) - cpuFrom;
        // For `perf record -k CLOCK_MONOTONIC ...; perf report --time FROM,TO`.
        if (std::getenv("PACKAGE_STALL_MARKS") != nullptr) {
            std::printf("first turn: %.6f,%.6f\n", from, monotonicSeconds());
        }
    }
    step.over50 += step.longestTurnMs > 50.0 ? 1 : 0;
    step.windowBusyMs += step.longestTurnMs > 1.0 ? step.longestTurnMs : 0.0;
    if (step.longestTurnMs > 100.0) {
        step.slowTurns += " #0 " + std::to_string(int(step.longestTurnMs)) +
                          " ms (window thread CPU " + std::to_string(int(step.mostTurnCpuMs)) + ")";
    }
    int after = 0;
    // PACKAGE_STALL_AFTER=N counts N turns after the step instead.
    const char* afterText = std::getenv("PACKAGE_STALL_AFTER");
    const int afterTurns = afterText != nullptr ? std::atoi(afterText) : 20;
    step.afterTurns = afterTurns;
    const auto doneNow = [&] {
        const bool held = done();
        if (held && step.doneMs < 0) {
            step.doneMs = double(wall.nsecsElapsed()) / 1e6;
        }
        return held;
    };
    // A loop that waits counts no turns after the step but goes on until the window shows what
    // the step left: no busy cover, and the map, when one is shown, painted since the last cover
    // went.
    SettleWatch settle(w, step);
    if (w.waits) {
        settle.look();
    }
    const auto more = [&] {
        if (!doneNow()) {
            return true;
        }
        if (w.waits) {
            const bool settled = settle.settled();
            after += settled ? 0 : 1;
            return !settled;
        }
        return after++ < afterTurns;
    };
    while (more() && wall.elapsed() < 600'000) {
        const double from = monotonicSeconds();
        const double ms = w.turn();
        ++step.turns;
        if (trace.running()) {
            // The fake timers' tasks run outside Qt's events: a long turn says where it went.
            if (ms >= 0.5) {
                char took[48];
                std::snprintf(took, sizeof took, "turn of %.2f ms: ", ms);
                trace.note(took + w.lastSplit, trace.nowMs() - ms);
            }
            trace.atTurn(step.turns, w.timelineMs());
        }
        if (w.waits) {
            settle.look();
        }
        step.over50 += ms > 50.0 ? 1 : 0;
        step.windowBusyMs += ms > 1.0 ? ms : 0.0;
        if (ms > 100.0 && std::getenv("PACKAGE_STALL_MARKS") != nullptr) {
            std::printf("slow turn: %.6f,%.6f\n", from, monotonicSeconds());
        }
        if (ms > 100.0) {
            step.slowTurns += " #" + std::to_string(step.turns) + " " + std::to_string(int(ms)) +
                              " ms (" + w.lastSplit + ")";
        }
        step.longestTurnMs = std::max(step.longestTurnMs, ms);
        step.mostTurnCpuMs = std::max(step.mostTurnCpuMs, w.lastCpuMs);
    }
    step.wallMs = double(wall.nsecsElapsed()) / 1e6;
    trace.stop();
    if (w.waits) {
        step.afterTurns = after;
    }
    step.timelineMs = w.timelineMs() - timelineFrom;
    step.windowCpuMs = cpuMs(CLOCK_THREAD_CPUTIME_ID) - threadCpuFrom;
    step.otherCpuMs = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - processCpuFrom - step.windowCpuMs;
    step.processPeakMiB = double(statusKiB("VmHWM:")) / 1024.0;
    step.peakOverMiB = step.processPeakMiB - double(before) / 1024.0;
    return step;
}

// The tool row's cell that shows `label`; null when none is shown.
QWidget* toolCell(const Window& w, const QString& label);
// A left click on `widget`, delivered to it.
void press(QWidget* widget);
// A left click where `widget` shows in the window, delivered to whatever lies on top there (the
// busy cover, when one stands over it), as a user's click would be.
void pressWhereShown(const Window& w, QWidget* widget);
// Steps back through the field screen's stages (its back cell) until the tool row shows
// `label`; that cell, or null.
QWidget* backToTool(Window& w, const QString& label);
// The field screen's busy cover, when it stands.
bool fieldCovered(const Window& w);

// Prints the step's figures under `what`, with the message it ended on, then its timeline when
// PACKAGE_STALL_TRACE asks for one.
void print(const char* what, const Step& step, const std::string& message);

}  // namespace korvalt::bench
