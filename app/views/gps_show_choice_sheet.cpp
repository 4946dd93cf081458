#include "app/views/gps_show_choice_sheet.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/views/field_toolbar_sheet.h"
#include "app/views/qt_text.h"
#include "app/views/sheet_style.h"

namespace korvalt {

namespace {

constexpr int kRowHeight = 40;
constexpr int kIconSize = 20;
constexpr int kRowInset = 16;
constexpr int kIconGap = 16;

// The pictures of the rows, drawn as strokes on a 24-unit grid.
QPainterPath choiceIconPath(ShowChoiceIcon icon) {
    QPainterPath p;
    switch (icon) {
        case ShowChoiceIcon::map:  // a folded map
            p.moveTo(3, 6);
            p.lineTo(9, 4);
            p.lineTo(15, 6);
            p.lineTo(21, 4);
            p.lineTo(21, 18);
            p.lineTo(15, 20);
            p.lineTo(9, 18);
            p.lineTo(3, 20);
            p.closeSubpath();
            p.moveTo(9, 4);
            p.lineTo(9, 18);
            p.moveTo(15, 6);
            p.lineTo(15, 20);
            break;
        case ShowChoiceIcon::distance:  // a rising line over a time axis
            p.moveTo(3, 3);
            p.lineTo(3, 21);
            p.lineTo(21, 21);
            p.moveTo(6, 17);
            p.lineTo(11, 12);
            p.lineTo(14, 14);
            p.lineTo(20, 6);
            break;
        case ShowChoiceIcon::compass:  // a dial with its needle
            p.addEllipse(QPointF(12, 12), 9, 9);
            p.moveTo(12, 5);
            p.lineTo(14.5, 12);
            p.lineTo(12, 19);
            p.lineTo(9.5, 12);
            p.closeSubpath();
            break;
        case ShowChoiceIcon::anchors:  // a target: the anchors the map hangs on
            p.addEllipse(QPointF(12, 12), 7, 7);
            p.moveTo(12, 2);
            p.lineTo(12, 8);
            p.moveTo(12, 16);
            p.lineTo(12, 22);
            p.moveTo(2, 12);
            p.lineTo(8, 12);
            p.moveTo(16, 12);
            p.lineTo(22, 12);
            break;
        case ShowChoiceIcon::controls:  // a flag
            p.moveTo(6, 22);
            p.lineTo(6, 3);
            p.lineTo(19, 3);
            p.lineTo(16, 8);
            p.lineTo(19, 13);
            p.lineTo(6, 13);
            break;
        case ShowChoiceIcon::landmark:  // a magnifier
            p.addEllipse(QPointF(10, 10), 6, 6);
            p.moveTo(14.5, 14.5);
            p.lineTo(21, 21);
            break;
        case ShowChoiceIcon::metric:  // a pulse
            p.moveTo(2, 12);
            p.lineTo(7, 12);
            p.lineTo(10, 5);
            p.lineTo(14, 19);
            p.lineTo(17, 12);
            p.lineTo(22, 12);
            break;
    }
    return p;
}

// One dense row: a white picture of 20 px and the white label; a click chooses it.
class ChoiceRow : public QAbstractButton {
  public:
    ChoiceRow(const ShowChoiceRow& row, QWidget* parent)
        : QAbstractButton(parent), icon_(row.icon) {
        setText(QString::fromStdString(row.text));
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(kRowHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAttribute(Qt::WA_Hover);
    }

    QSize sizeHint() const override {
        return {kRowInset * 2 + kIconSize + kIconGap + fontMetrics().horizontalAdvance(text()),
                kRowHeight};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        if (underMouse() || isDown()) {
            painter.fillRect(rect(), QColor(255, 255, 255, isDown() ? 36 : 20));
        }
        const QRectF box(kRowInset, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
        painter.save();
        painter.translate(box.topLeft());
        painter.scale(kIconSize / 24.0, kIconSize / 24.0);
        QPen pen(Qt::white, 2.0);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.drawPath(choiceIconPath(icon_));
        painter.restore();
        painter.setPen(Qt::white);
        const int textLeft = kRowInset + kIconSize + kIconGap;
        const QRect textBox(textLeft, 0, width() - textLeft - kRowInset, height());
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, textBox.width()));
    }

  private:
    ShowChoiceIcon icon_;
};

QLabel* styledLabel(const QString& text, int pixelSize, bool bold, const QString& color,
                    QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color));
    return label;
}

QWidget* buildChooser(const std::vector<ShowChoiceRow>& rows, const UiCopy& copy,
                      const SheetCloser<GpsShowSelection>& closer) {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("gpsShowChoiceSheet"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 8, 8, 12);
    column->setSpacing(0);

    QLabel* title =
        styledLabel(qs(copy.showChoiceTitle()), 15, true, QStringLiteral("#FFFFFF"), content);
    title->setObjectName(QStringLiteral("sheetTitle"));
    title->setContentsMargins(8, 4, 8, 4);
    column->addWidget(title);

    int index = 0;
    for (const ShowChoiceRow& row : rows) {
        if (row.isHeading()) {
            QLabel* heading = styledLabel(QString::fromStdString(row.text), 12, true,
                                          QStringLiteral("rgba(255, 255, 255, 179)"), content);
            heading->setObjectName(QStringLiteral("showChoiceHeading"));
            heading->setContentsMargins(8, 8, 8, 4);
            column->addWidget(heading);
            continue;
        }
        auto* button = new ChoiceRow(row, content);
        button->setObjectName(QStringLiteral("showChoiceRow%1").arg(index++));
        QObject::connect(button, &QAbstractButton::clicked, content,
                         [closer, selection = *row.selection] { closer.close(selection); });
        column->addWidget(button);
    }

    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    QPushButton* cancel = sheetButton(qs(copy.cancel()), false, content);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setStyleSheet(QStringLiteral("QPushButton { border: none; }"));
    QObject::connect(cancel, &QPushButton::clicked, content, [closer] { closer.dismiss(); });
    bar->addWidget(cancel);
    column->addSpacing(4);
    column->addLayout(bar);
    return content;
}

}  // namespace

void showGpsShowChoiceSheet(const GpsShowChoiceFlags& flags, Screen& screen, const UiCopy& copy,
                            std::vector<MetricChannelId> channels,
                            std::function<void(std::optional<GpsShowSelection>)> done) {
    const std::vector<ShowChoiceRow> rows = showChoiceRows(flags, copy, channels);
    showFieldToolbarSheet<GpsShowSelection>(
        screen,
        [rows, copy](const SheetCloser<GpsShowSelection>& closer) -> QWidget* {
            return buildChooser(rows, copy, closer);
        },
        FieldSheetOptions{}, std::move(done));
}

}  // namespace korvalt
