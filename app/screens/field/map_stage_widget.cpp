#include "app/screens/field/map_stage_widget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QTouchEvent>
#include <QWheelEvent>

#include <cmath>
#include <variant>

#include "app/field/field_controller.h"
#include "app/field/map_view.h"
#include "app/screens/field/field_frame_widgets.h"
#include "app/services/qt/qt_image_pixels.h"
#include "app/views/map_frame_bands.h"

namespace korvalt {

namespace {

// One wheel notch, in eighths of a degree.
constexpr int kWheelNotch = 120;
// The playback bar's distance from the stage's sides and from the bottom or the footer.
constexpr int kPlayBarMargin = 8;
// The Show banner's distance from the stage's left, top and right edges, and the anchor card's
// from its top and right edges.
constexpr int kChromeInset = 4;

StageOffset offsetOf(const QPointF& p) {
    return {p.x(), p.y()};
}

unsigned buttonsOf(Qt::MouseButtons buttons) {
    unsigned mask = 0;
    if (buttons & Qt::LeftButton) {
        mask |= kPrimaryButton;
    }
    if (buttons & Qt::RightButton) {
        mask |= kSecondaryButton;
    }
    if (buttons & Qt::MiddleButton) {
        mask |= kMiddleButton;
    }
    return mask;
}

PointerDevice deviceOf(const QPointingDevice* device) {
    if (device != nullptr && device->type() == QInputDevice::DeviceType::Stylus) {
        return PointerDevice::stylus;
    }
    return PointerDevice::touch;
}

// The turn the analysis painting gives the map image, and its pivot in image pixels.
bool turnsImage(double rotationDeg, const std::optional<QPointF>& pivot) {
    return pivot && std::isfinite(pivot->x()) && std::isfinite(pivot->y()) &&
           std::isfinite(rotationDeg) && std::abs(rotationDeg) > 1e-12;
}

}  // namespace

MapStageWidget::MapStageWidget(FieldController& controller, QWidget* parent)
    : QWidget(parent), c_(controller) {
    setObjectName(QStringLiteral("mapStage"));
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);

    banner_ = new ShowModeBanner(this);
    banner_->hide();
    anchors_ = new CompassInfoPanel(this);
    footer_ = new ScenarioFooterBar(this);
    footer_->setObjectName(QStringLiteral("mapStageFooterBar"));
    footer_->hide();

    frames_ = new MapStageFrames(this);
    connect(frames_, &MapStageFrames::ready, this, [this] { update(); });

    zoomSettle_ = new QTimer(this);
    zoomSettle_->setSingleShot(true);
    zoomSettle_->setInterval(kZoomSettleMs);
    connect(zoomSettle_, &QTimer::timeout, this, [this] { settleZoom(); });

    playBar_ = new PlaybackBarWidget(this);
    playBar_->hide();
    connect(playBar_, &PlaybackBarWidget::headMoved, this,
            [this](double tSec) { c_.seekPlayback(tSec); });

    // The stage may go before the controller (or the controller first, in the screen's
    // teardown): the blink asks for a repaint only while the stage is there.
    c_.setBlinkListener([stage = QPointer<MapStageWidget>(this)] {
        if (stage) {
            stage->update();
        }
    });
}

MapStageWidget::~MapStageWidget() = default;

QSlider* MapStageWidget::playSlider() const {
    return playBar_->slider();
}

void MapStageWidget::zoomStep(bool zoomIn) {
    zoomWith([&] { c_.onZoomKey(zoomIn); });
}

bool MapStageWidget::framePaintedAside() const {
    return frames_->paintingAside();
}

bool MapStageWidget::zoomSettling() const {
    return zoomSettle_->isActive();
}

void MapStageWidget::settleZoom() {
    zoomSettle_->stop();
    update();
}

template <class Zoom>
void MapStageWidget::zoomWith(Zoom&& zoom) {
    const double before = c_.session().map.zoom;
    zoom();
    // The controller may have gone with the screen in between; the session stays readable.
    if (c_.session().map.zoom != before) {
        zoomSettle_->start();
        update();
    }
}

bool MapStageWidget::paintZoomPreview(QPainter& painter) {
    const auto& map = c_.session().map;
    const QImage image = map.image ? qtImage(*map.image) : QImage();
    const qreal ratio = devicePixelRatioF();
    const QImage& frame = frames_->frame();
    const std::optional<MapStageView>& shown = frames_->frameView();
    if (!shown || image.isNull() || shown->image != image.cacheKey() || shown->size != size() ||
        shown->ratio != ratio || frame.size() != size() * ratio || !(shown->scale > 0.0)) {
        return false;
    }
    const MapLayout l = korvalt::layout(map, {double(width()), double(height())});
    const double s = l.scale();
    if (!(s > 0.0) || !std::isfinite(s)) {
        return false;
    }
    // Device pixels of the last full frame to those of the current view: its map, tracks and
    // marks scale about the image's corner as the map does (a turn about a pivot in the image
    // commutes with the scale).
    const double k = s / shown->scale;
    const QTransform fromFrame =
        QTransform::fromTranslate(-shown->left * ratio, -shown->top * ratio) *
        QTransform::fromScale(k, k) * QTransform::fromTranslate(l.left * ratio, l.top * ratio);
    const QRect whole(QPoint(0, 0), frame.size());
    const QRectF reached = fromFrame.mapRect(QRectF(whole));
    const QRect inner(
        QPoint(int(std::ceil(reached.left())), int(std::ceil(reached.top()))),
        QPoint(int(std::floor(reached.right())) - 1, int(std::floor(reached.bottom())) - 1));
    const QRegion uncovered = QRegion(whole).subtracted(QRegion(inner));
    if (preview_.size() != frame.size() || preview_.format() != frame.format()) {
        preview_ = QImage(frame.size(), frame.format());
    }
    const QImage last(frame.constBits(), frame.width(), frame.height(), frame.bytesPerLine(),
                      frame.format());
    const MapStageView key = *shown;
    MapFrameBands::paint(preview_, [&](QPainter& p, const QRect& band) {
        const QTransform place = p.transform();
        // Where the last frame does not reach, as after a zoom out: the map, scaled roughly.
        for (const QRect& rect : uncovered) {
            const QRect part = rect.intersected(band);
            if (part.isEmpty()) {
                continue;
            }
            p.save();
            p.setClipRect(part);
            p.fillRect(part, QColor::fromRgba(kBackground));
            p.scale(ratio, ratio);
            p.translate(l.left, l.top);
            if (key.rotationDeg != 0.0) {
                const QPointF pivot = key.pivot * s;
                p.translate(pivot);
                p.rotate(key.rotationDeg);
                p.translate(-pivot);
            }
            p.drawImage(QRectF(0, 0, l.drawnWidth, l.drawnHeight), image);
            p.restore();
        }
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.setTransform(fromFrame * place);
        p.drawImage(QPointF(0, 0), last);
    });
    preview_.setDevicePixelRatio(ratio);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPointF(0, 0), preview_);
    return true;
}

void MapStageWidget::setChrome(const MapStageChrome& chrome) {
    banner_->setVisible(chrome.bannerTitle.has_value());
    if (chrome.bannerTitle) {
        banner_->setTitle(*chrome.bannerTitle);
    }
    anchors_->setAnchorCount(chrome.anchorCount);
    anchors_->setVisible(chrome.anchorCount.has_value());
    footer_->setVisible(chrome.footer.has_value());
    footer_->setText(chrome.footer.value_or(QString()));
    playBar_->setVisible(chrome.playback.has_value());
    if (chrome.playback) {
        playBar_->setHead(chrome.playback->tSec, chrome.playback->maxSec);
    }
    placeChrome();
    update();
}

void MapStageWidget::placeChrome() {
    const int w = width();
    const int h = height();
    // The anchor card sits over the banner's right end: the banner's text stops short of it.
    anchors_->resize(anchors_->sizeHint());
    const QRect card = anchors_->cardRect();
    anchors_->move(w - kChromeInset - card.right() - 1, kChromeInset - card.top());
    banner_->setTextRightInset(!anchors_->isHidden() ? card.width() + kChromeInset : 0);
    const int bannerWidth = std::max(0, w - 2 * kChromeInset);
    banner_->setGeometry(kChromeInset, kChromeInset, bannerWidth,
                         banner_->heightForWidth(bannerWidth));
    // Placed by their own flags, not by whether they show now: the stage is laid out while it is
    // still hidden, and a footer left unplaced then sits at the top-left once it shows.
    int bottom = h;
    if (!footer_->isHidden()) {
        const int fh = footer_->sizeHint().height();
        bottom -= fh;
        footer_->setGeometry(0, bottom, w, fh);
    }
    if (!playBar_->isHidden()) {
        // Over the map, clear of the edges and of the footer.
        const int bh = playBar_->sizeHint().height();
        playBar_->setGeometry(kPlayBarMargin, bottom - kPlayBarMargin - bh,
                              std::max(0, w - 2 * kPlayBarMargin), bh);
    }
}

void MapStageWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (width() > 0 && height() > 0) {
        c_.setStageSize({double(width()), double(height())});
    }
    placeChrome();
}

void MapStageWidget::updateBackground(double rotationDeg,
                                      const std::optional<QPointF>& pivotImagePx) {
    const auto& map = c_.session().map;
    const QImage image = map.image ? qtImage(*map.image) : QImage();
    const MapLayout l = korvalt::layout(map, {double(width()), double(height())});
    const double s = l.scale();
    const bool turn = turnsImage(rotationDeg, pivotImagePx);
    const MapStageView key{image.cacheKey(),
                           size(),
                           l.left,
                           l.top,
                           s,
                           turn ? rotationDeg : 0.0,
                           turn ? *pivotImagePx : QPointF(),
                           devicePixelRatioF()};
    if (backgroundKey_ && *backgroundKey_ == key) {
        return;
    }
    const auto paintMap = [&](QPainter& p) {
        p.fillRect(QRectF(QPointF(0, 0), QSizeF(size())), QColor::fromRgba(kBackground));
        if (image.isNull()) {
            return;
        }
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.translate(l.left, l.top);
        if (turn) {
            const QPointF pivot = *pivotImagePx * s;
            p.translate(pivot);
            p.rotate(rotationDeg);
            p.translate(-pivot);
        }
        // Only the visible part is scaled: the device clips the target rectangle.
        p.drawImage(QRectF(0, 0, l.drawnWidth, l.drawnHeight), image);
    };
    // A pan by whole device pixels moves the picture: the old pixels move along and only the
    // strips that came into view are scaled, under a clip, which leaves every pixel the value a
    // whole paint gives it.
    const std::optional<QPoint> shift = backgroundShift(key);
    if (shift) {
        shiftImagePixels(background_, *shift, backgroundSpare_);
    } else if (background_.size() != size() * key.ratio ||
               background_.format() != QImage::Format_ARGB32_Premultiplied) {
        background_ = QImage(size() * key.ratio, QImage::Format_ARGB32_Premultiplied);
    }
    background_.setDevicePixelRatio(key.ratio);
    // Painted through a view of the same pixels without the ratio, the ratio in the painter's
    // transform: the clip is then in device pixels, as the strips are.
    QImage pixels(background_.bits(), background_.width(), background_.height(),
                  background_.bytesPerLine(), background_.format());
    QPainter p(&pixels);
    if (shift) {
        p.setClipRegion(exposedByShift(background_.size(), *shift));
    }
    p.scale(key.ratio, key.ratio);
    paintMap(p);
    p.end();
    backgroundKey_ = key;
}

std::optional<QPoint> MapStageWidget::backgroundShift(const MapStageView& key) const {
    if (!backgroundKey_ || background_.isNull()) {
        return std::nullopt;
    }
    MapStageView moved = key;
    moved.left = backgroundKey_->left;
    moved.top = backgroundKey_->top;
    if (!(moved == *backgroundKey_)) {
        return std::nullopt;
    }
    const QTransform before = QTransform::fromTranslate(backgroundKey_->left * key.ratio,
                                                        backgroundKey_->top * key.ratio);
    const QTransform now = QTransform::fromTranslate(key.left * key.ratio, key.top * key.ratio);
    return wholePixelShift(before, now, background_.size());
}

void MapStageWidget::paintEvent(QPaintEvent*) {
    c_.onMapStageFramePainted();
    QPainter p(this);
    const auto& map = c_.session().map;
    if (!mapHasImage(map) || width() <= 0 || height() <= 0) {
        p.fillRect(rect(), QColor::fromRgba(kBackground));
        return;
    }
    if (zoomSettle_->isActive() && paintZoomPreview(p)) {
        return;
    }
    const MapLayout l = korvalt::layout(map, {double(width()), double(height())});
    const QSizeF drawn(l.drawnWidth, l.drawnHeight);
    const QTransform pan = QTransform::fromTranslate(l.left, l.top);
    FieldController::MapStagePaint paint = c_.paintMapStage();
    if (auto* analysis = std::get_if<AnalysisMapPainterInput>(&paint)) {
        std::optional<QPointF> pivot;
        if (analysis->rotationPivot) {
            pivot = QPointF(analysis->rotationPivot->x, analysis->rotationPivot->y);
        }
        updateBackground(analysis->rotationDeg, pivot);
        // The image is already in the background, scaled once for this view.
        analysis->image = DecodedImage{};
    } else {
        updateBackground(0.0, std::nullopt);
        std::get<MapCanvasPainterInput>(paint).image = DecodedImage{};
    }
    // Opaque from edge to edge: a plain copy, with no blending against what was there.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    if (frames_->paint(std::move(paint), background_, *backgroundKey_, pan, drawn)) {
        p.drawImage(QPointF(0, 0), frames_->frame());
        return;
    }
    // While the frame is painted aside: the last one moved and scaled to this view, or the map
    // alone until there is one.
    if (!paintZoomPreview(p)) {
        p.drawImage(QPointF(0, 0), background_);
    }
}

void MapStageWidget::mousePressEvent(QMouseEvent* event) {
    if (event->source() != Qt::MouseEventNotSynthesized) {
        event->ignore();
        return;
    }
    const Qt::MouseButton button = event->button();
    if (button == Qt::MiddleButton || button == Qt::RightButton ||
        (button == Qt::LeftButton && spaceHeld_)) {
        panFrom_ = event->position();
        return;
    }
    if (button == Qt::LeftButton && !panFrom_) {
        mousePressed_ = true;
        c_.onMapPointerDown({offsetOf(event->position()), PointerDevice::mouse, kPrimaryButton});
    }
}

void MapStageWidget::mouseMoveEvent(QMouseEvent* event) {
    if (event->source() != Qt::MouseEventNotSynthesized) {
        event->ignore();
        return;
    }
    if (panFrom_) {
        const QPointF delta = event->position() - *panFrom_;
        panFrom_ = event->position();
        c_.onMapPan(offsetOf(delta));
        return;
    }
    if (mousePressed_) {
        c_.onMapPointerMove(
            {offsetOf(event->position()), PointerDevice::mouse, buttonsOf(event->buttons())});
    }
}

void MapStageWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->source() != Qt::MouseEventNotSynthesized) {
        event->ignore();
        return;
    }
    if (panFrom_) {
        if (event->buttons() == Qt::NoButton) {
            panFrom_.reset();
        }
        return;
    }
    if (mousePressed_ && event->button() == Qt::LeftButton) {
        mousePressed_ = false;
        c_.onMapPointerUp(
            {offsetOf(event->position()), PointerDevice::mouse, buttonsOf(event->buttons())});
    }
}

void MapStageWidget::wheelEvent(QWheelEvent* event) {
    wheelRest_ += event->angleDelta().y();
    while (std::abs(wheelRest_) >= kWheelNotch) {
        const bool zoomIn = wheelRest_ > 0;
        wheelRest_ += zoomIn ? -kWheelNotch : kWheelNotch;
        zoomWith([&] { c_.onMapWheel(zoomIn, offsetOf(event->position())); });
    }
    event->accept();
}

std::optional<bool> MapStageWidget::zoomKeyStep(const QKeyEvent& event) {
    if (!(event.modifiers() & Qt::ControlModifier)) {
        return std::nullopt;
    }
    switch (event.key()) {
        case Qt::Key_Equal:
        case Qt::Key_Plus:
            return true;
        case Qt::Key_Minus:
            return false;
        default:
            return std::nullopt;
    }
}

void MapStageWidget::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space) {
        spaceHeld_ = true;
        return;
    }
    if (const auto zoomIn = zoomKeyStep(*event)) {
        zoomStep(*zoomIn);
        return;
    }
    QWidget::keyPressEvent(event);
}

void MapStageWidget::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        spaceHeld_ = false;
        return;
    }
    QWidget::keyReleaseEvent(event);
}

bool MapStageWidget::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
            return touchEvent(static_cast<QTouchEvent*>(event));
        case QEvent::NativeGesture:
            return nativeGestureEvent(static_cast<QNativeGestureEvent*>(event));
        default:
            return QWidget::event(event);
    }
}

// One finger presses, drags and long-presses like a pointer; from the second finger on the
// fingers pinch and pan.
bool MapStageWidget::touchEvent(QTouchEvent* event) {
    const auto& points = event->points();
    const PointerDevice device = deviceOf(event->pointingDevice());
    QPointF focal;
    for (const QEventPoint& p : points) {
        focal += p.position();
    }
    const int count = static_cast<int>(points.size());
    if (count > 0) {
        focal /= count;
    }
    auto spread = [&points, &focal] {
        double sum = 0.0;
        for (const QEventPoint& p : points) {
            sum += std::hypot(p.position().x() - focal.x(), p.position().y() - focal.y());
        }
        return points.empty() ? 0.0 : sum / double(points.size());
    };

    switch (event->type()) {
        case QEvent::TouchBegin:
            touchPoints_ = count;
            c_.onMapPointerDown({offsetOf(focal), device, kPrimaryButton});
            c_.onMapScaleStart({count, offsetOf(focal), 1.0});
            pinchStartDistance_ = spread();
            break;
        case QEvent::TouchUpdate:
            if (count != touchPoints_) {
                // A finger joined or left: the gesture starts again from here.
                if (count >= 2 && touchPoints_ < 2) {
                    c_.onMapPointerCancel();
                }
                touchPoints_ = count;
                c_.onMapScaleStart({count, offsetOf(focal), 1.0});
                pinchStartDistance_ = spread();
                break;
            }
            if (count == 1) {
                c_.onMapPointerMove({offsetOf(focal), device, kPrimaryButton});
            }
            zoomWith([&] {
                c_.onMapScaleUpdate({count, offsetOf(focal),
                                     count >= 2 && pinchStartDistance_ > 0.0
                                         ? spread() / pinchStartDistance_
                                         : 1.0});
            });
            break;
        case QEvent::TouchEnd:
            if (touchPoints_ == 1) {
                c_.onMapPointerUp({offsetOf(focal), device, 0});
            } else {
                c_.onMapPointerCancel();
            }
            c_.onMapScaleEnd();
            touchPoints_ = 0;
            break;
        default:
            c_.onMapPointerCancel();
            c_.onMapScaleEnd();
            touchPoints_ = 0;
            break;
    }
    event->accept();
    return true;
}

// A trackpad pinch is the two-finger scale gesture about the cursor.
bool MapStageWidget::nativeGestureEvent(QNativeGestureEvent* event) {
    const StageOffset at = offsetOf(event->position());
    switch (event->gestureType()) {
        case Qt::BeginNativeGesture:
            nativeScale_ = 1.0;
            c_.onMapScaleStart({2, at, 1.0});
            break;
        case Qt::ZoomNativeGesture:
            nativeScale_ *= 1.0 + event->value();
            zoomWith([&] { c_.onMapScaleUpdate({2, at, nativeScale_}); });
            break;
        case Qt::EndNativeGesture:
            c_.onMapScaleEnd();
            break;
        default:
            break;
    }
    event->accept();
    return true;
}

}  // namespace korvalt
