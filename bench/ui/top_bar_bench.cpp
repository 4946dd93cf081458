#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>

#include <string>

#include "app/views/compass_dial.h"
#include "app/views/field_top_bar.h"
#include "base/seams/timers.h"
#include "base/value_notifier.h"

namespace korvalt {
namespace {

// The model a replay tick hands the bar: twenty tool commands, one of them selected by turn.
FieldTopBarModel twentyTools(const ValueNotifier<std::optional<double>>& heading,
                             const ValueNotifier<bool>& live, int tick) {
    FieldTopBarModel m;
    m.headingDeg = &heading;
    m.compassLive = &live;
    m.onExit = m.onBack = m.onNext = m.onExport = m.onSettings = m.onHelp = [] {};
    m.canBack = m.canNext = m.canExport = true;
    m.cubeCode = "CP12";
    m.mapNorthDeg = 12;
    m.paceLabel = "\u00d71.1";
    for (int i = 0; i < 20; ++i) {
        m.actions.push_back(
            {true, IconId::play, "Tool " + std::to_string(i), [] {}, i == tick % 20});
    }
    return m;
}

// A new model applied to a shown two-row bar 384 px wide and the bar repainted: the cells are
// reused, two of them change their look each time.
void BM_TopBarNewModelApplied(benchmark::State& state) {
    FakeTimers timers;
    ValueNotifier<std::optional<double>> heading;
    ValueNotifier<bool> live(true);
    FieldTopBar bar(timers);
    bar.resize(384, 88);
    bar.show();
    bar.setModel(twentyTools(heading, live, 0));
    QCoreApplication::processEvents();
    int tick = 1;
    for (auto _ : state) {
        bar.setModel(twentyTools(heading, live, tick++));
        bar.repaint();
    }
}
BENCHMARK(BM_TopBarNewModelApplied)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The dial at its largest size (113 px, a window 537.6 px wide or more), painted into an image.
void BM_CompassDialPainted113(benchmark::State& state) {
    QImage image(113, 113, QImage::Format_ARGB32_Premultiplied);
    double heading = 0;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintCompassDial(painter, {heading, 113, 0xFF43A047, 30.0});
        painter.end();
        heading += 7;
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_CompassDialPainted113)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace korvalt
