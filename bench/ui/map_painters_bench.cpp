#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <type_traits>

#include "app/scenario/corridor_session.h"
#include "app/services/qt/qt_image_pixels.h"
#include "app/view_models/map_painter_inputs.h"
#include "app/views/analysis_map_painter.h"
#include "app/views/map_canvas_painter.h"
#include "app/views/map_layer_cache.h"
#include "bench/ui/all_threads_cpu.h"
#include "core/geo/compare_tracks.h"
#include "core/geo/pace_along_track.h"

// One frame of each map painter on a full-HD stage: a 4000 × 3000 map at zoom 1.5, 30 controls,
// a 10,000-point speed-coloured run with a segment per pair of points, tick dots every 10 s and
// the playhead at 80 %, three faded compare runs and the corridor fog. Figures are warm repeated
// frames into the same image.
namespace korvalt {
namespace {

constexpr int kPaintersMapWidth = 4000;
constexpr int kPaintersMapHeight = 3000;
constexpr double kPaintersZoom = 1.5;
constexpr double kDiameter = 40;
constexpr int kPaintersControls = 30;
constexpr int kPaintersTrackPoints = 10000;

DecodedImage paintersMapImage() {
    QImage image(kPaintersMapWidth, kPaintersMapHeight, QImage::Format_RGB32);
    image.fill(0xFFF4F1E6);
    QPainter painter(&image);
    painter.setPen(QPen(QColor(0xFF8D6E63), 3));
    for (int i = 0; i < 200; ++i) {  // contour-like lines, so the image is not one colour
        painter.drawEllipse(QPointF(2000 + 900 * std::sin(i), 1500 + 700 * std::cos(i * 1.3)),
                            40.0 + i, 30.0 + i / 2.0);
    }
    painter.end();
    return DecodedImage{kPaintersMapWidth, kPaintersMapHeight,
                        std::make_shared<QtImagePixels>(std::move(image))};
}

// Controls on a loop round the middle of the map, most of them in the view.
std::vector<Pixel> paintersCoursePixels() {
    std::vector<Pixel> pixels;
    for (int i = 0; i <= kPaintersControls + 1; ++i) {
        const double a = 2 * std::numbers::pi * i / (kPaintersControls + 2);
        pixels.push_back({2000 + 750 * std::cos(a) + 120 * std::sin(5 * a),
                          1500 + 420 * std::sin(a) + 90 * std::cos(7 * a)});
    }
    return pixels;
}

// A run of `count` points, one a second, weaving along the course.
std::vector<PixelTrackPoint> paintersRunAlong(const std::vector<Pixel>& course, int count,
                                              double phase) {
    std::vector<PixelTrackPoint> points;
    points.reserve(count);
    for (int i = 0; i < count; ++i) {
        const double f = static_cast<double>(i) / (count - 1) * (course.size() - 1);
        const std::size_t leg = std::min(static_cast<std::size_t>(f), course.size() - 2);
        const double t = f - leg;
        const Pixel a = course[leg];
        const Pixel b = course[leg + 1];
        points.push_back({a.x + (b.x - a.x) * t + 25 * std::sin(i / 40.0 + phase),
                          a.y + (b.y - a.y) * t + 25 * std::cos(i / 55.0 + phase),
                          static_cast<double>(i) * (1.0 + 0.1 * phase)});
    }
    return points;
}

std::vector<ColoredPixelSegment> segmentsOf(const std::vector<PixelTrackPoint>& points) {
    std::vector<ColoredPixelSegment> segments;
    for (const PaceSegment& s : paceAlongPixelTrack(points, std::nullopt, 1.2, 4.0, 8.0)) {
        segments.push_back({s.a, s.b, s.pace ? paceColorArgb(4.0, *s.pace, 8.0) : 0xFF9E9E9E});
    }
    return segments;
}

PaintedModeTrack paintedTrack(std::vector<PixelTrackPoint> points, std::uint32_t color,
                              bool dimmed) {
    PaintedModeTrack track;
    const double playhead = points.back().tSec * 0.8;
    track.segments = segmentsOf(points);
    track.tickDots = dimmed ? std::vector<Pixel>{} : tickDotsAlongTrack(points, playhead, 10.0);
    track.points = std::move(points);
    track.color = color;
    track.playheadSec = playhead;
    track.runnerPixel = Pixel{2000, 1500};
    track.headingRad = 0.3;
    track.label = dimmed ? "Rival" : "You";
    track.speedSegments = true;
    track.dimmed = dimmed;
    track.runnerDisk = dimmed;
    return track;
}

AnalysisMapPainterInput analysisInput(bool denseCompare) {
    const std::vector<Pixel> pixels = paintersCoursePixels();
    AnalysisMapPainterInput input;
    input.image = paintersMapImage();
    input.imageWidthPx = kPaintersMapWidth;
    input.imageHeightPx = kPaintersMapHeight;
    input.circleDiameterPx = kDiameter;
    input.zoom = kPaintersZoom;
    input.course.start = pixels.front();
    for (std::size_t i = 1; i + 1 < pixels.size(); ++i) {
        AnalysisControl control;
        control.pixel = pixels[i];
        input.course.controls.push_back(control);
    }
    AnalysisControl finish;
    finish.pixel = pixels.back();
    finish.isFinish = true;
    input.course.controls.push_back(finish);
    input.selectedControlIndex = 4;

    input.modeTracks.push_back(
        paintedTrack(paintersRunAlong(pixels, kPaintersTrackPoints, 0), 0xFFEF6C00, false));
    for (int i = 1; i <= 3; ++i) {
        std::vector<PixelTrackPoint> rival;
        if (denseCompare) {
            rival = paintersRunAlong(pixels, kPaintersTrackPoints, i);
        } else {
            CompareParticipant participant;
            participant.id = std::to_string(i);
            for (int c = 1; c <= kPaintersControls; ++c) {
                participant.splits.push_back(std::chrono::seconds(c * (300 + 20 * i)));
            }
            participant.finishAt = std::chrono::seconds((kPaintersControls + 1) * (300 + 20 * i));
            rival = comparePixelTrack(pixels, participant, std::nullopt);
        }
        input.modeTracks.push_back(paintedTrack(std::move(rival), 0xFF8E24AA, true));
    }
    input.corridorClearPath = CorridorSession(8.0, 60.0).clearPathFor(input.course);
    input.highlightedLeg = std::pair{pixels[4], pixels[5]};
    input.highlightedLegLabel = "+1:05";
    return input;
}

MapCanvasPainterInput canvasInput() {
    const std::vector<Pixel> pixels = paintersCoursePixels();
    MapCanvasPainterInput input;
    input.image = paintersMapImage();
    input.circleDiameterPx = kDiameter;
    input.zoom = kPaintersZoom;
    MapEntity start;
    start.pixel = pixels.front();
    input.course.start = start;
    for (std::size_t i = 1; i + 1 < pixels.size(); ++i) {
        ControlEntity control(static_cast<int>(i), pixels[i]);
        control.kpNumber = 30 + static_cast<int>(i);
        input.course.controls.push_back(control);
    }
    MapEntity finish;
    finish.pixel = pixels.back();
    input.course.finish = finish;
    const std::vector<PixelTrackPoint> run = paintersRunAlong(pixels, kPaintersTrackPoints, 0);
    for (const PixelTrackPoint& p : run) {
        input.trackPixels.push_back({p.x, p.y});
    }
    input.trailSegments = segmentsOf(run);
    input.tickDots = tickDotsAlongTrack(run, std::nullopt, 10.0);
    input.segmentsOn = true;
    input.showTrack = true;
    input.runnerPixel = Pixel{2000, 1500};
    input.showRunnerRing = true;
    for (int i = 0; i < 10; ++i) {
        input.landmarkSquares.push_back(
            {{1500.0 + 100 * i, 1400}, 0xFF6D4C41, 1.0, "L" + std::to_string(i), std::nullopt});
    }
    input.mePixel = Pixel{2050, 1550};
    input.headingRad = 1.0;
    input.meColor = 0xFF00897B;
    input.accuracyRadiusPx = 30;
    return input;
}

// The 1920 × 1080 view over the middle of the map.
QImage frameImage() {
    return QImage(1920, 1080, QImage::Format_ARGB32_Premultiplied);
}

QTransform centredPan(const QImage& frame) {
    const QSizeF size(kPaintersMapWidth * kPaintersZoom, kPaintersMapHeight * kPaintersZoom);
    return QTransform::fromTranslate(-(size.width() - frame.width()) / 2,
                                     -(size.height() - frame.height()) / 2);
}

using bench::AllThreadsCpu;

// Through one painter on the calling thread.
template <class Input>
void paintPainterFrames(benchmark::State& state, const Input& input,
                        void (*paint)(QPainter&, const Input&, const QSizeF&)) {
    QImage frame = frameImage();
    const QSizeF size(kPaintersMapWidth * kPaintersZoom, kPaintersMapHeight * kPaintersZoom);
    const QTransform pan = centredPan(frame);
    const AllThreadsCpu cpu(state);
    for (auto _ : state) {
        QPainter painter(&frame);
        painter.setTransform(pan);
        paint(painter, input, size);
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
}

// In bands on the thread pool, as the map stage paints its frame.
template <class Input>
void paintFramesInBands(benchmark::State& state, const Input& input,
                        void (*paintInto)(QImage&, const QTransform&, const Input&,
                                          const QSizeF&)) {
    QImage frame = frameImage();
    const QSizeF size(kPaintersMapWidth * kPaintersZoom, kPaintersMapHeight * kPaintersZoom);
    const QTransform pan = centredPan(frame);
    const AllThreadsCpu cpu(state);
    for (auto _ : state) {
        paintInto(frame, pan, input, size);
        benchmark::DoNotOptimize(frame.constBits());
    }
}

// Wall time (UseRealTime) is what the user waits for a frame; the CPU column is the calling
// thread's alone, so for the banded frames it leaves out the pool's workers.
void BM_AnalysisMapFrame(benchmark::State& state) {
    paintPainterFrames(state, analysisInput(false), &AnalysisMapPainter::paint);
}
BENCHMARK(BM_AnalysisMapFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AnalysisMapFrameInBands(benchmark::State& state) {
    paintFramesInBands(state, analysisInput(false), &AnalysisMapPainter::paintInto);
}
BENCHMARK(BM_AnalysisMapFrameInBands)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with each compare run a dense 10,000-point track of its own.
void BM_AnalysisMapFrameDenseCompare(benchmark::State& state) {
    paintPainterFrames(state, analysisInput(true), &AnalysisMapPainter::paint);
}
BENCHMARK(BM_AnalysisMapFrameDenseCompare)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AnalysisMapFrameDenseCompareInBands(benchmark::State& state) {
    paintFramesInBands(state, analysisInput(true), &AnalysisMapPainter::paintInto);
}
BENCHMARK(BM_AnalysisMapFrameDenseCompareInBands)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MapCanvasFrame(benchmark::State& state) {
    paintPainterFrames(state, canvasInput(), &MapCanvasPainter::paint);
}
BENCHMARK(BM_MapCanvasFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MapCanvasFrameInBands(benchmark::State& state) {
    paintFramesInBands(state, canvasInput(), &MapCanvasPainter::paintInto);
}
BENCHMARK(BM_MapCanvasFrameInBands)->Unit(benchmark::kMillisecond)->UseRealTime();

// As the map stage paints: over a picture of the map scaled once for the view, in bands, the
// tracks kept in a cache from frame to frame (`cached`) or stroked anew in every frame.
template <class Input, class Step>
void paintStageFrames(benchmark::State& state, Input input, bool cached, Step step) {
    QImage frame = frameImage();
    const QSizeF size(kPaintersMapWidth * kPaintersZoom, kPaintersMapHeight * kPaintersZoom);
    const QTransform pan = centredPan(frame);
    QImage base = frameImage();
    base.fill(0xFF90A4AE);
    {
        QPainter painter(&base);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.setTransform(pan);
        painter.drawImage(QRectF(QPointF(0, 0), size), qtImage(input.image));
    }
    input.image = {};
    MapLayerCache cache;
    const AllThreadsCpu cpu(state);
    for (auto _ : state) {
        step(input);
        if (cached) {
            Input::Painter::paintInto(frame, base, pan, input, size, cache);
        } else {
            Input::Painter::paintInto(frame, base, pan, input, size);
        }
        benchmark::DoNotOptimize(frame.constBits());
    }
}

struct StageAnalysisInput : AnalysisMapPainterInput {
    using Painter = AnalysisMapPainter;
};
struct StageCanvasInput : MapCanvasPainterInput {
    using Painter = MapCanvasPainter;
};

// The blink and hover repaints: the same scene frame after frame. Argument: 1 through the cache.
void BM_AnalysisMapStageFrameUnchanged(benchmark::State& state) {
    paintStageFrames(state, StageAnalysisInput{analysisInput(false)}, state.range(0) != 0,
                     [](StageAnalysisInput&) {});
}
BENCHMARK(BM_AnalysisMapStageFrameUnchanged)
    ->ArgName("cached")
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The replay: each frame moves every playhead one second on, the tracks cut at it with their
// pieces and tick dots, from the middle of the run (wrapping round to the start at its end). The
// cutting is timed too; it is small beside the painting.
void BM_AnalysisMapStageFrameReplay(benchmark::State& state) {
    StageAnalysisInput input{analysisInput(false)};
    std::vector<std::vector<ColoredPixelSegment>> whole;
    for (const PaintedModeTrack& track : input.modeTracks) {
        whole.push_back(track.segments);
    }
    double sec = input.modeTracks.front().points.back().tSec * 0.5;
    paintStageFrames(state, std::move(input), state.range(0) != 0, [&](StageAnalysisInput& in) {
        sec += 1.0;
        if (sec > in.modeTracks.front().points.back().tSec) {
            sec = 0.0;
        }
        for (std::size_t i = 0; i < in.modeTracks.size(); ++i) {
            PaintedModeTrack& track = in.modeTracks[i];
            track.playheadSec = sec;
            const auto shown =
                std::count_if(track.points.begin(), track.points.end(),
                              [&](const PixelTrackPoint& p) { return p.tSec <= sec; });
            const auto pieces = std::min<std::size_t>(
                whole[i].size(),
                static_cast<std::size_t>(std::max<long>(0, static_cast<long>(shown) - 1)));
            track.segments.assign(whole[i].begin(), whole[i].begin() + pieces);
            if (!track.dimmed) {
                track.tickDots = tickDotsAlongTrack(track.points, sec, 10.0);
            }
        }
    });
}
BENCHMARK(BM_AnalysisMapStageFrameReplay)
    ->ArgName("cached")
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_MapCanvasStageFrameUnchanged(benchmark::State& state) {
    paintStageFrames(state, StageCanvasInput{canvasInput()}, state.range(0) != 0,
                     [](StageCanvasInput&) {});
}
BENCHMARK(BM_MapCanvasStageFrameUnchanged)
    ->ArgName("cached")
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The two shares of the map stage's cost of a frame (MapStageFrames::paintsAside) at its bound:
// a track of 200,000 points alone (argument 0), and a thousand controls with as many labelled
// landmark squares alone (argument 1), a session at the bounds of what a package may hold. Each
// frame is painted as the stage paints one whose input changed: in bands over the scaled map,
// nothing kept from the frame before. Their ratio is what MapStageFrames counts a mark as.
template <class Input>
Input asideCostShare(bool marks) {
    Input input;
    input.image = paintersMapImage();
    input.circleDiameterPx = kDiameter;
    input.zoom = kPaintersZoom;
    if (!marks) {
        const std::vector<PixelTrackPoint> run =
            paintersRunAlong(paintersCoursePixels(), 200'000, 0);
        if constexpr (std::is_same_v<Input, StageCanvasInput>) {
            for (const PixelTrackPoint& p : run) {
                input.trackPixels.push_back({p.x, p.y});
            }
            input.showTrack = true;
        } else {
            PaintedModeTrack track;
            track.points = run;
            track.color = 0xFFEF6C00;
            input.modeTracks.push_back(std::move(track));
        }
        return input;
    }
    // Spread over the part of the map in view, 32 image pixels apart.
    for (int i = 0; i < 1000; ++i) {
        const Pixel at{1380.0 + 32 * (i % 40), 1150.0 + 32 * (i / 40)};
        if constexpr (std::is_same_v<Input, StageCanvasInput>) {
            ControlEntity control(i + 1, at);
            control.kpNumber = 31 + i;
            input.course.controls.push_back(control);
        } else {
            AnalysisControl control;
            control.pixel = at;
            control.label = i + 1;
            input.course.controls.push_back(control);
        }
        input.landmarkSquares.push_back(
            {{at.x + 16, at.y + 16}, 0xFF6D4C41, 1.0, "L" + std::to_string(i + 1), std::nullopt});
    }
    return input;
}

void BM_MapCanvasStageFrameAtTheAsideCost(benchmark::State& state) {
    paintStageFrames(state, asideCostShare<StageCanvasInput>(state.range(0) != 0), false,
                     [](StageCanvasInput&) {});
}
BENCHMARK(BM_MapCanvasStageFrameAtTheAsideCost)
    ->ArgName("marks")
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_AnalysisMapStageFrameAtTheAsideCost(benchmark::State& state) {
    StageAnalysisInput input = asideCostShare<StageAnalysisInput>(state.range(0) != 0);
    input.imageWidthPx = kPaintersMapWidth;
    input.imageHeightPx = kPaintersMapHeight;
    paintStageFrames(state, std::move(input), false, [](StageAnalysisInput&) {});
}
BENCHMARK(BM_AnalysisMapStageFrameAtTheAsideCost)
    ->ArgName("marks")
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Where an analysis frame's time goes, one layer at a time on the calling thread: the map image
// alone, then the overlays without the image, without the fog, without the tracks.
enum class Layers { imageOnly, overlays, overlaysWithoutFog, overlaysWithoutTracks };

void BM_AnalysisMapLayers(benchmark::State& state) {
    AnalysisMapPainterInput input = analysisInput(false);
    switch (static_cast<Layers>(state.range(0))) {
        case Layers::imageOnly: {
            AnalysisMapPainterInput imageOnly;
            imageOnly.image = input.image;
            imageOnly.imageWidthPx = kPaintersMapWidth;
            imageOnly.imageHeightPx = kPaintersMapHeight;
            imageOnly.circleDiameterPx = kDiameter;
            imageOnly.zoom = kPaintersZoom;
            input = std::move(imageOnly);
            break;
        }
        case Layers::overlays:
            input.image = {};
            break;
        case Layers::overlaysWithoutFog:
            input.image = {};
            input.corridorClearPath.reset();
            break;
        case Layers::overlaysWithoutTracks:
            input.image = {};
            input.modeTracks.clear();
            break;
    }
    paintPainterFrames(state, input, &AnalysisMapPainter::paint);
}
BENCHMARK(BM_AnalysisMapLayers)
    ->ArgName("layers")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace korvalt
