#include "app/screens/field/field_frame_widgets.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "app/views/elided_lines.h"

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

namespace {

// The banner's padding around its text.
constexpr int kBannerPadX = 10;
constexpr int kBannerPadY = 6;
constexpr int kBannerMaxLines = 2;
// The anchor card's padding around its text.
constexpr int kCardPadX = 8;
constexpr int kCardPadY = 4;

}  // namespace

ShowModeBanner::ShowModeBanner(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("showModeBanner"));
    setTextFormat(Qt::PlainText);
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    setFont(f);
    setAttribute(Qt::WA_TranslucentBackground);
}

void ShowModeBanner::setTitle(const QString& title) {
    setText(QStringLiteral("Show: ") + title);
    setToolTip(text());
    update();
}

void ShowModeBanner::setTextRightInset(int inset) {
    textRightInset_ = std::max(0, inset);
    update();
}

QStringList ShowModeBanner::shownLines(int width) const {
    return wrapAtWords(text(), font(), width - 2 * kBannerPadX - textRightInset_, kBannerMaxLines);
}

int ShowModeBanner::heightForWidth(int width) const {
    const auto lines = static_cast<int>(std::max<qsizetype>(1, shownLines(width).size()));
    return 2 * kBannerPadY + lines * fontMetrics().height();
}

void ShowModeBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    p.setBrush(QColor(0, 0, 0, 199));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.setPen(Qt::white);
    const int lineHeight = fontMetrics().height();
    int y = kBannerPadY;
    for (const QString& line : shownLines(width())) {
        p.drawText(QRect(kBannerPadX, y, width() - 2 * kBannerPadX, lineHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }
}

CompassInfoPanel::CompassInfoPanel(QWidget* parent) : QLabel(parent) {
    setObjectName(QStringLiteral("compassInfoPanel"));
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont f = font();
    f.setPixelSize(12);
    f.setBold(true);
    setFont(f);
    setAttribute(Qt::WA_TranslucentBackground);
}

void CompassInfoPanel::setAnchorCount(std::optional<int> count) {
    setText(count ? QStringLiteral("\u2693 ") + QString::number(*count) : QString());
    updateGeometry();
    update();
}

QSize CompassInfoPanel::sizeHint() const {
    if (text().isEmpty()) {
        return {0, 0};
    }
    const QFontMetrics m = fontMetrics();
    return {m.horizontalAdvance(text()) + 2 * kCardPadX + 2 * kShadowMargin,
            m.height() + 2 * kCardPadY + 2 * kShadowMargin};
}

QRect CompassInfoPanel::cardRect() const {
    return rect().adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
}

void CompassInfoPanel::paintEvent(QPaintEvent*) {
    if (text().isEmpty()) {
        return;
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(cardRect());
    // A low lift: a soft shade that falls mostly below the card.
    p.setPen(Qt::NoPen);
    for (int i = kShadowMargin; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 22 + 10 * (kShadowMargin - i)));
        p.drawRoundedRect(card.adjusted(-i + 1, -i + 2, i - 1, i), 4 + i, 4 + i);
    }
    p.setBrush(Qt::white);
    p.drawRoundedRect(card, 4, 4);
    p.setPen(Qt::black);
    p.drawText(QRect(cardRect()).adjusted(kCardPadX, 0, -kCardPadX, 0),
               Qt::AlignRight | Qt::AlignVCenter, text());
}

namespace {

QLabel* playbackLabel(const QString& name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(
        QStringLiteral("color: #BDBDBD; font-size: 11px; background: transparent;"));
    return label;
}

QString wholeSeconds(double sec) {
    return QStringLiteral("%1s").arg(std::llround(sec));
}

}  // namespace

PlaybackBarWidget::PlaybackBarWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("playBar"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 12, 4);
    row->setSpacing(8);
    head_ = playbackLabel(QStringLiteral("playTime"), this);
    head_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(head_);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName(QStringLiteral("playSlider"));
    slider_->setFocusPolicy(Qt::NoFocus);
    row->addWidget(slider_, 1);
    max_ = playbackLabel(QStringLiteral("playMaxTime"), this);
    row->addWidget(max_);
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        if (!setting_) {
            Q_EMIT headMoved(value / kStepsPerSec);
        }
    });
}

void PlaybackBarWidget::setHead(double tSec, double maxSec) {
    setting_ = true;
    slider_->setRange(0, static_cast<int>(std::lround(std::max(0.0, maxSec) * kStepsPerSec)));
    slider_->setValue(
        static_cast<int>(std::lround(std::clamp(tSec, 0.0, std::max(0.0, maxSec)) * kStepsPerSec)));
    setting_ = false;
    head_->setText(wholeSeconds(tSec));
    max_->setText(wholeSeconds(maxSec));
    // The head's label keeps the width of the longest time, so the slider does not jump.
    head_->setMinimumWidth(head_->fontMetrics().horizontalAdvance(max_->text()));
}

void PlaybackBarWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 138));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

}  // namespace korvalt
