#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>
#include <QToolButton>

#include <filesystem>

#include "app/main/main_window.h"
#include "app/screens/hub/hub_middle_section.h"
#include "app/screens/hub/scenario_hub_screen.h"
#include "app/services/fake_app_services.h"
#include "base/atomic_file_writer.h"

namespace korvalt {
namespace {

void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// One filter change made on the settings sheet's filter bar, through to the rebuilt hub list:
// the chip's click, the report to the hub (which stores the filter), the bar redrawn with the
// new filter, the middle section rebuilt over the shipped catalogue and analytics, and a
// repaint of the 1280 × 800 window. Alternates D≤3 on and off, so the list changes each time.
void BM_HubFilterChangeToRebuiltList(benchmark::State& state) {
    FakeAppServices run;
    for (const char* name :
         {"cubes.json", "scenarios.json", "strings_en.json", "scenario_qualities_audience.json"}) {
        run.assets.put(std::string("assets/scenarios/") + name,
                       *readFileBytes(std::filesystem::path(KORVALT_SOURCE_DIR) / "assets" /
                                      "scenarios" / name));
    }
    auto* hub = new ScenarioHubScreen(run.services(), [](FieldLaunch) { return nullptr; });
    MainWindow window(run.services(), hub);
    window.resize(1280, 800);
    window.show();
    for (int i = 0; i < 4; ++i) {
        settle();
        run.timers.runFrame();
    }
    settle();
    hub->findChild<QToolButton*>(QStringLiteral("hubSettingsButton"))->click();
    settle();
    if (window.findChild<QPushButton*>(QStringLiteral("difficulty3")) == nullptr) {
        state.SkipWithError("the settings sheet shows no filter bar");
        return;
    }
    for (auto _ : state) {
        window.findChild<QPushButton*>(QStringLiteral("difficulty3"))->click();
        settle();
        hub->middleSection()->rebuildNow();
        settle();
        window.repaint();
    }
}
BENCHMARK(BM_HubFilterChangeToRebuiltList)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace korvalt
