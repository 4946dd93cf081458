#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>

#include <string>

#include "app/views/screen_stack.h"
#include "app/views/skarbo_browser_sheet.h"
#include "base/seams/clock.h"
#include "base/seams/timers.h"
#include "base/seams/url_launcher.h"

namespace korvalt {
namespace {

// A region script of `count` maps; every third is a park, every fifth has a link.
std::string regionScript(int count) {
    std::string script = "var maps = [\n";
    for (int i = 0; i < count; ++i) {
        script += "{name: \"" + std::string(i % 3 == 0 ? "Park " : "Forest ") + "Сосновка " +
                  std::to_string(i) + "\", year: " + std::to_string(1990 + i % 30) +
                  ", url: 'img/m" + std::to_string(i) + ".jpg'" +
                  (i % 5 == 0 ? ", link: 'img/m" + std::to_string(i) + "_hq.jpg'" : "") +
                  ", type: [\"sprint\", \"" + (i % 3 == 0 ? "park" : "middle") + "\"]},\n";
    }
    return script + "];";
}

// One keystroke in the browser's search over a region of 2,000 maps at 1920 × 1080: the
// refilter of every map, the list's reset and the synchronous repaint of the whole window. Each
// iteration types or removes the last letter of "park"; a third of the maps match either.
void BM_SkarboBrowserKeystroke(benchmark::State& state) {
    FakeClock clock;
    FakeTimers timers(&clock);
    auto* home = new Screen;
    ScreenStack stack(timers, home);
    stack.resize(1920, 1080);
    stack.show();
    QCoreApplication::processEvents();

    FakeHttpTransport http;
    http.enqueue(HttpResponse{200, "OK", {}, regionScript(int(state.range(0)))});
    SkarboClient client(http, "https://maps.example");
    FakeUrlLauncher launcher;
    showSkarboBrowserSheet(client, *home, false, launcher, [](std::optional<SkarboDownload>) {});
    http.deliverAll();
    QCoreApplication::processEvents();
    auto* search = stack.findChild<QLineEdit*>(QStringLiteral("skarboSearch"));
    if (search == nullptr) {
        state.SkipWithError("no search field");
        return;
    }
    search->setText(QStringLiteral("par"));
    stack.repaint();
    bool full = false;
    for (auto _ : state) {
        full = !full;
        search->setText(full ? QStringLiteral("park") : QStringLiteral("par"));
        stack.repaint();
    }
}
BENCHMARK(BM_SkarboBrowserKeystroke)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace korvalt
