#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/main/korvalt_app.h"
#include "app/main/main_window.h"
#include "app/services/fake_app_services.h"
#include "app/views/overlay_host.h"
#include "app/views/param_sheet.h"
#include "app/views/screen_stack.h"

namespace korvalt {
namespace {

void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The main window made, shown and painted once, then destroyed: what the start of the program
// costs the window before its home screen has any content.
void BM_MainWindowBuiltAndPainted(benchmark::State& state) {
    KorvaltApp::applyTo(*qApp);
    FakeAppServices run;
    for (auto _ : state) {
        auto window = KorvaltApp::createMainWindow(run.services());
        window->show();
        window->repaint();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(window.get());
        window.reset();
        flushDeletes();
    }
    // The run's folders go with `run`: what the windows wrote there is on disk first.
    KorvaltApp::finishWrites();
}
BENCHMARK(BM_MainWindowBuiltAndPainted)->Unit(benchmark::kMillisecond)->UseRealTime();

// A parameter sheet with ten labelled text fields on a 800 × 900 stack.
class TenFieldSheet {
  public:
    explicit TenFieldSheet(ScreenStack& stack) : stack_(stack) {}

    void open() {
        ParamSheet<int> sheet{
            .title = QStringLiteral("Map settings"),
            .body =
                [this](const SheetRebuild& rebuild) {
                    rebuild_ = rebuild;
                    return body();
                },
            .okLabel = QStringLiteral("OK"),
            .cancelLabel = QStringLiteral("Cancel"),
            .result = [] { return std::optional<int>(1); },
        };
        showParamSheet<int>(*stack_.home(), std::move(sheet), [](std::optional<int>) {});
    }

    void rebuild() {
        rebuild_([this] { ++generation_; });
    }

  private:
    QWidget* body() {
        auto* body = new QWidget;
        auto* layout = new QVBoxLayout(body);
        layout->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < 10; ++i) {
            layout->addWidget(
                new QLabel(QStringLiteral("Setting %1 (round %2)").arg(i).arg(generation_), body));
            layout->addWidget(new QLineEdit(QString::number(i * 1.5), body));
        }
        return body;
    }

    ScreenStack& stack_;
    SheetRebuild rebuild_;
    int generation_ = 0;
};

// Opening the sheet and painting its first frame; the sheet is closed again untimed.
void BM_ParamSheetOpenedToFirstFrame(benchmark::State& state) {
    FakeTimers timers;
    ScreenStack stack(timers, new Screen);
    stack.resize(800, 900);
    stack.show();
    QCoreApplication::processEvents();
    TenFieldSheet sheet(stack);
    for (auto _ : state) {
        sheet.open();
        stack.repaint();
        state.PauseTiming();
        stack.overlays().top()->dismiss();
        flushDeletes();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ParamSheetOpenedToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// One rebuild of the open sheet (a radio row's change) and the frame that shows it.
void BM_ParamSheetRebuild(benchmark::State& state) {
    FakeTimers timers;
    ScreenStack stack(timers, new Screen);
    stack.resize(800, 900);
    stack.show();
    QCoreApplication::processEvents();
    TenFieldSheet sheet(stack);
    sheet.open();
    stack.repaint();
    for (auto _ : state) {
        sheet.rebuild();
        stack.repaint();
        state.PauseTiming();
        flushDeletes();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ParamSheetRebuild)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace korvalt
