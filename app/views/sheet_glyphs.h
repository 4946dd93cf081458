#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace korvalt {

// Small pictures of the data-choice and course sheets, drawn from paths on a 24-unit grid like
// the program's icons: a participant's GPS track or split timeline, the search loupe, the
// protocol download, the package upload, a map image and the busy ring shown while something
// loads.
enum class SheetGlyph { gpsTrack, timeline, search, download, upload, image, busy };

void paintSheetGlyph(QPainter& painter, SheetGlyph glyph, const QRectF& box, const QColor& color);

// The glyph as an icon at the sizes asked for.
QIcon sheetGlyphIcon(SheetGlyph glyph, const QColor& color);

}  // namespace korvalt
