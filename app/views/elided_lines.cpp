#include "app/views/elided_lines.h"

#include <QFontMetrics>
#include <QStringList>
#include <QTextLayout>

namespace korvalt {

QString elideToLines(const QString& text, const QFont& font, int width, int maxLines) {
    if (width <= 0 || maxLines <= 0) {
        return QString();
    }
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            // The last line shown takes the rest of the text, cut to fit.
            const QString rest = text.mid(line.textStart()).simplified();
            lines.append(QFontMetrics(font).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

}  // namespace korvalt
