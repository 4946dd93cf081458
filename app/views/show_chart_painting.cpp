#include "app/views/show_chart_painting.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QPolygonF>

namespace korvalt {

namespace {

QPointF toQt(const ChartPoint& p) {
    return {p.x, p.y};
}

QPen chartPen(Argb color, double width) {
    QPen pen(chartColor(color), width);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

}  // namespace

QFont chartFont(double pixelSize, bool bold) {
    QFont font = QApplication::font();
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    font.setBold(bold);
    return font;
}

void paintChartLines(QPainter& painter, const std::vector<ChartLine>& lines) {
    // Lines of one pen go to the painter in one call: a chart has thousands of dashes.
    std::vector<QLineF> batch;
    const ChartLine* penOf = nullptr;
    const auto flush = [&] {
        if (!batch.empty() && penOf != nullptr) {
            painter.setPen(chartPen(penOf->color, penOf->width));
            // Hairlines stay crisp on the pixel grid; wider strokes (stems) are smoothed.
            painter.setRenderHint(QPainter::Antialiasing, penOf->width != 1.0);
            painter.drawLines(batch.data(), static_cast<int>(batch.size()));
        }
        batch.clear();
    };
    for (const ChartLine& line : lines) {
        if (penOf == nullptr || penOf->color != line.color || penOf->width != line.width) {
            flush();
            penOf = &line;
        }
        if (line.dashed) {
            for (const ChartLine& dash : dashSegments(line)) {
                batch.emplace_back(toQt(dash.from), toQt(dash.to));
            }
        } else {
            batch.emplace_back(toQt(line.from), toQt(line.to));
        }
    }
    flush();
}

void paintChartTexts(QPainter& painter, const std::vector<ChartText>& texts, double canvasWidth) {
    for (const ChartText& text : texts) {
        const QFont font = chartFont(text.pixelSize);
        const QFontMetricsF metrics(font);
        // The glyphs sit on a line 1.1 times the size high, ascent and descent scaled to fit.
        const double lineHeight = kChartLineHeight * text.pixelSize;
        const double baseline = metrics.ascent() * lineHeight / metrics.height();
        painter.setFont(font);
        painter.setPen(chartColor(text.color));
        const QString label = QString::fromStdString(text.text);
        if (text.rotated) {
            painter.save();
            painter.translate(toQt(text.topLeft));
            painter.rotate(-90);
            painter.drawText(QPointF(0, baseline), label);
            painter.restore();
            continue;
        }
        double x = text.topLeft.x;
        const double width = metrics.horizontalAdvance(label);
        if (text.anchor == ChartTextAnchor::topRight) {
            x -= width;
        } else if (text.anchor == ChartTextAnchor::beside && x + width > canvasWidth) {
            x -= width + 4;  // mirrored about the line 2 px to its left
        }
        painter.drawText(QPointF(x, text.topLeft.y + baseline), label);
    }
}

void paintChartDots(QPainter& painter, const std::vector<ChartDot>& dots) {
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const ChartDot& dot : dots) {
        painter.setBrush(chartColor(dot.fill));
        painter.setPen(dot.ring ? QPen(chartColor(*dot.ring), 1.0) : QPen(Qt::NoPen));
        painter.drawEllipse(toQt(dot.centre), dot.radius, dot.radius);
    }
    painter.setBrush(Qt::NoBrush);
}

void paintChartPolyline(QPainter& painter, const ChartPolyline& line) {
    if (line.points.size() < 2) {
        return;
    }
    QPolygonF polygon;
    polygon.reserve(static_cast<qsizetype>(line.points.size()));
    for (const ChartPoint& p : line.points) {
        polygon.append(toQt(p));
    }
    QPen pen = chartPen(line.color, line.width);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(polygon);
}

}  // namespace korvalt
