#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>

#include <chrono>

#include "app/field/field_controller.h"
#include "app/services/fake_app_services.h"
#include "app/services/qt/qt_image_decoder.h"
#include "app/tests/support/quiet_field_ports.h"
#include "core/kvt/kvt_exchange.h"

// Applying a package with a 20 MiB JPEG map and 36,000 fixes (10 h at 1 Hz) against decoding
// that JPEG alone with QImageReader. The package is unpacked once; each iteration of the apply
// decodes the image, writes the map, the track and the session files into a temporary folder
// and rebuilds the session. Warm repeated calls on one controller.
namespace korvalt {
namespace {

using namespace std::chrono_literals;

using SilentPorts = ImportingFieldPorts;

// Noise over a gradient, so the JPEG stays large: about 20 MiB at quality 92.
const std::string& jpeg20MiB() {
    static const std::string bytes = [] {
        QImage image(6000, 4480, QImage::Format_RGB32);
        QRandomGenerator random(42);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                line[x] = qRgb((x + random.bounded(90)) & 0xFF, (y + random.bounded(90)) & 0xFF,
                               random.bounded(256));
            }
        }
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 92);
        return out.toStdString();
    }();
    return bytes;
}

void BM_DecodeJpegWithQImageReader(benchmark::State& state) {
    const QByteArray bytes = QByteArray::fromStdString(jpeg20MiB());
    for (auto _ : state) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "JPEG");
        QImage image = reader.read();
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["MiB"] = double(bytes.size()) / (1 << 20);
}
BENCHMARK(BM_DecodeJpegWithQImageReader)->Unit(benchmark::kMillisecond);

void BM_ApplyKvtImportTenHours(benchmark::State& state) {
    FakeAppServices fake;
    fake.assets.put("assets/scenarios/cubes.json", R"({"cubes": []})");
    fake.assets.put("assets/scenarios/scenarios.json", R"({"scenarios": []})");
    fake.assets.put("assets/scenarios/strings_en.json", "{}");
    fake.assets.put("assets/scenarios/scenario_qualities_audience.json", R"({"scenarios": []})");
    QtImageDecoder decoder;
    const AppServices f = fake.services();
    const AppServices services{f.preferences,
                               f.secrets,
                               f.folders,
                               f.clock,
                               f.random,
                               f.assignmentContext,
                               f.assets,
                               f.fileDialogs,
                               decoder,
                               f.share,
                               f.urlLauncher,
                               f.timers,
                               f.backgroundWork,
                               f.runHttp,
                               f.makeHttpTransport,
                               f.scenarioRegistryCache,
                               f.scenarioCopyCache,
                               f.sessionLogStore};
    SilentPorts ports;
    FieldController controller(services, ports, FieldLaunch{.scenarioId = "S01"});
    controller.start("en");

    KvtUnpackResult package;
    package.imageBytes = jpeg20MiB();
    std::vector<TrackPoint> fixes;
    const Instant t0 = fake.clock.nowUtc();
    for (int i = 0; i < 36000; ++i) {
        TrackPoint p;
        p.lat = 60.0 + i * 1e-6;
        p.lon = 30.0 + i * 1e-6;
        p.t = t0 + i * 1s;
        fixes.push_back(p);
    }
    package.snapshot.session.rawGpsPoints = fixes;
    package.snapshot.session.imageWidthPx = 6000;
    package.snapshot.session.imageHeightPx = 4480;
    package.snapshot.session.workMode = WorkMode::mapPlan;
    for (auto _ : state) {
        controller.applyKvtImport(package);
    }
    state.counters["fixes"] = double(controller.session().tracks.rawGps.size());
}
BENCHMARK(BM_ApplyKvtImportTenHours)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvalt
