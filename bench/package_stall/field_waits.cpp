// Two of the field screen's ways that wait for the session's saves: a new map loaded over a long
// session, and Exit pressed while Export makes its package.

#include "bench/package_stall/field_waits.h"

#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/screens/field/field_screen.h"
#include "base/atomic_file_writer.h"
#include "base/seams/file_dialogs.h"
#include "bench/package_stall/stall_window.h"

namespace korvalt::bench {

namespace {

// How long the field screen stands without its busy cover while it is still the window's
// screen, looked at after each turn.
class UncoveredWatch {
  public:
    explicit UncoveredWatch(const Window& w) : w_(w) { clock_.start(); }

    void look() {
        const double now = double(clock_.nsecsElapsed()) / 1e6;
        if (uncovered_) {
            const double stretch = now - since_;
            longest_ = std::max(longest_, stretch);
            if (firstAt_ < 0) {
                firstAt_ = since_;
            }
        }
        const bool fieldShown = qobject_cast<FieldScreen*>(w_.window->currentScreen()) != nullptr;
        const bool uncovered = fieldShown && !fieldCovered(w_);
        if (uncovered && !uncovered_) {
            since_ = now;
        } else if (!uncovered && uncovered_) {
            total_ += now - since_;
        }
        uncovered_ = uncovered;
    }
    void print() const {
        std::printf(
            "  the field screen stood uncovered %.0f ms in all, the longest %.0f ms, "
            "first at %.0f ms\n",
            total_, longest_, firstAt_);
    }

  private:
    const Window& w_;
    QElapsedTimer clock_;
    bool uncovered_ = false;
    double since_ = 0;
    double total_ = 0;
    double longest_ = 0;
    double firstAt_ = -1;
};

// PACKAGE_STALL_SHOTS=DIR: the window every quarter of a second, into DIR/<name>_<n>.png.
class Shots {
  public:
    Shots(const Window& w, const char* name) : w_(w), name_(QString::fromUtf8(name)) {
        clock_.start();
    }
    void take() {
        const char* shots = std::getenv("PACKAGE_STALL_SHOTS");
        if (shots == nullptr || (n_ > 0 && clock_.elapsed() < 250)) {
            return;
        }
        clock_.restart();
        w_.window->grab().save(
            QString::fromUtf8(shots) +
            QStringLiteral("/%1_%2.png").arg(name_).arg(++n_, 2, 10, QLatin1Char('0')));
    }

  private:
    const Window& w_;
    QString name_;
    QElapsedTimer clock_;
    int n_ = 0;
};

}  // namespace

int mapOverSession(Window& w) {
    auto* screen = qobject_cast<FieldScreen*>(w.window->currentScreen());
    QWidget* fileCell = backToTool(w, QStringLiteral("File"));
    if (screen == nullptr || fileCell == nullptr) {
        std::printf("no File in the field screen's tool row; \"%s\"\n", w.last.c_str());
        return 1;
    }
    std::printf("  the session holds %zu fixes\n",
                screen->controller().session().tracks.rawGps.size());
    const std::filesystem::path map = w.fake.folders.documents() / "bench_map.jpg";
    writeFileAtomically(map, mapJpeg());
    press(fileCell);
    for (int i = 0; i < 8 && w.fake.fileDialogs.waiting() == 0; ++i) {
        w.turn();
    }
    if (w.fake.fileDialogs.waiting() == 0) {
        std::printf("File asked for no map\n");
        return 1;
    }
    w.last.clear();
    Shots shots(w, "map_over_session");
    const Step loaded = measure(
        w, [&] { w.fake.fileDialogs.answerPick(statPickedFile(map)); },
        [&] {
            shots.take();
            // Until the stage shows the map: its first frames (the long track over it) count.
            const auto* stage = w.window->findChild<QWidget*>(QStringLiteral("mapStage"));
            return !w.last.empty() && !screen->busy() && stage != nullptr && stage->isVisible();
        });
    print("map from a file", loaded, w.last);
    return w.last == "Map loaded from file" ? 0 : 1;
}

int exitDuringExport(Window& w) {
    QWidget* exportCell = backToTool(w, QStringLiteral("Export"));
    QWidget* exit = w.window->findChild<QWidget*>(QStringLiteral("exitCell"));
    if (exportCell == nullptr || exit == nullptr) {
        std::printf("no Export or Exit in the field screen\n");
        return 1;
    }
    auto* screen = qobject_cast<FieldScreen*>(w.window->currentScreen());
    if (screen == nullptr) {
        std::printf("no field screen\n");
        return 1;
    }
    const char* afterText = std::getenv("PACKAGE_STALL_EXIT_AFTER");
    const qint64 exitAfterMs = afterText != nullptr ? std::atol(afterText) : 1500;
    if (w.waits && std::getenv("PACKAGE_STALL_EXPORT_NOW") == nullptr) {
        // The window's periodic save falls due under the Export's cover, as it does in one
        // Export of a long session in a few: its next tick is awaited (the save writer no
        // longer idle), then Export is pressed a second before the one after.
        const SessionSaveWriter& writer = screen->controller().saveWriter();
        QElapsedTimer waited;
        waited.start();
        while (writer.idle() && waited.elapsed() < 20'000) {
            w.turn();
        }
        QElapsedTimer sinceTick;
        sinceTick.start();
        std::printf("  a periodic save began %.1f s after the open\n",
                    double(waited.elapsed()) / 1e3);
        while (sinceTick.elapsed() <
               std::chrono::milliseconds(FieldController::kPersistInterval).count() - 1000) {
            w.turn();
        }
    }
    const std::size_t asked = w.fake.fileDialogs.requests().size();
    press(exportCell);
    QElapsedTimer covered;
    QElapsedTimer pressed;
    pressed.start();
    while (!covered.isValid() || covered.elapsed() < exitAfterMs) {
        w.turn();
        if (!covered.isValid() && pressed.elapsed() > 30'000) {
            std::printf("no cover after Export; \"%s\"\n", w.last.c_str());
            return 1;
        }
        if (w.fake.fileDialogs.requests().size() > asked) {
            std::printf("the package was made before Exit: no Exit during Export\n");
            return 1;
        }
        if (!covered.isValid() && fieldCovered(w)) {
            covered.start();
        }
    }
    w.last.clear();
    UncoveredWatch uncovered(w);
    Shots shots(w, "exit_during_export");
    const Step left = measure(
        w, [&] { pressWhereShown(w, exit); },
        [&] {
            uncovered.look();
            shots.take();
            return w.window->screenCount() == 1;
        });
    print("exit during export", left, w.last);
    uncovered.print();
    if (w.fake.fileDialogs.requests().size() > asked) {
        std::printf("the Save dialog was asked after Exit\n");
        return 1;
    }
    return 0;
}

}  // namespace korvalt::bench
