/*
 * Paints a compass dial and turns mouse input on it into a tap or a long press. The drawing takes
 * all its shapes from compassDialGeometry(), and the widget only supplies the inputs and its own
 * size. A left press starts a one-shot timer; if the timer fires first it reports the long press,
 * and the release then stays silent. cancelPress() resets this state for a release, a new press
 * and the destructor, because the timer's handler uses the widget.
 */
#include "app/views/compass_dial.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include "app/view_models/compass_dial_geometry.h"

namespace korvalt {

namespace {

QPolygonF polygon(const auto& points) {
    QPolygonF out;
    for (const DialPoint& p : points) {
        out << QPointF(p.x, p.y);
    }
    return out;
}

QColor argb(std::uint32_t value) {
    return QColor::fromRgba(value);
}

// Runs a callback from a copy: the callback may replace the one it was called through.
void run(const std::function<void()>& callback) {
    if (callback) {
        const std::function<void()> copy = callback;
        copy();
    }
}

}  // namespace

void paintCompassDial(QPainter& painter, const CompassDialInputs& inputs) {
    const double w = inputs.size;
    // Written this way round so that a NaN size is refused as well.
    if (!(w > 0)) {
        return;
    }
    const CompassDialGeometry g = compassDialGeometry(w, inputs.headingDeg, inputs.mapNorthDeg);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF square(0, 0, w, w);

    painter.setPen(Qt::NoPen);
    painter.setBrush(argb(kDialFaceColor));
    painter.drawEllipse(square);

    QPainterPath disc;
    disc.addEllipse(square);
    // Cuts off whatever parts of the needle or the arrow reach beyond the disc.
    painter.setClipPath(disc);

    painter.setBrush(argb(kDialNorthColor));
    painter.drawPolygon(polygon(g.north));
    painter.setBrush(argb(kDialSouthColor));
    painter.setPen(QPen(argb(kDialSouthOutlineColor), kDialSouthOutlineWidth));
    painter.drawPolygon(polygon(g.south));
    // Only the south half has an outline; the dot and the arrow are filled shapes.
    painter.setPen(Qt::NoPen);
    painter.setBrush(argb(kDialInkColor));
    painter.drawEllipse(QPointF(g.centre.x, g.centre.y), g.dotRadius, g.dotRadius);
    if (g.mapNorthArrow) {
        painter.drawPolygon(polygon(*g.mapNorthArrow));
    }

    // The ring last, over the needle's tips, so the dial keeps a clean edge at every heading.
    painter.setClipping(false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor::fromRgba(inputs.borderColor), kDialRingWidth));
    // A pen is centred on its path, so the path moves in by half the ring's width to keep the
    // whole stroke inside the square.
    const double half = kDialRingWidth / 2;
    painter.drawEllipse(square.adjusted(half, half, -half, -half));
    painter.restore();
}

CompassDial::CompassDial(Timers& timers, QWidget* parent) : QWidget(parent), timers_(timers) {
    setObjectName(QStringLiteral("compassDial"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setCursor(Qt::PointingHandCursor);
}

CompassDial::~CompassDial() {
    cancelPress();
}

void CompassDial::setInputs(const CompassDialInputs& inputs) {
    if (inputs == inputs_) {
        return;
    }
    inputs_ = inputs;
    update();
}

void CompassDial::setActions(std::function<void()> onTap, std::function<void()> onLongPress) {
    onTap_ = std::move(onTap);
    onLongPress_ = std::move(onLongPress);
}

void CompassDial::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The stored size is ignored in favour of the shorter side: a widget of 120 × 48 draws a 48
    // pixel dial at its left edge.
    CompassDialInputs shown = inputs_;
    shown.size = std::min(width(), height());
    paintCompassDial(painter, shown);
}

void CompassDial::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;  // reported on release, like a click
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // Ends an earlier press whose release did not arrive, so that two timers cannot run at once.
    cancelPress();
    pressed_ = true;
    longPressFired_ = false;
    pressTimer_ = timers_.oneShot(std::chrono::duration_cast<Duration>(kLongPress), [this] {
        // A timer that has fired must not be cancelled later, so its id is cleared before the
        // callback runs. pressed_ stays true, and the release still finds its press.
        pressTimer_ = 0;
        if (pressed_) {
            longPressFired_ = true;
            run(onLongPress_);
        }
    });
}

void CompassDial::mouseReleaseEvent(QMouseEvent* event) {
    const bool inside = rect().contains(event->position().toPoint());
    if (event->button() == Qt::RightButton) {
        event->accept();
        if (inside) {
            run(onLongPress_);
        }
        return;
    }
    if (event->button() != Qt::LeftButton || !pressed_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    // Read before cancelPress() clears it. A release inside after 150 ms is a tap; after a long
    // press, or outside the dial, it reports nothing.
    const bool wasLong = longPressFired_;
    cancelPress();
    if (!wasLong && inside) {
        run(onTap_);
    }
}

void CompassDial::cancelPress() {
    if (pressTimer_ != 0) {
        timers_.cancel(pressTimer_);
        pressTimer_ = 0;
    }
    pressed_ = false;
    longPressFired_ = false;
}

}  // namespace korvalt
