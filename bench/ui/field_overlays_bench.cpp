#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>

#include "app/field/field_controller.h"
#include "app/services/fake_app_services.h"
#include "app/services/qt/qt_image_pixels.h"
#include "app/tests/support/quiet_field_ports.h"
#include "app/views/map_canvas_painter.h"
#include "app/views/map_layer_cache.h"

// One frame of the GPS map stage as the field screen makes it: the track module's builders over
// a session with a 10,000-fix GPS track (its pixel track speed-coloured), 30 controls and 20
// landmarks, then the canvas painter into a 1920 × 1080 view of a 4000 × 3000 map at zoom 1.5,
// in bands as the stage paints. Figures are warm repeated frames in one process; the blink frame
// is a frame of an unchanged session, whose lists come from the last build.
namespace korvalt {
namespace {

constexpr int kMapWidth = 4000;
constexpr int kMapHeight = 3000;
constexpr double kZoom = 1.5;
constexpr int kControls = 30;
constexpr int kFixes = 10000;
constexpr int kLandmarks = 20;

using BenchPorts = QuietFieldPorts;

DecodedImage benchMap() {
    QImage image(kMapWidth, kMapHeight, QImage::Format_RGB32);
    image.fill(0xFFF4F1E6);
    QPainter painter(&image);
    painter.setPen(QPen(QColor(0xFF8D6E63), 3));
    for (int i = 0; i < 200; ++i) {
        painter.drawEllipse(QPointF(2000 + 900 * std::sin(i), 1500 + 700 * std::cos(i * 1.3)),
                            40.0 + i, 30.0 + i / 2.0);
    }
    painter.end();
    return DecodedImage{kMapWidth, kMapHeight, std::make_shared<QtImagePixels>(std::move(image))};
}

Pixel loopAt(double f) {
    const double a = 2 * std::numbers::pi * f;
    return {2000 + 750 * std::cos(a) + 120 * std::sin(5 * a),
            1500 + 420 * std::sin(a) + 90 * std::cos(7 * a)};
}

// The session and the parts of the canvas input that do not come from the builders.
struct FieldFrameSetup {
    FieldFrameSetup() : controller(fake.services(), ports, FieldLaunch{}) {
        FieldSession& s = controller.session();
        const Instant t0 = Instant{} + std::chrono::hours(24 * 20000);
        SimilarityTransform transform;
        transform.originGps = {60.0, 30.0};
        transform.originPixel = {2000, 1500};
        transform.scale = 0.8;
        transform.referenceGps = transform.originGps;
        s.georef.transform = transform;
        s.tracks.gpsT0 = t0;
        s.tracks.trackTailSeconds = -1;
        s.show.rgVizPrefs.speedColors = true;
        PixelTrack pixels;
        for (int i = 0; i < kFixes; ++i) {
            const Pixel p = loopAt(static_cast<double>(i) / kFixes);
            const Pixel sway{p.x + 25 * std::sin(i / 40.0), p.y + 25 * std::cos(i / 55.0)};
            const GpsPoint gps = transform.pixelToGps(sway);
            TrackPoint fix;
            fix.lat = gps.lat;
            fix.lon = gps.lon;
            fix.t = t0 + std::chrono::seconds(i);
            s.tracks.rawGps.push_back(fix);
            pixels.points.push_back({sway.x, sway.y, static_cast<double>(i)});
        }
        s.tracks.modeTracks[WorkMode::gpsFact] = std::move(pixels);
        for (int i = 0; i < kLandmarks; ++i) {
            s.georef.landmarks.emplace_back(
                i + 1, GpsPoint{60.0, 30.0}, loopAt(i / double(kLandmarks) + 0.01), t0,
                LandmarkUsage::inTransform,
                LandmarkAnchorOptions{.trustLevel = GpsTrustLevel::ok, .sequence = i + 1});
        }

        input.image = benchMap();
        input.circleDiameterPx = 40;
        input.zoom = kZoom;
        MapEntity start;
        start.pixel = loopAt(0);
        input.course.start = start;
        for (int i = 1; i <= kControls; ++i) {
            input.course.controls.emplace_back(i, loopAt(i / double(kControls + 1)));
        }
        MapEntity finish;
        finish.pixel = loopAt(0.999);
        input.course.finish = finish;
        for (const PixelTrackPoint& p : s.tracks.modeTracks[WorkMode::gpsFact]->points) {
            input.trackPixels.push_back({p.x, p.y});
        }
        input.segmentsOn = true;
        input.showTrack = true;
    }

    // The builders' part of the input, taken from the controller's lists.
    void fillFromLists() {
        const MapOverlayLists& lists = controller.mapOverlayLists({.speedColor = true});
        input.trailSegments = lists.gpsSegments;
        input.tickDots = lists.gpsTickDots;
        input.landmarkSquares = lists.landmarkSquares;
    }

    void paintFrame() {
        const QSizeF size(kMapWidth * kZoom, kMapHeight * kZoom);
        // As the map stage paints: over its cached map picture, the track kept in the layer cache.
        MapCanvasPainter::paintInto(
            frame, base,
            QTransform::fromTranslate(-(size.width() - frame.width()) / 2,
                                      -(size.height() - frame.height()) / 2),
            input, size, cache);
        benchmark::DoNotOptimize(frame.constBits());
    }

    FakeAppServices fake;
    BenchPorts ports;
    FieldController controller;
    MapCanvasPainterInput input;
    QImage frame{1920, 1080, QImage::Format_ARGB32_Premultiplied};
    QImage base = [] {
        QImage map(1920, 1080, QImage::Format_ARGB32_Premultiplied);
        map.fill(Qt::white);
        return map;
    }();
    MapLayerCache cache;
};

// The builders alone: every list of a frame after the session changed.
void BM_FieldOverlayBuilders(benchmark::State& state) {
    FieldFrameSetup setup;
    for (auto _ : state) {
        setup.controller.invalidateMapOverlays();
        benchmark::DoNotOptimize(setup.controller.mapOverlayLists({.speedColor = true}));
    }
    state.counters["segments"] = static_cast<double>(
        setup.controller.mapOverlayLists({.speedColor = true}).gpsSegments.size());
}
BENCHMARK(BM_FieldOverlayBuilders)->Unit(benchmark::kMillisecond)->UseRealTime();

// A frame after a change: the builders run, then the painter.
void BM_FieldCanvasFrameAfterChange(benchmark::State& state) {
    FieldFrameSetup setup;
    for (auto _ : state) {
        setup.controller.invalidateMapOverlays();
        setup.fillFromLists();
        setup.paintFrame();
    }
}
BENCHMARK(BM_FieldCanvasFrameAfterChange)->Unit(benchmark::kMillisecond)->UseRealTime();

// A blink frame: nothing changed, so the lists of the last build are reused.
void BM_FieldCanvasBlinkFrame(benchmark::State& state) {
    FieldFrameSetup setup;
    setup.fillFromLists();
    const int buildsBefore = setup.controller.mapOverlayBuilds();
    for (auto _ : state) {
        setup.fillFromLists();
        setup.paintFrame();
    }
    state.counters["builds"] =
        static_cast<double>(setup.controller.mapOverlayBuilds() - buildsBefore);
}
BENCHMARK(BM_FieldCanvasBlinkFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace korvalt
