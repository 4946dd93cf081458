#include "app/screens/hub/hub_tiles.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/views/icons.h"
#include "app/views/sheet_style.h"

namespace korvalt {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* idLabel(const std::string& id, QWidget* parent) {
    QLabel* label = plainLabel(qs(id), parent);
    label->setObjectName(QStringLiteral("tileId"));
    label->setFixedWidth(48);
    label->setStyleSheet(QStringLiteral("color: #0D47A1; font-weight: 600;"));
    return label;
}

}  // namespace

HubEntryButton::HubEntryButton(const QString& label, QWidget* parent)
    : QPushButton(parent), label_(label) {
    setCursor(Qt::PointingHandCursor);
    setAutoDefault(false);
    setMinimumHeight(36);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(label);
    setSelected(false);
    elide();
}

void HubEntryButton::setSelected(bool selected) {
    selected_ = selected;
    setStyleSheet(selected ? QStringLiteral("QPushButton { background: #1565C0; color: white;"
                                            " border: none; border-radius: 10px; padding: 4px 10px;"
                                            " font-weight: 600; }")
                           : QStringLiteral("QPushButton { background: #F7FAFF; color: #0D47A1;"
                                            " border: 1px solid #BBD3EE; border-radius: 10px;"
                                            " padding: 4px 10px; }"
                                            "QPushButton:hover { background: #E8F1FC; }"));
}

void HubEntryButton::setLabel(const QString& label) {
    if (label == label_) {
        return;
    }
    label_ = label;
    setToolTip(label);
    elide();
}

void HubEntryButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    elide();
}

void HubEntryButton::elide() {
    const int room = width() > 40 ? width() - 20 : 400;
    setText(buttonText(fontMetrics().elidedText(label_, Qt::ElideRight, room)));
}

HubScenarioTile::HubScenarioTile(const HubScenarioRow& row, std::function<void()> onTap,
                                 std::function<void()> onStart, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)), selected_(row.selected), opacity_(row.opacity) {
    setObjectName(QStringLiteral("scenarioTile_") + qs(row.id));
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 4, 6, 4);
    layout->setSpacing(8);
    layout->addWidget(idLabel(row.id, this));
    QLabel* title = plainLabel(qs(row.title), this);
    title->setObjectName(QStringLiteral("tileTitle"));
    title->setWordWrap(true);
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (row.selected) {
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
    }
    layout->addWidget(title, 1);
    if (row.dtLabel) {
        QLabel* dt = plainLabel(qs(*row.dtLabel), this);
        dt->setObjectName(QStringLiteral("tileDt"));
        dt->setStyleSheet(QStringLiteral("color: #455A64; font-size: 12px;"));
        layout->addWidget(dt);
    }
    start_ = new QToolButton(this);
    start_->setObjectName(QStringLiteral("tileStart"));
    start_->setIcon(makeIcon(IconId::arrowForward, QColor(kHubAccent), QColor(0x9E, 0x9E, 0x9E)));
    start_->setIconSize(QSize(20, 20));
    start_->setAutoRaise(true);
    start_->setEnabled(row.canStart);
    connect(start_, &QToolButton::clicked, this, [onStart = std::move(onStart)] { onStart(); });
    layout->addWidget(start_);
    if (opacity_ < 1.0) {
        auto* effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(opacity_);
        setGraphicsEffect(effect);
    }
}

QColor HubScenarioTile::background() const {
    return selected_ ? QColor::fromRgba(kHubSelectedTint) : QColor(Qt::transparent);
}

void HubScenarioTile::paintEvent(QPaintEvent*) {
    if (selected_) {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(background());
        p.drawRoundedRect(rect(), 8, 8);
    }
}

void HubScenarioTile::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        onTap_();
    }
}

HubCubeTile::HubCubeTile(const HubCubeRow& row, const QString& startTip,
                         std::function<void()> onTap, std::function<void()> onStart,
                         QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)), selected_(row.selected) {
    setObjectName(QStringLiteral("cubeTile_") + qs(row.id));
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 4, 6, 4);
    layout->setSpacing(8);
    layout->addWidget(idLabel(row.id, this));
    QLabel* title = plainLabel(qs(row.title), this);
    title->setWordWrap(true);
    if (row.selected) {
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
    }
    layout->addWidget(title, 1);
    auto* play = new QToolButton(this);
    play->setObjectName(QStringLiteral("tileStart"));
    play->setIcon(makeIcon(IconId::play, QColor(kHubAccent)));
    play->setIconSize(QSize(20, 20));
    play->setAutoRaise(true);
    play->setToolTip(startTip);
    connect(play, &QToolButton::clicked, this, [onStart = std::move(onStart)] { onStart(); });
    layout->addWidget(play);
}

void HubCubeTile::paintEvent(QPaintEvent*) {
    if (selected_) {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(kHubSelectedTint));
        p.drawRoundedRect(rect(), 8, 8);
    }
}

void HubCubeTile::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        onTap_();
    }
}

QWidget* makeHubPanel(const std::optional<HubPanel>& panel, const QString& prompt,
                      const QString& stepsHeading) {
    if (!panel) {
        auto* empty = new QWidget;
        empty->setObjectName(QStringLiteral("hubPanel"));
        auto* layout = new QVBoxLayout(empty);
        QLabel* label = plainLabel(prompt, empty);
        label->setObjectName(QStringLiteral("hubPanelPrompt"));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setStyleSheet(QStringLiteral("color: #546E7A;"));
        layout->addWidget(label);
        return empty;
    }
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("hubPanelBody"));
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(6);
    auto add = [&](const std::string& text, const QString& name, const QString& style) {
        if (text.empty()) {
            return;
        }
        QLabel* label = plainLabel(qs(text), body);
        label->setObjectName(name);
        label->setWordWrap(true);
        label->setStyleSheet(style);
        layout->addWidget(label);
    };
    add(panel->heading, QStringLiteral("panelHeading"),
        QStringLiteral("font-size: 16px; font-weight: 600; color: #0D2A4A;"));
    const QString note = QStringLiteral("color: #E65100; font-style: italic;");
    add(panel->crossOsNote, QStringLiteral("panelCrossOs"), note);
    add(panel->summary, QStringLiteral("panelSummary"), QStringLiteral("color: #263238;"));
    add(panel->osNote, QStringLiteral("panelOsNote"), note);
    add(panel->helpNow, QStringLiteral("panelHelpNow"), QStringLiteral("color: #263238;"));
    add(panel->helpNext, QStringLiteral("panelHelpNext"),
        QStringLiteral("color: #455A64; font-style: italic; font-size: 12px;"));
    if (!panel->steps.empty()) {
        add(stepsHeading.toStdString(), QStringLiteral("panelStepsHeading"),
            QStringLiteral("font-weight: 600; color: #0D2A4A; margin-top: 6px;"));
        for (const HubPanelLine& line : panel->steps) {
            QString style = QStringLiteral("color: #263238;");
            if (line.kind == ScenarioStepLineKind::merge) {
                style = QStringLiteral("color: #1565C0; font-style: italic;");
            } else if (line.kind == ScenarioStepLineKind::branch) {
                style = QStringLiteral("color: #263238; font-size: 12px;");
            }
            add(line.text, QStringLiteral("panelStep"), style);
        }
    }
    layout->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("hubPanel"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(body);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    body->setStyleSheet(QStringLiteral("QWidget#hubPanelBody { background: transparent; }"));
    return scroll;
}

QPushButton* makeContinueCard(const QString& text, std::function<void()> onContinue) {
    auto* card = new QPushButton(makeIcon(IconId::play, Qt::white), buttonText(text));
    card->setObjectName(QStringLiteral("continueCard"));
    card->setCursor(Qt::PointingHandCursor);
    card->setIconSize(QSize(22, 22));
    card->setMinimumHeight(48);
    card->setStyleSheet(QStringLiteral(
        "QPushButton { background: #2E7D4F; color: white; border: none; border-radius: 10px;"
        " text-align: left; padding: 8px 14px; font-size: 15px; font-weight: 600; }"
        "QPushButton:hover { background: #35905B; }"));
    QObject::connect(card, &QPushButton::clicked, card,
                     [onContinue = std::move(onContinue)] { onContinue(); });
    return card;
}

}  // namespace korvalt
