#pragma once

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QSize>
#include <QThreadPool>
#include <QTransform>

#include <optional>
#include <variant>

#include "app/view_models/map_painter_inputs.h"
#include "app/views/map_layer_cache.h"

namespace korvalt {

// The view a stage picture is made for: the map image (by its cache key), the stage's size, the
// pan, the scale, the turn and the device pixel ratio.
struct MapStageView {
    qint64 image = 0;
    QSize size;
    double left = 0.0;
    double top = 0.0;
    double scale = 0.0;
    double rotationDeg = 0.0;
    QPointF pivot;
    qreal ratio = 1.0;
    bool operator==(const MapStageView&) const = default;
};

// The stage's frames: the course and tracks painted over the picture of the scaled map. A frame
// of an ordinary session is painted at once, on the window's thread and the painting threads. A
// frame of a session far beyond any real one (hundreds of thousands of track points, a thousand
// controls and as many landmarks) takes longer than a turn of the window may; it is painted on a
// thread of its own while the stage goes on showing what it has, and `ready` tells the stage to
// show it. Such a frame is painted again only when its input or view changed.
class MapStageFrames : public QObject {
    Q_OBJECT

  public:
    using Input = std::variant<AnalysisMapPainterInput, MapCanvasPainterInput>;

    explicit MapStageFrames(QObject* parent = nullptr);
    // Waits for a frame being painted aside.
    ~MapStageFrames() override;

    // Brings `frame` up to date for `input` (its map image already in `background`, the picture
    // of `view`), drawn at `pan` in a map of `drawn` logical pixels. False while a frame is
    // painted aside: the one asked for now when it is large, or an earlier one. `ready` follows
    // once that one is done, and the stage asks again.
    bool paint(Input input, const QImage& background, const MapStageView& view,
               const QTransform& pan, const QSizeF& drawn);

    // The last frame painted, and its view.
    const QImage& frame() const { return frame_; }
    const std::optional<MapStageView>& frameView() const { return frameView_; }
    // Whether a frame is being painted aside.
    bool paintingAside() const { return aside_; }

    // Whether a frame of `input` is painted aside: its strokes and marks would hold the window
    // longer than a turn should take.
    static bool paintsAside(const Input& input);

  Q_SIGNALS:
    void ready();

  private:
    // Paints `input` into `target` over `background` with the layer cache of its painter, and
    // lets the other painter's cache go.
    void paintInto(QImage& target, const Input& input, const QImage& background,
                   const QTransform& pan, const QSizeF& drawn);
    void finishAside(QImage target, Input input, const MapStageView& view);

    QImage frame_;
    std::optional<MapStageView> frameView_;
    // The other buffer a frame painted aside goes into.
    QImage spare_;
    // The tracks of the last frame, kept while the stage repaints for the blink and the replay;
    // one cache per painter, the other one's let go. Used by the frame painted aside alone
    // while there is one.
    MapLayerCache analysisLayers_;
    MapLayerCache canvasLayers_;
    // The input of the last frame painted aside, which a repeated paint is compared with.
    std::optional<Input> asideInput_;
    bool aside_ = false;
    // One thread, so frames painted aside never overlap.
    QThreadPool thread_;
};

}  // namespace korvalt
