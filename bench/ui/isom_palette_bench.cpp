#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <string>
#include <vector>

#include "app/views/isom_symbol_palette.h"
#include "base/seams/http_transport.h"
#include "base/seams/image_decoder.h"
#include "base/seams/preferences_store.h"
#include "base/seams/random_source.h"
#include "base/seams/secret_store.h"

namespace korvalt {
namespace {

// The symbol palette over a catalogue of 400 symbols in 12 categories, every picture already in
// the run's cache (placeholders: no picture is shipped and none is on the server), at
// 1920 × 1080: the content is 55 % of the window high. One iteration builds the model, lays the
// sheet out and paints it once, as a rebuild after a chip tap does.
void BM_IsomPaletteBuildLayoutPaint(benchmark::State& state) {
    IsomSymbolPaletteArgs args;
    for (int c = 0; c < 12; ++c) {
        args.categories.push_back({"cat" + std::to_string(c), "Category " + std::to_string(c)});
    }
    for (int i = 0; i < 400; ++i) {
        args.symbols.push_back({std::to_string(100 + i),
                                "Symbol " + std::to_string(i),
                                "cat" + std::to_string(i % 12),
                                {"P"},
                                i % 3 == 0});
    }
    MemoryPreferencesStore prefs;
    MemorySecretStore secrets;
    FixedRandomSource random{1};
    FakeHttpTransport transport;
    ApiClient client(transport, prefs, secrets, random);
    ApiClientPictureSource source(client);
    MemoryAssetSource assets;
    FakeImageDecoder decoder;
    IsomSymbolPictures pictures(assets, decoder, source);
    // Fill the cache: every server answer is a 404, taken in before the timing starts.
    for (const auto& s : args.symbols) {
        pictures.resolve(s.code, s.hasImage);
    }
    transport.deliverAll();

    const QSize size(1920, static_cast<int>(1080 * IsomPaletteModel::kSheetShare));
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        IsomSymbolPaletteView view(args, pictures, [](std::string) {});
        view.resize(size);
        view.ensurePolished();
        QPainter painter(&frame);
        view.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.bits());
    }
    state.counters["requests"] = pictures.requestsSent();
}
BENCHMARK(BM_IsomPaletteBuildLayoutPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace korvalt
