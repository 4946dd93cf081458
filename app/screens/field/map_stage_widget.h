#pragma once

#include <QImage>
#include <QPointF>
#include <QWidget>

#include <optional>

#include "app/field/field_frame_values.h"
#include "app/screens/field/map_stage_frames.h"

class QKeyEvent;
class QNativeGestureEvent;
class QTouchEvent;
class QSlider;
class QTimer;

namespace korvalt {

class CompassInfoPanel;
class PlaybackBarWidget;
class FieldController;
class ScenarioFooterBar;
class ShowModeBanner;

// What the stage shows over the map besides the painting.
struct MapStageChrome {
    std::optional<QString> bannerTitle;
    // The anchor panel, shown only with a count.
    std::optional<int> anchorCount;
    std::optional<QString> footer;
    std::optional<PlaybackBar> playback;
};

// The body of the field screen while a map is loaded: the map painting of the controller at its
// zoom and pan, with the Show banner, the anchor panel, the footer and the playback slider over
// it. Mouse, touch, native pinch, wheel and zoom keys go to the controller as plain events.
//
// The map image is scaled once per view (size, zoom, pan, turn) into a cached stage-sized
// picture; the painters then draw only the course and the tracks, so the blink can repaint four
// times a second without scaling a large map again. A pan by whole device pixels moves that
// picture and scales only the strips that came into view. Each frame is painted in bands on several
// threads into a frame image that starts as a copy of that picture (copied band by band on the
// same threads), and goes onto the stage in one opaque copy.
//
// A frame of a session far beyond any real one (hundreds of thousands of track points, a thousand
// controls and as many landmarks) is painted aside on a thread of its own, so no turn of the
// window waits for it: meanwhile the stage shows the last frame moved and scaled to the view as a
// zoom step does, or the map alone before there is one.
//
// A zoom step by wheel, keys or pinch first shows the last full frame rescaled to the new view
// (the map scaled roughly where that frame did not reach), which costs a few milliseconds, and
// paints the frame at full quality once no zoom step came for `kZoomSettleMs`: a burst of wheel
// notches or a pinch then never waits for the map to be scaled again and the tracks stroked anew
// at each step.
class MapStageWidget : public QWidget {
    Q_OBJECT

  public:
    static constexpr QRgb kBackground = 0xFF121212;
    // How long after the last zoom step the frame is painted at full quality again.
    static constexpr int kZoomSettleMs = 150;

    explicit MapStageWidget(FieldController& controller, QWidget* parent = nullptr);
    ~MapStageWidget() override;

    void setChrome(const MapStageChrome& chrome);
    QSlider* playSlider() const;

    // One keyboard zoom step, as the zoom keys give it.
    void zoomStep(bool zoomIn);
    // Whether the frame shown is the rescaled one of a zoom that has not settled yet.
    bool zoomSettling() const;
    // Ends the zoom's rescaled frames now and paints at full quality; the settle timer's work.
    void settleZoom();

    // Whether a frame is being painted aside, as a session far beyond any real one has them.
    bool framePaintedAside() const;

    // Ctrl with "=", "+" or keypad plus zooms in, with "-" or keypad minus out; none for any
    // other key.
    static std::optional<bool> zoomKeyStep(const QKeyEvent& event);

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

  private:
    void placeChrome();
    // Makes the stage-sized picture under the overlays anew when the view changed: the stage's
    // background with the map image scaled (and turned) into it, in device pixels.
    void updateBackground(double rotationDeg, const std::optional<QPointF>& pivotImagePx);
    // How far the kept picture moves to become the one of `key`, when only the pan changed and by
    // whole device pixels.
    std::optional<QPoint> backgroundShift(const MapStageView& key) const;
    // Runs a zoom input and, when it changed the zoom, shows rescaled frames until it settles.
    template <class Zoom>
    void zoomWith(Zoom&& zoom);
    // The last full frame rescaled to the current view, when the view differs from it by zoom
    // and pan alone; false when there is none to rescale.
    bool paintZoomPreview(QPainter& painter);
    bool touchEvent(QTouchEvent* event);
    bool nativeGestureEvent(QNativeGestureEvent* event);

    FieldController& c_;
    ShowModeBanner* banner_;
    CompassInfoPanel* anchors_;
    ScenarioFooterBar* footer_;
    PlaybackBarWidget* playBar_;

    // Opaque, premultiplied ARGB like the frame, so the bands copy it row by row.
    QImage background_;
    // The background's other buffer, which a pan moves its pixels into.
    QImage backgroundSpare_;
    std::optional<MapStageView> backgroundKey_;
    // The frames over the background; the last one, painted at full quality for its view, is
    // what zoom steps rescale until they settle.
    MapStageFrames* frames_;
    QImage preview_;
    QTimer* zoomSettle_;

    // A pan drag of the middle or right button, or of the left one with Space held.
    std::optional<QPointF> panFrom_;
    bool spaceHeld_ = false;
    bool mousePressed_ = false;
    // Wheel angle not yet spent on a whole notch.
    int wheelRest_ = 0;
    // Touch points and the pinch as the router sees them.
    int touchPoints_ = 0;
    double pinchStartDistance_ = 0.0;
    double nativeScale_ = 1.0;
};

}  // namespace korvalt
