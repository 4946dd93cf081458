#include "app/views/show_chart_painting.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>

#include "app/view_models/chart_pixel_fills.h"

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

// Opaque fills of one colour, given together, so that a run of stems on one zero line is
// filled as the few strips its union makes up rather than a row fill per pixel row of each
// stem; see-through ones stay one rectangle each, as their overlaps show.
void fillPixelRects(QPainter& painter, const std::vector<PixelRect>& fills, Argb color,
                    std::optional<int> baseline) {
    if (fills.empty()) {
        return;
    }
    const bool opaque = (color >> 24) == 0xFF;
    const std::vector<PixelRect> merged =
        opaque && baseline ? mergeFillsOnBaseline(fills, *baseline) : fills;
    std::vector<QRect> rects;
    rects.reserve(merged.size());
    for (const PixelRect& r : merged) {
        rects.emplace_back(r.x, r.y, r.width, r.height);
    }
    // Whole-pixel fills without smoothing take the rasteriser's fast path.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(chartColor(color));
    painter.drawRects(rects.data(), static_cast<int>(rects.size()));
    painter.setBrush(Qt::NoBrush);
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
    // Stems (upright lines wider than a hairline) as the whole-pixel columns their stroke covers
    // at least half of: crisp, and filled on the rasteriser's fast path, where an anti-aliased
    // line costs a span per row. Consecutive stems of one colour go as one batch.
    std::vector<PixelRect> stems;
    Argb stemColor = 0;
    std::optional<int> stemBaseline;
    const auto flushStems = [&] {
        fillPixelRects(painter, stems, stemColor, stemBaseline);
        stems.clear();
    };
    for (const ChartLine& line : lines) {
        if (!line.dashed && line.width != 1.0 && line.from.x == line.to.x) {
            flush();
            penOf = nullptr;
            if (!stems.empty() && line.color != stemColor) {
                flushStems();
            }
            if (const auto pixels = uprightLinePixels(line)) {
                if (stems.empty()) {
                    stemColor = line.color;
                    // A stem starts on its zero line: the row that all stems from it touch.
                    stemBaseline = std::abs(line.from.y) < 1e7
                                       ? std::optional<int>(std::lround(line.from.y))
                                       : std::nullopt;
                }
                stems.push_back(*pixels);
            }
            continue;
        }
        flushStems();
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
    flushStems();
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

namespace {

// Where `text` is painted, by the font it is painted in.
QRectF chartTextRect(const ChartText& text) {
    const QFontMetricsF metrics(chartFont(text.pixelSize));
    const double width = metrics.horizontalAdvance(QString::fromStdString(text.text));
    const double lineHeight = kChartLineHeight * text.pixelSize;
    if (text.rotated) {
        // Turned a quarter counter-clockwise about its top-left: it reads upward from there.
        return {text.topLeft.x, text.topLeft.y - width, lineHeight, width};
    }
    double x = text.topLeft.x;
    if (text.anchor == ChartTextAnchor::topRight) {
        x -= width;
    }
    return {x, text.topLeft.y, width, lineHeight};
}

}  // namespace

ChartAxisTexts chartAxisTextsClear(const std::vector<ChartText>& labels,
                                   const std::vector<ChartText>& titles, const ChartRect& plot) {
    ChartAxisTexts out{labels, titles};
    std::vector<QRectF> labelRects;
    for (const ChartText& label : labels) {
        labelRects.push_back(chartTextRect(label));
    }
    const auto meetsALabel = [&](const QRectF& rect) {
        return std::any_of(labelRects.begin(), labelRects.end(),
                           [&](const QRectF& l) { return l.intersects(rect); });
    };
    for (ChartText& title : out.titles) {
        if (!title.rotated || title.text.empty()) {
            continue;
        }
        const QRectF rect = chartTextRect(title);
        if (meetsALabel(rect)) {
            // Moved up or down the margin into the nearest gap between labels that holds it
            // whole, beside the plot; the labels keep their places.
            std::vector<double> edges{plot.top};
            for (const QRectF& l : labelRects) {
                edges.push_back(l.top());
                edges.push_back(l.bottom());
            }
            edges.push_back(plot.bottom);
            std::optional<double> best;
            for (const double edge : edges) {
                for (const double bottom : {edge - 1, edge + 1 + rect.height()}) {
                    const QRectF moved(rect.left(), bottom - rect.height(), rect.width(),
                                       rect.height());
                    if (moved.top() < plot.top || moved.bottom() > plot.bottom ||
                        meetsALabel(moved)) {
                        continue;
                    }
                    if (!best ||
                        std::abs(bottom - rect.bottom()) < std::abs(*best - rect.bottom())) {
                        best = bottom;
                    }
                }
            }
            if (best) {
                title.topLeft.y = *best;
            } else {
                // No gap holds it: the title reads level above the axis, over its top label,
                // in the band above the plot that nothing else uses.
                double top = plot.top;
                for (const QRectF& l : labelRects) {
                    top = std::min(top, l.top());
                }
                title.rotated = false;
                title.topLeft = {kChartYLabelLeft,
                                 std::max(0.0, top - 1 - kChartLineHeight * title.pixelSize)};
            }
        }
    }
    return out;
}

void paintChartDots(QPainter& painter, const std::vector<ChartDot>& dots) {
    // A chart may carry thousands of equal dots: each kind is drawn once into a small picture
    // that is then copied, its centre on the pixel nearest the dot's.
    struct Sprite {
        QImage image;
        int half = 0;
    };
    std::map<std::tuple<Argb, double, std::optional<Argb>>, Sprite> sprites;
    const auto spriteOf = [&](const ChartDot& dot) -> const Sprite& {
        Sprite& sprite = sprites[{dot.fill, dot.radius, dot.ring}];
        if (sprite.image.isNull()) {
            sprite.half = static_cast<int>(std::ceil(dot.radius + 1));
            const int side = 2 * sprite.half + 1;
            sprite.image = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
            sprite.image.fill(Qt::transparent);
            QPainter p(&sprite.image);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setBrush(chartColor(dot.fill));
            p.setPen(dot.ring ? QPen(chartColor(*dot.ring), 1.0) : QPen(Qt::NoPen));
            p.drawEllipse(QPointF(side / 2.0, side / 2.0), dot.radius, dot.radius);
        }
        return sprite;
    };
    for (const ChartDot& dot : dots) {
        if (!std::isfinite(dot.centre.x) || !std::isfinite(dot.centre.y) || !(dot.radius > 0) ||
            dot.radius > 64) {
            continue;
        }
        const Sprite& sprite = spriteOf(dot);
        painter.drawImage(
            QPointF(std::floor(dot.centre.x) - sprite.half, std::floor(dot.centre.y) - sprite.half),
            sprite.image);
    }
}

void paintChartPolyline(QPainter& painter, const ChartPolyline& line) {
    if (line.points.size() < 2) {
        return;
    }
    const auto levelOrUpright = [](const ChartPoint& a, const ChartPoint& b) {
        return a.x == b.x || a.y == b.y;
    };
    // A path of level and upright runs only (every step series) is drawn whole as pixel fills;
    // thinning it to a few points per pixel column would cut corners into slanted strokes.
    const bool stepped = std::adjacent_find(line.points.begin(), line.points.end(),
                                            [&](const ChartPoint& a, const ChartPoint& b) {
                                                return !levelOrUpright(a, b);
                                            }) == line.points.end();
    // Otherwise as separate segments with square ends rather than one joined path: the joins of
    // a long jagged series make the stroker's outline slow to fill. The square ends cover the
    // corners the joins would have.
    const std::vector<ChartPoint> points = stepped ? line.points : thinToPixelColumns(line.points);
    const double half = line.width / 2;
    std::vector<PixelRect> fills;
    fills.reserve(points.size());
    std::vector<QLineF> segments;
    for (std::size_t i = 1; i < points.size(); ++i) {
        const ChartPoint& a = points[i - 1];
        const ChartPoint& b = points[i];
        if (levelOrUpright(a, b)) {
            // Level and upright runs as whole-pixel fills: crisp, and on the rasteriser's fast
            // path.
            const int x0 = static_cast<int>(std::lround(std::min(a.x, b.x) - half));
            const int x1 = static_cast<int>(std::lround(std::max(a.x, b.x) + half));
            const int y0 = static_cast<int>(std::lround(std::min(a.y, b.y) - half));
            const int y1 = static_cast<int>(std::lround(std::max(a.y, b.y) + half));
            fills.push_back({x0, y0, std::max(1, x1 - x0), std::max(1, y1 - y0)});
        } else {
            segments.emplace_back(toQt(a), toQt(b));
        }
    }
    if (!fills.empty()) {
        // Opaque runs overlap unseen, so each pixel column takes one fill.
        fillPixelRects(painter, (line.color >> 24) == 0xFF ? mergeFillsByColumn(fills) : fills,
                       line.color, std::nullopt);
    }
    if (segments.empty()) {
        return;
    }
    QPen pen = chartPen(line.color, line.width);
    pen.setCapStyle(Qt::SquareCap);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(pen);
    painter.drawLines(segments.data(), static_cast<int>(segments.size()));
}

}  // namespace korvalt
