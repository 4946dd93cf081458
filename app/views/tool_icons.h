#pragma once

#include <QColor>
#include <QPainter>

#include "app/view_models/icon_id.h"

namespace korvalt {

// The field screen's tool-command icons on the 24-unit icon grid, with the pen already set to
// the icon's colour and stroke. Icons outside that set draw nothing.
void paintToolIcon(QPainter& p, IconId id, const QColor& color);

}  // namespace korvalt
