#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include "app/field/field_controller.h"
#include "app/field/map_paint_assembly.h"
#include "app/field/map_view.h"
#include "app/screens/field/map_stage_widget.h"
#include "app/services/fake_app_services.h"
#include "app/services/qt/qt_image_pixels.h"
#include "app/tests/support/quiet_field_ports.h"
#include "app/views/analysis_map_painter.h"
#include "bench/ui/all_threads_cpu.h"
#include "core/geo/pace_along_track.h"

// One frame of the map stage on a full-HD stage while a replay plays: a 4096 × 4096 map at zoom
// 2, 30 controls, a 10,000-point speed-coloured map-plan run and two 10,000-point compare runs,
// tick dots every 10 s, the playhead at 80 %. Figures are warm repeated frames (the blink's
// repaint: the view does not move, so the scaled map comes from the stage's cache). Time is wall
// time (UseRealTime), what the user waits for a frame; the CPU column is the calling thread's
// alone, and all_threads_cpu_ms the whole process's per frame, the painting pool's threads
// included.
namespace korvalt {
namespace {

using bench::AllThreadsCpu;

constexpr int kMapSide = 4096;
constexpr int kStageControls = 30;
constexpr int kStageTrackPoints = 10000;
constexpr QSize kStageViewSize(1920, 1080);

using NoWindow = QuietFieldPorts;

DecodedImage stageMapImage() {
    QImage image(kMapSide, kMapSide, QImage::Format_RGB32);
    image.fill(0xFFF4F1E6);
    QPainter painter(&image);
    painter.setPen(QPen(QColor(0xFF8D6E63), 3));
    for (int i = 0; i < 200; ++i) {
        painter.drawEllipse(QPointF(2048 + 900 * std::sin(i), 2048 + 900 * std::cos(i * 1.3)),
                            40.0 + i, 30.0 + i / 2.0);
    }
    painter.end();
    return DecodedImage{kMapSide, kMapSide, std::make_shared<QtImagePixels>(std::move(image))};
}

// Controls on a loop round the middle of the map, most of them in the view.
std::vector<Pixel> stageCoursePixels() {
    std::vector<Pixel> pixels;
    for (int i = 0; i <= kStageControls + 1; ++i) {
        const double a = 2 * std::numbers::pi * i / (kStageControls + 2);
        pixels.push_back({2048 + 600 * std::cos(a) + 80 * std::sin(5 * a),
                          2048 + 340 * std::sin(a) + 60 * std::cos(7 * a)});
    }
    return pixels;
}

std::vector<PixelTrackPoint> stageRunAlong(const std::vector<Pixel>& course, double phase) {
    std::vector<PixelTrackPoint> points;
    points.reserve(kStageTrackPoints);
    for (int i = 0; i < kStageTrackPoints; ++i) {
        const double f = double(i) / (kStageTrackPoints - 1) * double(course.size() - 1);
        const std::size_t leg = std::min(static_cast<std::size_t>(f), course.size() - 2);
        const double t = f - double(leg);
        const Pixel a = course[leg];
        const Pixel b = course[leg + 1];
        points.push_back({a.x + (b.x - a.x) * t + 20 * std::sin(i / 40.0 + phase),
                          a.y + (b.y - a.y) * t + 20 * std::cos(i / 55.0 + phase),
                          double(i) * (1.0 + 0.1 * phase)});
    }
    return points;
}

// The replaying session in its stage, the widget laid out and painted once.
struct Scene {
    Scene() {
        controller = std::make_unique<FieldController>(run.services(), window, FieldLaunch{});
        FieldSession& s = controller->session();
        s.map.image = stageMapImage();
        s.map.imageWidthPx = kMapSide;
        s.map.imageHeightPx = kMapSide;
        s.map.tip = Pixel{2048, 2048};
        s.scenario.workMode = WorkMode::mapPlan;
        s.scenario.stage = FieldStage::play;
        const std::vector<Pixel> pixels = stageCoursePixels();
        AnalysisCourse& course = s.course.analysisCourse;
        course.start = pixels.front();
        for (std::size_t i = 1; i < pixels.size(); ++i) {
            AnalysisControl control;
            control.pixel = pixels[i];
            control.isFinish = i + 1 == pixels.size();
            course.controls.push_back(control);
        }
        s.tracks.modeTracks[WorkMode::mapPlan] =
            PixelTrack{PixelTrackSource::gps, stageRunAlong(pixels, 0)};
        s.show.compareTracks.push_back({0xFFD81B60, "1", "Anna", stageRunAlong(pixels, 1)});
        s.show.compareTracks.push_back({0xFF2E7D32, "2", "Ivan", stageRunAlong(pixels, 2)});
        s.show.rgVizPrefs.speedColors = true;
        s.show.rgVizPrefs.tickSec = 10;
        s.show.playing = true;
        s.show.playTSec = 0.8 * kStageTrackPoints;
        stage = std::make_unique<MapStageWidget>(*controller);
        stage->resize(kStageViewSize);
        controller->setStageSize({double(kStageViewSize.width()), double(kStageViewSize.height())});
        applyZoom(s.map, *s.map.stageSize, 2.0);
        frame = QImage(kStageViewSize, QImage::Format_ARGB32_Premultiplied);
    }
    ~Scene() {
        stage.reset();
        controller.reset();
    }
    FieldSession& session() { return controller->session(); }

    // The assembly, with the speed segments the segment builder gives each speed-coloured track
    // (pace colours from paceAlongPixelTrack), built here until that builder lands.
    AnalysisMapPainterInput assemble(bool speedSegments = true) {
        FieldSession& s = session();
        const MapPaintFrame f = mapPaintFrame(s, *s.map.stageSize, 1.0, 0, 0);
        AnalysisMapPainterInput in = analysisPaint(s, f);
        for (PaintedModeTrack& t : in.modeTracks) {
            if (!speedSegments) {
                break;
            }
            if (t.speedSegments && t.segments.empty()) {
                for (const PaceSegment& p :
                     paceAlongPixelTrack(t.points, t.playheadSec, std::nullopt, 4.0, 8.0)) {
                    if (p.pace) {
                        t.segments.push_back({p.a, p.b, paceColorArgb(4.0, *p.pace, 8.0)});
                    }
                }
            }
        }
        return in;
    }

    FakeAppServices run;
    NoWindow window;
    std::unique_ptr<FieldController> controller;
    std::unique_ptr<MapStageWidget> stage;
    QImage frame;
};

// The assembly alone: the painter's input with its three tracks, runners and tick dots; with
// the argument 1 also the speed segments of the three tracks.
void BM_MapStageAssembly(benchmark::State& state) {
    Scene scene;
    const AllThreadsCpu cpu(state);
    for (auto _ : state) {
        AnalysisMapPainterInput in = scene.assemble(state.range(0) != 0);
        benchmark::DoNotOptimize(in.modeTracks.data());
    }
}
BENCHMARK(BM_MapStageAssembly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Assembly and painting of one frame as the stage draws it: the map scaled once for the view
// and kept, the painter over it with the speed-coloured tracks.
void BM_MapStageFrame(benchmark::State& state) {
    Scene scene;
    FieldSession& s = scene.session();
    const MapLayout l = layout(s.map, *s.map.stageSize);
    QPixmap background(kStageViewSize);
    {
        QPainter p(&background);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(l.left, l.top, l.drawnWidth, l.drawnHeight), qtImage(*s.map.image));
    }
    const AllThreadsCpu cpu(state);
    for (auto _ : state) {
        AnalysisMapPainterInput in = scene.assemble();
        in.image = DecodedImage{};
        QPainter painter(&scene.frame);
        painter.drawPixmap(0, 0, background);
        painter.translate(l.left, l.top);
        AnalysisMapPainter::paint(painter, in, QSizeF(l.drawnWidth, l.drawnHeight));
        painter.end();
        benchmark::DoNotOptimize(scene.frame.constBits());
    }
}
BENCHMARK(BM_MapStageFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frame as the stage now paints it, in bands on the thread pool into a frame image that
// then goes onto the stage (here another image) in one opaque copy. With the argument 0 the
// cached map is first copied into the frame on the calling thread; with 1 each band copies its
// own rows of it, as the stage does.
void BM_MapStageFrameInBands(benchmark::State& state) {
    Scene scene;
    FieldSession& s = scene.session();
    const MapLayout l = layout(s.map, *s.map.stageSize);
    QImage background(kStageViewSize, QImage::Format_ARGB32_Premultiplied);
    background.fill(MapStageWidget::kBackground);
    {
        QPainter p(&background);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(l.left, l.top, l.drawnWidth, l.drawnHeight), qtImage(*s.map.image));
    }
    QImage frame(kStageViewSize, QImage::Format_ARGB32_Premultiplied);
    const QTransform pan = QTransform::fromTranslate(l.left, l.top);
    const QSizeF drawn(l.drawnWidth, l.drawnHeight);
    const bool copyInBands = state.range(0) != 0;
    const AllThreadsCpu cpu(state);
    for (auto _ : state) {
        AnalysisMapPainterInput in = scene.assemble();
        in.image = DecodedImage{};
        if (copyInBands) {
            AnalysisMapPainter::paintInto(frame, background, pan, in, drawn);
        } else {
            std::memcpy(frame.bits(), background.constBits(),
                        static_cast<std::size_t>(background.sizeInBytes()));
            AnalysisMapPainter::paintInto(frame, pan, in, drawn);
        }
        QPainter painter(&scene.frame);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QPointF(0, 0), frame);
        painter.end();
        benchmark::DoNotOptimize(scene.frame.constBits());
    }
}
BENCHMARK(BM_MapStageFrameInBands)
    ->ArgName("copy_in_bands")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The stage widget's own repaint at a blink, whatever way it paints, with the speed segments the
// controller's segment builder gives the three tracks.
void BM_MapStageWidgetBlinkRepaint(benchmark::State& state) {
    Scene scene;
    scene.stage->render(&scene.frame);
    const AllThreadsCpu cpu(state);
    for (auto _ : state) {
        scene.stage->render(&scene.frame);
        benchmark::DoNotOptimize(scene.frame.constBits());
    }
}
BENCHMARK(BM_MapStageWidgetBlinkRepaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// A repaint after every zoom step, when the scaled map is made anew: what a wheel notch or a
// pinch frame costs.
void BM_MapStageWidgetRepaintAfterZoom(benchmark::State& state) {
    Scene scene;
    FieldSession& s = scene.session();
    bool in = true;
    const AllThreadsCpu cpu(state);
    for (auto _ : state) {
        nudgeZoomKeyboard(s.map, in);
        in = !in;
        scene.stage->render(&scene.frame);
        benchmark::DoNotOptimize(scene.frame.constBits());
    }
}
BENCHMARK(BM_MapStageWidgetRepaintAfterZoom)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace korvalt
