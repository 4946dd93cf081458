/*
 * Carries out the readings, clicks and waits with which a step is driven and measured in the
 * window. Process figures come from /proc and the CPU clocks as running totals, so a step takes a
 * reading before and after and keeps the difference. Clicks are built as mouse events and sent
 * straight to a widget. SettleWatch combines the paint counts kept in the Step with the covers now
 * visible to tell when a waiting loop may stop, and the finished Step is then printed.
 */
#include "bench/package_stall/stall_window.h"

#include <QBuffer>
#include <QImage>
#include <QMouseEvent>
#include <QRegularExpression>

#include <cstring>
#include <fstream>

#include "app/screens/field/field_screen.h"
#include "app/screens/hub/scenario_hub_screen.h"
#include "app/views/busy_cover.h"

namespace korvalt::bench {

// Matches `field` as a prefix, so callers pass the colon too. From "VmRSS:   2048 kB" the rest is
// "   2048 kB", where stol skips the blanks and stops at the unit, giving 2048. Without a matching
// line the result is 0.
long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stol(line.substr(std::string(field).size()));
        }
    }
    return 0;
}

double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// CLOCK_THREAD_CPUTIME_ID reads the calling thread, so the window's figure is right only when
// taken on the window's thread.
double cpuMs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void resetPeak() {
    // Writing 5 sets VmHWM back to the present resident size, so a later reading covers only what
    // came after.
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::string mapJpeg() {
    QImage image(2000, 1500, QImage::Format_RGB32);
    image.fill(0xFFF7F3E8);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes.toStdString();
}

void noteAsideWork() {
    FieldScreen::setAsideGate([] { stepTrace().note("field screen's covered work starts aside"); });
    ScenarioHubScreen::setAsideGate([] { stepTrace().note("hub's covered work starts aside"); });
}

// Must run after each turn, since settled() only compares what was noted here.
void SettleWatch::look() {
    covered_ = false;
    for (const BusyCover* cover : w_.window->findChildren<BusyCover*>()) {
        covered_ = covered_ || cover->isVisible();
    }
    if (covered_) {
        // While a cover stands the mark follows the count: with 7 paints, 3 of them covered, it is
        // 4, and a shown stage settles only at a fifth uncovered paint.
        mark_ = uncovered();
    }
    stageShown_ = false;
    for (const QWidget* widget : w_.window->findChildren<QWidget*>()) {
        stageShown_ = stageShown_ || (std::strcmp(widget->metaObject()->className(),
                                                  "korvalt::MapStageWidget") == 0 &&
                                      widget->isVisible());
    }
}

QWidget* toolCell(const Window& w, const QString& label) {
    static const QRegularExpression name(QStringLiteral("^tool\\d+$"));
    for (QWidget* cell : w.window->findChildren<QWidget*>(name)) {
        // Cells of hidden stages can carry the same label, so only a visible one counts.
        if (cell->isVisible() && cell->accessibleName() == label) {
            return cell;
        }
    }
    return nullptr;
}

void press(QWidget* widget) {
    const QPointF at = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(at);
    QMouseEvent down(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, {});
    // sendEvent returns after the handlers have run, so their work falls within the caller's timed
    // turn.
    QApplication::sendEvent(widget, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, {}, {});
    QApplication::sendEvent(widget, &up);
}

void pressWhereShown(const Window& w, QWidget* widget) {
    const QPoint inWindow = widget->mapTo(w.window.get(), widget->rect().center());
    QWidget* top = w.window->childAt(inWindow);
    // No child lies at that point, so the click goes to the widget itself.
    if (top == nullptr) {
        top = widget;
    }
    const QPointF at = top->mapFrom(w.window.get(), inWindow);
    const QPointF global = top->mapToGlobal(at);
    QMouseEvent down(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(top, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, {}, {});
    QApplication::sendEvent(top, &up);
}

QWidget* backToTool(Window& w, const QString& label) {
    // Looks before each press, so a label already shown costs none; four presses at most.
    for (int back = 0; back < 4 && toolCell(w, label) == nullptr; ++back) {
        QWidget* cell = w.window->findChild<QWidget*>(QStringLiteral("backCell"));
        if (cell == nullptr) {
            break;
        }
        press(cell);
        // Eight turns let the stage change take effect; on the fake time line they are 128 ms of
        // timer time.
        for (int i = 0; i < 8; ++i) {
            w.turn();
        }
    }
    return toolCell(w, label);
}

bool fieldCovered(const Window& w) {
    const auto* cover = w.window->findChild<QWidget*>(QStringLiteral("fieldBusyCover"));
    return cover != nullptr && cover->isVisible();
}

void print(const char* what, const Step& step, const std::string& message) {
    std::printf("%s: %.0f ms, longest turn %.1f ms, peak +%.1f MiB (process %.0f MiB); \"%s\"\n",
                what, step.wallMs, step.longestTurnMs, step.peakOverMiB, step.processPeakMiB,
                message.c_str());
    // Each slow turn's entry begins with its own space, hence none after the colon.
    std::printf("  %d turns, %d over 50 ms; over 100 ms:%s\n", step.turns, step.over50,
                step.slowTurns.empty() ? " none" : step.slowTurns.c_str());
    std::printf("  the most window-thread CPU in one turn: %.1f ms\n", step.mostTurnCpuMs);
    // "done at -1 ms" means the awaited state never held before the time limit.
    std::printf(
        "  done at %.0f ms, then %d turns; map first painted at %.0f ms, %d map paints, %d "
        "under the busy cover\n",
        step.doneMs, step.afterTurns, step.firstMapPaintMs, step.mapPaints, step.mapPaintsCovered);
    std::printf(
        "  window busy %.0f ms in turns over 1 ms; CPU: window thread %.0f ms, others %.0f "
        "ms\n",
        step.windowBusyMs, step.windowCpuMs, step.otherCpuMs);
    // A waiting loop has no fake time line, and its difference would print as 0.
    if (loopWaits()) {
        std::printf("  the loop waited for events; the window's timers ran on Qt's\n");
    } else {
        std::printf("  the window's timers' time line moved %.1f s\n", step.timelineMs / 1e3);
    }
    if (StepTrace::wanted()) {
        stepTrace().print(what);
    }
}

}  // namespace korvalt::bench
