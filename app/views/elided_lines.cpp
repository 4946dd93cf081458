/*
 * Breaks text into lines by measured width and measures the widths a text needs. wrapAtWords turns
 * the text into a list of words and line breaks, then fills lines greedily; elideToLines joins its
 * result. widestWord splits words with the same helper as wrapAtWords, so its widths match the
 * words being wrapped.
 */
#include "app/views/elided_lines.h"

#include <QFontMetricsF>

#include <algorithm>

namespace korvalt {

namespace {

const QString kEllipsis = QStringLiteral("\u2026");

// Runs of white space count as one space, so " a \t b " gives "a" and "b". No entry is ever empty,
// which lets wrapAtWords use an empty token for a line break.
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
    // The last line shown when text is left over: its whole words and "…", dropping words
    // until the mark fits.
    const auto lastLine = [&](const QString& line) {
        QStringList kept = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        while (!kept.isEmpty() && !fits(kept.join(QLatin1Char(' ')) + kEllipsis)) {
            kept.removeLast();
        }
        // If even the first word with the mark is too wide, the cut falls inside that word.
        return kept.isEmpty() ? metrics.elidedText(line + kEllipsis, Qt::ElideRight, width)
                              : kept.join(QLatin1Char(' ')) + kEllipsis;
    };
    // The words in order; an empty entry stands for a line break written into the text.
    QStringList tokens;
    // Trimming drops breaks at either end, so a word always follows a break token.
    const QStringList paragraphs = text.trimmed().split(QLatin1Char('\n'));
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        if (p > 0) {
            tokens << QString();
        }
        tokens << wordsOf(paragraphs[p]);
    }
    QString line;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QString& word = tokens[i];
        if (word.isEmpty()) {
            // A break with no line begun adds nothing, so blank lines vanish: "a\n\nb" gives "a"
            // and "b".
            if (line.isEmpty()) {
                continue;
            }
            if (lines.size() == maxLines - 1) {
                lines << lastLine(line);
                return lines;
            }
            lines << line;
            line.clear();
            continue;
        }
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
        // With room for nine equally wide characters and two lines, "one two three four" gives
        // "one two", then "three four" is too wide at ten, so the last line becomes "three…".
        if (lines.size() == maxLines - 1) {
            lines << lastLine(line);
            return lines;
        }
        lines << line;
        line.clear();
        // The line is now empty, so on its second pass the word either fits or is cut, and the
        // loop cannot stick.
        --i;  // the word starts the next line
    }
    // Full lines are added above only while fewer than maxLines - 1 are there, so this one still
    // fits the limit.
    if (!line.isEmpty()) {
        lines << line;
    }
    return lines;
}

QString elideToLines(const QString& text, const QFont& font, int width, int maxLines) {
    return wrapAtWords(text, font, width, maxLines).join(QLatin1Char('\n'));
}

double widestLine(const QString& text, const QFont& font) {
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        // Spaces are collapsed as in wrapAtWords, so extra ones do not widen the result.
        widest = std::max(widest, metrics.horizontalAdvance(line.simplified()));
    }
    return widest;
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
