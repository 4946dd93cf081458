#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace korvalt {

// `text` wrapped into at most `maxLines` lines of `width` pixels in `font`, breaking only
// between words and where the text has a line break of its own. When the text goes on past the last
// line, that line ends with "…" after its last whole word. Only a single word wider than a whole
// line is cut inside, with "…", and it ends the text shown.
QStringList wrapAtWords(const QString& text, const QFont& font, double width, int maxLines);

// wrapAtWords joined with "\n".
QString elideToLines(const QString& text, const QFont& font, int width, int maxLines);

// The width of the widest of the lines the text's own line breaks make, in `font`.
double widestLine(const QString& text, const QFont& font);

// The width of the widest word of `text` in `font`: the least line width at which wrapAtWords
// cuts no word.
double widestWord(const QString& text, const QFont& font);

}  // namespace korvalt
