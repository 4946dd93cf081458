#include "app/screens/field/map_stage_frames.h"

#include <QMetaObject>

#include <cstddef>
#include <utility>

#include "app/views/analysis_map_painter.h"
#include "app/views/map_canvas_painter.h"

namespace korvalt {

namespace {

// What a frame costs, counted in track points: a mark (a control with its number, a landmark
// square with its label, a handle) costs about as much as 160 points of a track, as its shapes
// and text are worked out and rasterised one by one (bench/ui/map_painters_bench.cpp,
// *StageFrameAtTheAsideCost: a thousand controls with as many landmarks take 1.6 to 1.8 times as
// long as 200,000 points in both painters), so marks alone at the bounds of a package send a
// frame aside as a track beyond any real one does. Past this a frame takes some tens of
// milliseconds even on a quiet machine, and a busy one may double that; the longest real session
// (a day's run at a fix a second, a course of a hundred controls) stays far below it.
constexpr std::size_t kAsideCost = 200'000;
constexpr std::size_t kMarkCost = 160;

std::size_t costOf(const AnalysisMapPainterInput& in) {
    std::size_t points = in.extraPolyline ? in.extraPolyline->size() : 0;
    for (const PaintedModeTrack& track : in.modeTracks) {
        points += track.points.size() + track.segments.size() + track.tickDots.size();
    }
    const std::size_t marks = in.course.controls.size() + in.landmarkSquares.size() +
                              in.markingSquares.size() + in.supportCrosses.size() +
                              in.fitLockHandles.size();
    return points + marks * kMarkCost;
}

std::size_t costOf(const MapCanvasPainterInput& in) {
    const std::size_t points = in.trackPixels.size() + in.trailSegments.size() + in.tickDots.size();
    const std::size_t marks = in.course.controls.size() + in.landmarkSquares.size();
    return points + marks * kMarkCost;
}

}  // namespace

MapStageFrames::MapStageFrames(QObject* parent) : QObject(parent) {
    thread_.setMaxThreadCount(1);
}

MapStageFrames::~MapStageFrames() {
    // The frame painted aside holds the caches and buffers of this object.
    thread_.waitForDone();
}

bool MapStageFrames::paintsAside(const Input& input) {
    return std::visit([](const auto& in) { return costOf(in) > kAsideCost; }, input);
}

void MapStageFrames::paintInto(QImage& target, const Input& input, const QImage& background,
                               const QTransform& pan, const QSizeF& drawn) {
    if (target.size() != background.size() || target.format() != background.format()) {
        target = QImage(background.size(), background.format());
    }
    target.setDevicePixelRatio(background.devicePixelRatio());
    if (const auto* analysis = std::get_if<AnalysisMapPainterInput>(&input)) {
        canvasLayers_.clear();
        AnalysisMapPainter::paintInto(target, background, pan, *analysis, drawn, analysisLayers_);
    } else {
        analysisLayers_.clear();
        MapCanvasPainter::paintInto(target, background, pan, std::get<MapCanvasPainterInput>(input),
                                    drawn, canvasLayers_);
    }
}

bool MapStageFrames::paint(Input input, const QImage& background, const MapStageView& view,
                           const QTransform& pan, const QSizeF& drawn) {
    if (aside_) {
        return false;
    }
    if (!paintsAside(input)) {
        asideInput_.reset();
        paintInto(frame_, input, background, pan, drawn);
        frameView_ = view;
        return true;
    }
    if (asideInput_ && frameView_ == view && *asideInput_ == input && !frame_.isNull()) {
        return true;
    }
    // The picture is shared, not copied: should the stage change its own meanwhile, it copies it
    // first.
    aside_ = true;
    thread_.start([this, target = std::move(spare_), input = std::move(input), background, view,
                   pan, drawn]() mutable {
        paintInto(target, input, background, pan, drawn);
        QMetaObject::invokeMethod(
            this,
            [this, target = std::move(target), input = std::move(input), view]() mutable {
                finishAside(std::move(target), std::move(input), view);
            },
            Qt::QueuedConnection);
    });
    return false;
}

void MapStageFrames::finishAside(QImage target, Input input, const MapStageView& view) {
    spare_ = std::exchange(frame_, std::move(target));
    frameView_ = view;
    asideInput_ = std::move(input);
    aside_ = false;
    Q_EMIT ready();
}

}  // namespace korvalt
