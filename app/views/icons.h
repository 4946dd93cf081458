#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

#include "app/view_models/icon_id.h"

class QPainter;

namespace korvalt {

// Draws `id` into `box` (square or not: the icon keeps its proportions, centred) with strokes and
// fills of `color`. The icons are paths on a 24-unit grid, so they stay sharp at every size.
void paintIcon(QPainter& painter, IconId id, const QRectF& box, const QColor& color);

// The icon as a QIcon for buttons, drawn at the sizes asked for; `disabled` is used for the
// disabled state (half-transparent `color` when not given).
QIcon makeIcon(IconId id, const QColor& color, const QColor& disabled = QColor());

}  // namespace korvalt
