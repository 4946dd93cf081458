#include "app/tests/views/isom_symbol_drawings.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>

#include <functional>
#include <map>

namespace korvalt::testing {

namespace {

// Screen renderings of the ISOM print colours.
const QColor kBlack(0, 0, 0);
const QColor kBrown(0xD1, 0x5C, 0x00);
const QColor kBlue(0x00, 0x9E, 0xE0);
const QColor kBlue50(0x80, 0xCE, 0xF0);
const QColor kYellow(0xFF, 0xBA, 0x35);
const QColor kYellow50(0xFF, 0xDC, 0x9A);
const QColor kGreen(0x3E, 0xB9, 0x4A);
const QColor kOlive(0x9A, 0xAE, 0x4B);
const QColor kPurple(0xBE, 0x3C, 0x9A);
const QColor kGrey30(0xB3, 0xB3, 0xB3);
const QColor kBuilding(0x59, 0x59, 0x59);

// Every drawing works on a 24-unit square.
using Draw = std::function<void(QPainter&)>;

QPen pen(const QColor& c, double w, Qt::PenStyle style = Qt::SolidLine) {
    QPen p(c, w, style, Qt::RoundCap, Qt::RoundJoin);
    return p;
}

QPainterPath contour() {
    QPainterPath p;
    p.moveTo(2, 16);
    p.cubicTo(7, 6, 12, 20, 17, 10);
    p.cubicTo(19, 6, 21, 7, 22, 8);
    return p;
}

void stroke(QPainter& g, const QPainterPath& path, const QPen& p) {
    g.setPen(p);
    g.setBrush(Qt::NoBrush);
    g.drawPath(path);
}

void vShape(QPainter& g, const QColor& c, double w) {
    QPainterPath p;
    p.moveTo(8, 8);
    p.lineTo(12, 16);
    p.lineTo(16, 8);
    stroke(g, p, pen(c, w));
}

void tagsLine(QPainter& g, const QColor& c, double w, double tag) {
    QPainterPath p;
    p.moveTo(3, 9);
    p.cubicTo(9, 6, 15, 12, 21, 9);
    stroke(g, p, pen(c, w));
    g.setPen(pen(c, w * 0.6));
    for (double t = 0.1; t < 0.95; t += 0.2) {
        const QPointF at = p.pointAtPercent(t);
        g.drawLine(at, at + QPointF(0, tag));
    }
}

void area(QPainter& g, const QColor& fill, const QColor& edge = Qt::transparent, double w = 0) {
    g.setPen(w > 0 ? pen(edge, w) : Qt::NoPen);
    g.setBrush(fill);
    g.drawRoundedRect(QRectF(3, 4, 18, 16), 5, 5);
}

void dots(QPainter& g, const QColor& c, double r, double step, bool jitter) {
    g.setPen(Qt::NoPen);
    g.setBrush(c);
    int n = 0;
    for (double y = 6; y < 19; y += step) {
        for (double x = 5; x < 20; x += step) {
            const double dx = jitter ? ((n * 7) % 5 - 2) * 0.5 : 0;
            const double dy = jitter ? ((n * 3) % 5 - 2) * 0.5 : 0;
            g.drawEllipse(QPointF(x + dx, y + dy), r, r);
            ++n;
        }
    }
}

void hLines(QPainter& g, const QColor& c, double w, double step, Qt::PenStyle style) {
    g.setPen(pen(c, w, style));
    for (double y = 6; y < 19; y += step) {
        g.drawLine(QPointF(4, y), QPointF(20, y));
    }
}

void vStripes(QPainter& g, const QColor& c, double w, double step) {
    g.setPen(pen(c, w));
    for (double x = 5; x < 20; x += step) {
        g.drawLine(QPointF(x, 5), QPointF(x, 19));
    }
}

const std::map<std::string, Draw>& drawings() {
    static const std::map<std::string, Draw> all = {
        // Landforms, brown.
        {"101", [](QPainter& g) { stroke(g, contour(), pen(kBrown, 1.0)); }},
        {"102", [](QPainter& g) { stroke(g, contour(), pen(kBrown, 2.0)); }},
        {"103",
         [](QPainter& g) {
             QPen p = pen(kBrown, 1.0);
             p.setDashPattern({5, 2});
             stroke(g, contour(), p);
         }},
        {"104", [](QPainter& g) { tagsLine(g, kBrown, 1.4, 3.5); }},
        {"107",
         [](QPainter& g) {
             QPainterPath p;
             p.moveTo(4, 19);
             p.quadTo(12, 13, 20, 5);
             p.quadTo(12.5, 12, 4, 19);
             g.setPen(pen(kBrown, 1.8));
             g.setBrush(kBrown);
             g.drawPath(p);
         }},
        {"109",
         [](QPainter& g) {
             g.setPen(Qt::NoPen);
             g.setBrush(kBrown);
             g.drawEllipse(QPointF(12, 12), 3, 3);
         }},
        {"112", [](QPainter& g) { vShape(g, kBrown, 1.5); }},
        {"113", [](QPainter& g) { dots(g, kBrown, 0.9, 3.4, true); }},
        {"115",
         [](QPainter& g) {
             g.setPen(pen(kBrown, 1.6));
             g.drawLine(QPointF(7, 7), QPointF(17, 17));
             g.drawLine(QPointF(17, 7), QPointF(7, 17));
         }},
        // Rock and boulders, black and grey.
        {"201", [](QPainter& g) { tagsLine(g, kBlack, 2.6, 4.0); }},
        {"202", [](QPainter& g) { tagsLine(g, kBlack, 1.3, 3.0); }},
        {"203", [](QPainter& g) { vShape(g, kBlack, 1.5); }},
        {"203.2",
         [](QPainter& g) {
             vShape(g, kBlack, 2.2);
             g.setPen(pen(kBlack, 1.0));
             g.drawLine(QPointF(6, 19), QPointF(18, 19));
         }},
        {"206",
         [](QPainter& g) {
             QPolygonF rock{{7, 16}, {9, 8}, {15, 6}, {18, 12}, {16, 18}};
             g.setPen(Qt::NoPen);
             g.setBrush(kBlack);
             g.drawPolygon(rock);
         }},
        {"208",
         [](QPainter& g) {
             g.setPen(Qt::NoPen);
             g.setBrush(kBlack);
             for (const QPointF at : {QPointF(7, 8), QPointF(15, 7), QPointF(11, 14),
                                      QPointF(18, 15), QPointF(6, 17)}) {
                 g.drawPolygon(
                     QPolygonF{at + QPointF(-2, 1.5), at + QPointF(0, -2), at + QPointF(2, 1.5)});
             }
         }},
        {"213",
         [](QPainter& g) {
             area(g, kYellow50);
             dots(g, kBlack, 0.6, 3.0, true);
         }},
        {"214", [](QPainter& g) { area(g, kGrey30); }},
        {"215",
         [](QPainter& g) {
             QPainterPath p;
             p.moveTo(3, 14);
             p.cubicTo(9, 8, 15, 16, 21, 10);
             stroke(g, p, pen(kBlack, 1.8));
         }},
        // Water and marsh, blue.
        {"301", [](QPainter& g) { area(g, kBlue, kBlack, 1.2); }},
        {"302", [](QPainter& g) { area(g, kBlue50, kBlue, 0.8); }},
        {"303", [](QPainter& g) { vShape(g, kBlue, 1.6); }},
        {"304",
         [](QPainter& g) {
             QPainterPath p;
             p.moveTo(3, 18);
             p.cubicTo(9, 8, 15, 18, 21, 6);
             stroke(g, p, pen(kBlue, 1.5));
         }},
        {"307",
         [](QPainter& g) {
             hLines(g, kBlue, 1.2, 2.0, Qt::SolidLine);
             g.setPen(pen(kBlue, 1.4));
             g.setBrush(Qt::NoBrush);
             g.drawRoundedRect(QRectF(3, 4, 18, 16), 4, 4);
         }},
        {"308", [](QPainter& g) { hLines(g, kBlue, 1.0, 2.6, Qt::SolidLine); }},
        {"309",
         [](QPainter& g) {
             QPen p = pen(kBlue, 1.4);
             p.setDashPattern({1.5, 2});
             g.setPen(p);
             g.drawLine(QPointF(3, 12), QPointF(21, 12));
         }},
        {"310",
         [](QPainter& g) {
             QPen p = pen(kBlue, 1.0);
             p.setDashPattern({4, 3});
             g.setPen(p);
             for (double y = 7; y < 19; y += 3.5) {
                 g.drawLine(QPointF(4, y), QPointF(20, y));
             }
         }},
        // Vegetation: yellow open land, white forest, green undergrowth.
        {"401", [](QPainter& g) { area(g, kYellow); }},
        {"402",
         [](QPainter& g) {
             area(g, kYellow);
             dots(g, Qt::white, 1.4, 5.0, false);
         }},
        {"403", [](QPainter& g) { area(g, kYellow50); }},
        {"405", [](QPainter& g) { area(g, Qt::white, QColor(0xBD, 0xBD, 0xBD), 0.6); }},
        {"407", [](QPainter& g) { vStripes(g, kGreen, 1.0, 3.0); }},
        {"409", [](QPainter& g) { vStripes(g, kGreen, 1.6, 2.4); }},
        {"412",
         [](QPainter& g) {
             area(g, kYellow);
             dots(g, kBlack, 0.7, 3.5, false);
         }},
        {"415",
         [](QPainter& g) {
             g.setPen(pen(kBlack, 1.0));
             g.drawLine(QPointF(3, 12), QPointF(21, 12));
         }},
        {"416",
         [](QPainter& g) {
             QPen p = pen(kBlack, 1.3);
             p.setDashPattern({0.1, 2.2});
             g.setPen(p);
             g.drawLine(QPointF(3, 12), QPointF(21, 12));
         }},
        // Man-made features.
        {"512",
         [](QPainter& g) {
             g.setPen(pen(kBlue, 1.5));
             g.drawLine(QPointF(12, 3), QPointF(12, 21));
             QPainterPath p;
             p.moveTo(5, 9);
             p.lineTo(7, 10);
             p.lineTo(7, 14);
             p.lineTo(5, 15);
             p.moveTo(19, 9);
             p.lineTo(17, 10);
             p.lineTo(17, 14);
             p.lineTo(19, 15);
             stroke(g, p, pen(kBlack, 1.2));
             g.setPen(pen(kBlack, 1.6));
             g.drawLine(QPointF(7, 12), QPointF(17, 12));
         }},
        {"520", [](QPainter& g) { area(g, kOlive, kBlack, 0.8); }},
        {"521",
         [](QPainter& g) {
             g.setPen(pen(kBlack, 1.0));
             g.setBrush(kBuilding);
             g.drawRect(QRectF(6, 7, 12, 10));
         }},
        {"524",
         [](QPainter& g) {
             g.setPen(pen(kBlack, 1.2));
             g.setBrush(Qt::NoBrush);
             g.drawEllipse(QPointF(12, 12), 5, 5);
             g.setPen(Qt::NoPen);
             g.setBrush(kBlack);
             g.drawEllipse(QPointF(12, 12), 1.6, 1.6);
         }},
        // Course planning, purple.
        {"701",
         [](QPainter& g) {
             g.setPen(pen(kPurple, 1.3));
             g.setBrush(Qt::NoBrush);
             g.drawPolygon(QPolygonF{{12, 5}, {19, 17}, {5, 17}});
         }},
        {"703",
         [](QPainter& g) {
             g.setPen(pen(kPurple, 1.3));
             g.setBrush(Qt::NoBrush);
             g.drawEllipse(QPointF(12, 12), 7, 7);
         }},
        {"706",
         [](QPainter& g) {
             g.setPen(pen(kPurple, 1.2));
             g.setBrush(Qt::NoBrush);
             g.drawEllipse(QPointF(12, 12), 8, 8);
             g.drawEllipse(QPointF(12, 12), 5.5, 5.5);
         }},
        {"709",
         [](QPainter& g) {
             vStripes(g, kPurple, 1.2, 3.0);
             g.setPen(pen(kPurple, 1.2));
             g.setBrush(Qt::NoBrush);
             g.drawRect(QRectF(4, 5, 16, 14));
         }},
        {"710",
         [](QPainter& g) {
             QPainterPath p;
             p.moveTo(8, 5);
             p.quadTo(11, 12, 8, 19);
             p.moveTo(16, 5);
             p.quadTo(13, 12, 16, 19);
             stroke(g, p, pen(kPurple, 1.4));
         }},
    };
    return all;
}

}  // namespace

QImage drawIsomSymbol(const std::string& code, int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter g(&image);
    g.setRenderHint(QPainter::Antialiasing);
    g.scale(size / 24.0, size / 24.0);
    const auto& all = drawings();
    if (const auto it = all.find(code); it != all.end()) {
        it->second(g);
    } else {
        g.setPen(kBlack);
        QFont font = g.font();
        font.setPixelSize(14);
        g.setFont(font);
        g.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, QStringLiteral("?"));
    }
    return image;
}

QByteArray isomSymbolPng(const std::string& code, int size) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    drawIsomSymbol(code, size).save(&buffer, "PNG");
    return bytes;
}

void shipIsomSymbols(MemoryAssetSource& assets, std::initializer_list<std::string> codes) {
    for (const auto& code : codes) {
        assets.put("assets/isom_clips/" + code + ".png", isomSymbolPng(code).toStdString());
    }
}

}  // namespace korvalt::testing
