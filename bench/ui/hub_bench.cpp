#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QScrollBar>

#include <filesystem>

#include "app/main/main_window.h"
#include "app/screens/hub/hub_middle_section.h"
#include "app/screens/hub/scenario_hub_screen.h"
#include "app/services/fake_app_services.h"
#include "app/views/hub_package_list.h"
#include "base/atomic_file_writer.h"

namespace korvalt {
namespace {

void settleEvents() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The hub in a 1280 × 800 window over the shipped catalogue, texts and analytics, started.
struct ShownHub {
    ShownHub() {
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
            settleEvents();
            run.timers.runFrame();
        }
        settleEvents();
    }
    FakeAppServices run;
    ScenarioHubScreen* hub;
    std::unique_ptr<MainWindow> window;
};

// One rebuild of the hub after the intent changes: both lists, the tiles, the panel, the layout
// and the repaint of the window, alternating between the map and the test intents.
void BM_HubRebuildAfterIntentChange(benchmark::State& state) {
    ShownHub shown;
    HubController& c = shown.hub->controller();
    c.selectScenario("S02");
    bool tests = false;
    for (auto _ : state) {
        tests = !tests;
        c.setIntent(tests ? HubIntent::tests : HubIntent::homeMaps);
        shown.hub->middleSection()->rebuildNow();
        settleEvents();
        shown.window->repaint();
    }
}
BENCHMARK(BM_HubRebuildAfterIntentChange)->Unit(benchmark::kMillisecond)->UseRealTime();

std::vector<LkKvtItem> thousandPackages() {
    std::vector<LkKvtItem> items(1000);
    for (std::size_t i = 0; i < items.size(); ++i) {
        items[i].id = "p" + std::to_string(i);
        items[i].title = "Training run " + std::to_string(i);
        items[i].scenarioId = "S0" + std::to_string(i % 9 + 1);
        items[i].layersIncluded = {"map", "gps", "pixel"};
        items[i].createdAt = Instant{} + std::chrono::hours(500000 + i);
    }
    return items;
}

struct PackageList {
    PackageList() : delegate(QStringLiteral("Continue"), QStringLiteral("As material"), true) {
        view.setModel(&model);
        view.setItemDelegate(&delegate);
        view.setUniformItemSizes(true);
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.resize(1240, 220);
        view.show();
        settleEvents();
    }
    const FixedOffsetZone zone{std::chrono::hours(3)};
    HubPackageModel model;
    HubPackageDelegate delegate;
    QListView view;
};

// Filling the exchange sheet's list with 1,000 packages: the row texts, the view's layout and
// the first paint of the 220 px area.
void BM_ExchangeListFilledWithThousand(benchmark::State& state) {
    PackageList list;
    const std::vector<LkKvtItem> items = thousandPackages();
    for (auto _ : state) {
        list.model.setItems(items, list.zone);
        list.view.viewport()->repaint();
    }
}
BENCHMARK(BM_ExchangeListFilledWithThousand)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame of scrolling that list: the scroll by a third of a row and the repaint.
void BM_ExchangeListScrollFrame(benchmark::State& state) {
    PackageList list;
    list.model.setItems(thousandPackages(), list.zone);
    list.view.viewport()->repaint();
    QScrollBar* bar = list.view.verticalScrollBar();
    int step = HubPackageDelegate::kRowHeight / 3;
    for (auto _ : state) {
        if (bar->value() + step > bar->maximum() || bar->value() + step < 0) {
            step = -step;
        }
        bar->setValue(bar->value() + step);
        list.view.viewport()->repaint();
    }
}
BENCHMARK(BM_ExchangeListScrollFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace korvalt
