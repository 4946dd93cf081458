#include "app/views/elided_lines.h"

#include <QFontMetricsF>

#include <algorithm>

namespace korvalt {

namespace {

const QString kEllipsis = QStringLiteral("\u2026");

QStringList wordsOf(const QString& text) {
    return text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

}  // namespace

QStringList wrapAtWords(const QString& text, const QFont& font, double width, int maxLines) {
    QStringList lines;
    if (width <= 0 || maxLines <= 0) {
        return lines;
    }
    const QFontMetricsF metrics(font);
    const auto fits = [&](const QString& s) { return metrics.horizontalAdvance(s) <= width; };
    const QStringList words = wordsOf(text);
    QString line;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& word = words[i];
        const QString joined = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (fits(joined)) {
            line = joined;
            continue;
        }
        if (line.isEmpty()) {
            // A word wider than the whole line: shown cut, and nothing after it.
            lines << metrics.elidedText(word, Qt::ElideRight, width);
            return lines;
        }
        if (lines.size() == maxLines - 1) {
            // The last line: its whole words and "…", dropping words until the mark fits.
            QStringList kept = line.split(QLatin1Char(' '));
            while (!kept.isEmpty() && !fits(kept.join(QLatin1Char(' ')) + kEllipsis)) {
                kept.removeLast();
            }
            lines << (kept.isEmpty() ? metrics.elidedText(line + kEllipsis, Qt::ElideRight, width)
                                     : kept.join(QLatin1Char(' ')) + kEllipsis);
            return lines;
        }
        lines << line;
        line.clear();
        --i;  // the word starts the next line
    }
    if (!line.isEmpty()) {
        lines << line;
    }
    return lines;
}

QString elideToLines(const QString& text, const QFont& font, int width, int maxLines) {
    return wrapAtWords(text, font, width, maxLines).join(QLatin1Char('\n'));
}

double widestWord(const QString& text, const QFont& font) {
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (const QString& word : wordsOf(text)) {
        widest = std::max(widest, metrics.horizontalAdvance(word));
    }
    return widest;
}

}  // namespace korvalt
