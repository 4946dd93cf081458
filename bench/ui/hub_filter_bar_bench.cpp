#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QToolButton>

#include <filesystem>

#include "app/main/main_window.h"
#include "app/screens/hub/hub_middle_section.h"
#include "app/screens/hub/hub_tiles.h"
#include "app/screens/hub/scenario_hub_screen.h"
#include "app/services/fake_app_services.h"
#include "base/atomic_file_writer.h"
#include "bench/ui/all_threads_cpu.h"

namespace korvalt {
namespace {

void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The hub over the shipped catalogue and analytics in a 1280 × 800 window, its settings sheet
// open with the filter bar.
struct HubWithFilterBar {
    FakeAppServices run;
    ScenarioHubScreen* hub = nullptr;
    std::unique_ptr<MainWindow> window;

    HubWithFilterBar() {
        for (const char* name : {"cubes.json", "scenarios.json", "strings_en.json",
                                 "scenario_qualities_audience.json"}) {
            run.assets.put(std::string("assets/scenarios/") + name,
                           *readFileBytes(std::filesystem::path(KORVALT_SOURCE_DIR) / "assets" /
                                          "scenarios" / name));
        }
        hub = new ScenarioHubScreen(run.services(), [](FieldLaunch) { return nullptr; });
        window = std::make_unique<MainWindow>(run.services(), hub);
        window->resize(1280, 800);
        window->show();
        for (int i = 0; i < 4; ++i) {
            settle();
            run.timers.runFrame();
        }
        settle();
        hub->findChild<QToolButton*>(QStringLiteral("hubSettingsButton"))->click();
        settle();
    }

    QPushButton* chip(const QString& name) const { return window->findChild<QPushButton*>(name); }

    // The chip's click, through to the rebuilt list and a repaint.
    void clickThrough(const QString& name) {
        chip(name)->click();
        settle();
        hub->middleSection()->rebuildNow();
        settle();
        window->repaint();
    }

    qsizetype rows() const { return hub->middleSection()->findChildren<HubScenarioTile*>().size(); }
};

// One filter change made on the settings sheet's filter bar, through to the rebuilt hub list:
// the chip's click, the report to the hub (which stores the filter), the bar redrawn with the
// new filter, the middle section rebuilt over the shipped catalogue and analytics, and a
// repaint of the 1280 × 800 window. Alternates D≤3 on and off. In the stored highlight mode
// every scenario stays listed, so the rows stay as they are.
void BM_HubFilterChangeToRebuiltList(benchmark::State& state) {
    HubWithFilterBar h;
    if (h.chip(QStringLiteral("difficulty3")) == nullptr) {
        state.SkipWithError("the settings sheet shows no filter bar");
        return;
    }
    const bench::AllThreadsCpu cpu(state);
    for (auto _ : state) {
        h.clickThrough(QStringLiteral("difficulty3"));
    }
}
BENCHMARK(BM_HubFilterChangeToRebuiltList)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same in filter mode, where D≤3 takes rows out of the list and its release brings them
// back: rows are made, dropped and laid out again each time.
void BM_HubFilterChangeToRebuiltListFilterMode(benchmark::State& state) {
    HubWithFilterBar h;
    auto* mode = h.window->findChild<QComboBox*>(QStringLiteral("modeBox"));
    if (h.chip(QStringLiteral("difficulty3")) == nullptr || mode == nullptr) {
        state.SkipWithError("the settings sheet shows no filter bar");
        return;
    }
    mode->setCurrentIndex(1);
    Q_EMIT mode->activated(1);
    settle();
    const qsizetype all = h.rows();
    h.clickThrough(QStringLiteral("difficulty3"));
    const qsizetype limited = h.rows();
    h.clickThrough(QStringLiteral("difficulty3"));
    if (limited >= all || h.rows() != all) {
        state.SkipWithError("D≤3 does not change the list in filter mode");
        return;
    }
    const bench::AllThreadsCpu cpu(state);
    for (auto _ : state) {
        h.clickThrough(QStringLiteral("difficulty3"));
    }
}
BENCHMARK(BM_HubFilterChangeToRebuiltListFilterMode)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace korvalt
