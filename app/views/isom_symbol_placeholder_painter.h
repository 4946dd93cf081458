#pragma once

#include <QRectF>

#include <string>

#include "app/view_models/isom_symbol_pictures.h"
#include "app/view_models/isom_symbol_placeholder.h"

class QPainter;

namespace korvalt {

// The placeholder of a symbol picture in the square (0, 0, size, size): a light panel with the
// map or broken-image icon centred and, when asked, the code in heavy black type under it.
void paintIsomSymbolPlaceholder(QPainter& painter, const IsomSymbolPlaceholderInput& input);

// A symbol picture as it stands, in the square `box`: the picture fitted on white, the 22 × 22
// progress circle on the light panel while it loads (`spin` turns it, 0..1), or the placeholder.
void paintIsomSymbolPicture(QPainter& painter, const QRectF& box, const IsomPictureState& state,
                            const std::string& code, bool showCode, double spin = 0);

}  // namespace korvalt
