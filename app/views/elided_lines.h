#pragma once

#include <QFont>
#include <QString>

namespace korvalt {

// `text` wrapped at word boundaries into at most `maxLines` lines of `width` pixels in `font`,
// the last line cut with "…" when the text goes on; lines joined with "\n".
QString elideToLines(const QString& text, const QFont& font, int width, int maxLines);

}  // namespace korvalt
