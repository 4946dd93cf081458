#include "app/screens/field/field_frame_widgets.h"

#include <QFontMetrics>
#include <QPainter>

namespace korvalt {

ScenarioFooterBar::ScenarioFooterBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("scenarioFooterBar"));
    QFont f = font();
    f.setPixelSize(13);
    setFont(f);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ScenarioFooterBar::setText(const QString& text) {
    text_ = text;
    setToolTip(text);
    update();
}

QSize ScenarioFooterBar::sizeHint() const {
    return {200, fontMetrics().height() + 16};
}

void ScenarioFooterBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 184));
    p.fillRect(QRect(0, 0, width(), 1), QColor(255, 255, 255, 31));
    p.setPen(Qt::white);
    const QRect box = rect().adjusted(12, 1, -12, 0);
    p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft,
               fontMetrics().elidedText(text_, Qt::ElideRight, box.width()));
}

ShowModeBanner::ShowModeBanner(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("showModeBanner"));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setMaximumHeight(2 * 17 + 12);
    setStyleSheet(QStringLiteral(
        "QLabel#showModeBanner { background: rgba(0,0,0,199); color: white; font-size: 13px;"
        " font-weight: 600; border: 1px solid rgba(255,255,255,40); border-radius: 4px;"
        " padding: 6px 10px; }"));
}

void ShowModeBanner::setTitle(const QString& title) {
    setText(QStringLiteral("Show: ") + title);
}

CompassInfoPanel::CompassInfoPanel(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("compassInfoPanel"));
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void CompassInfoPanel::setAnchorCount(std::optional<int> count) {
    if (!count) {
        setText(QString());
        setStyleSheet(QString());
        return;
    }
    setText(QStringLiteral("\u2693 ") + QString::number(*count));
    setStyleSheet(
        QStringLiteral("QLabel#compassInfoPanel { background: white; color: black; font-size: 12px;"
                       " font-weight: bold; border-radius: 4px; padding: 4px 8px; }"));
}

}  // namespace korvalt
