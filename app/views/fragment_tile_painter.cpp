#include "app/views/fragment_tile_painter.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "app/view_models/memory_fragment_stage_models.h"

namespace korvalt {

namespace {

constexpr double kCornerRadius = 6;
constexpr double kStripeHeight = 4;

// The top 4 pixels of the rounded tile, following its corners: drawn as its own path, since a
// clip or a path intersection per tile costs more than the rest of the tile together.
QPainterPath topStripe(const QRectF& tile) {
    const double r = std::min({kCornerRadius, tile.width() / 2, tile.height() / 2});
    const double h = std::min(kStripeHeight, tile.height());
    QPainterPath stripe;
    if (r <= 0 || h >= r) {
        stripe.addRoundedRect(QRectF(tile.left(), tile.top(), tile.width(), h), r, r);
        return stripe;
    }
    // Where the line y = top + h meets each corner's circle, as an angle above its centre.
    const double below = std::asin((r - h) / r) * 180.0 / M_PI;
    const double across = std::sqrt(r * r - (r - h) * (r - h));
    stripe.moveTo(tile.left() + r - across, tile.top() + h);
    stripe.arcTo(QRectF(tile.left(), tile.top(), 2 * r, 2 * r), 180.0 - below, below - 90.0);
    stripe.lineTo(tile.right() - r, tile.top());
    stripe.arcTo(QRectF(tile.right() - 2 * r, tile.top(), 2 * r, 2 * r), 90.0, below - 90.0);
    stripe.closeSubpath();
    return stripe;
}

}  // namespace

void FragmentTilePainter::paint(QPainter& painter, const Input& input) {
    const QRectF rect = input.rect.normalized();
    if (rect.isEmpty()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.translate(rect.center());
    // Turned in whole degrees modulo a full turn, so any stored angle draws.
    painter.rotate(input.rotationDeg % 360);
    const QRectF tile(-rect.width() / 2, -rect.height() / 2, rect.width(), rect.height());
    QPainterPath shape;
    shape.addRoundedRect(tile, kCornerRadius, kCornerRadius);
    painter.fillPath(shape, QColor::fromRgba(fragmentTileColor(input.piece)));
    painter.fillPath(topStripe(tile), QColor(255, 255, 255, 179));
    QFont font = painter.font();
    font.setPixelSize(18);
    font.setWeight(QFont::ExtraBold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(tile, Qt::AlignCenter,
                     QString::number(static_cast<long long>(input.piece) + 1));
    painter.restore();
}

}  // namespace korvalt
