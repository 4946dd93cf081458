/*
 * Builds the widgets of the hub's middle section, from entry buttons and list rows to the details
 * panel, plus the one style sheet that colours them. A row tile takes its texts and state from the
 * row when it is made and has no setters, so a changed row needs a new tile, while an entry button
 * is updated in place. Taps leave through callbacks given at construction: the tool button starts
 * the entry, a left click elsewhere on the row calls onTap. The sheet finds widgets by object name
 * and dynamic property, so a name set here and its selector in hubSectionStyle must change
 * together.
 */
#include "app/screens/hub/hub_tiles.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/views/icons.h"
#include "app/views/qt_text.h"
#include "app/views/sheet_style.h"

namespace korvalt {

namespace {

// Plain text is forced because QLabel otherwise guesses the format, and a text that looks like
// markup would be rendered as such.
QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The fixed width lines the titles up from row to row: 10 px margin, 48 px id and 8 px spacing put
// each title at x = 68 - 2 = 66. A wider id is clipped, not elided.
QLabel* idLabel(const std::string& id, QWidget* parent) {
    QLabel* label = plainLabel(qs(id), parent);
    label->setObjectName(QStringLiteral("tileId"));
    label->setFixedWidth(48);
    return label;
}

// A one-line row title cut with an ellipsis: wrapped labels would make every rebuild lay each
// title out several times.
class RowTitle : public QWidget {
  public:
    // The bold font is set on the widget itself, so the size hints and the painting measure with
    // the same metrics. The tooltip keeps the whole title readable when the row cuts it.
    RowTitle(const QString& text, bool bold, QWidget* parent) : QWidget(parent), text_(text) {
        setObjectName(QStringLiteral("tileTitle"));
        QFont f = font();
        f.setBold(bold);
        setFont(f);
        setToolTip(text);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QString text() const { return text_; }
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(text_), fontMetrics().height() + 4};
    }
    // A small minimum lets the layout squeeze a long title; with the full text width as the
    // minimum, one long title would force the whole list wider.
    QSize minimumSizeHint() const override { return {20, fontMetrics().height() + 4}; }

  protected:
    // The cut is worked out at each paint from the current width, so a resize needs no handling of
    // its own. The colour is set here because the section's sheet has no rule for tileTitle.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(QColor(0x1A, 0x1C, 0x1A));
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(text_, Qt::ElideRight, width()));
    }

  private:
    QString text_;
};

}  // namespace

HubEntryButton::HubEntryButton(const QString& label, QWidget* parent)
    : QPushButton(parent), label_(label) {
    setCursor(Qt::PointingHandCursor);
    setAutoDefault(false);
    setMinimumHeight(36);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(label);
    setProperty("hubEntry", true);
    // selected_ is already false, but this first call still has to write the property; setSelected
    // lets it through because the property is not valid yet.
    setSelected(false);
    elide();
}

// Repolishing is the costly part, so a call that changes nothing returns early.
void HubEntryButton::setSelected(bool selected) {
    if (selected == selected_ && property("selected").isValid()) {
        return;
    }
    selected_ = selected;
    // The look comes from the section's style sheet, chosen by this property.
    setProperty("selected", selected);
    // Qt does not look at property selectors again when a dynamic property changes; taking the
    // style off and putting it back makes the new colours apply.
    style()->unpolish(this);
    style()->polish(this);
}

// label_ keeps the full text, and label() returns it; text() may hold only the cut form, so
// compare and measure with the label.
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

// Cuts from label_ rather than from the shown text, so a button that grows gets its letters back.
// The 20 px taken off are the sheet's 10 px padding on either side: a 120 px button leaves 100 px
// for text. At 40 px or less the width is taken as not yet meaningful and 400 px are assumed; the
// next resize cuts again.
void HubEntryButton::elide() {
    const int room = width() > 40 ? width() - 20 : 400;
    setText(buttonText(fontMetrics().elidedText(label_, Qt::ElideRight, room)));
}

// Both callbacks are called without a check, so neither may be empty. The row is only read here;
// no reference to it is kept.
HubScenarioTile::HubScenarioTile(const HubScenarioRow& row, std::function<void()> onTap,
                                 std::function<void()> onStart, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)), selected_(row.selected), opacity_(row.opacity) {
    setObjectName(QStringLiteral("scenarioTile_") + qs(row.id));
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 4, 6, 4);
    layout->setSpacing(8);
    layout->addWidget(idLabel(row.id, this));
    // The stretch gives the title all the spare width, which holds the difficulty label and the
    // start button at the right edge.
    layout->addWidget(new RowTitle(qs(row.title), row.selected, this), 1);
    if (row.dtLabel) {
        QLabel* dt = plainLabel(qs(*row.dtLabel), this);
        dt->setObjectName(QStringLiteral("tileDt"));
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
    // A graphics effect makes Qt draw the row through an offscreen image, so only dimmed rows get
    // one. The widget takes ownership of the effect.
    if (opacity_ < 1.0) {
        auto* effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(opacity_);
        setGraphicsEffect(effect);
    }
}

// fromRgba keeps the alpha of the tint; the plain QColor constructor from a QRgb drops it and
// would give a solid blue row.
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

// Acts on release inside the row, so a press can be cancelled by dragging off it. Clicks on the
// enabled start button are accepted there and do not also select the row.
void HubScenarioTile::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        onTap_();
    }
}

// Differs from the scenario tile in having no difficulty label, no dimming and no disabled state
// for its button. Here too both callbacks must be callable.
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
    layout->addWidget(new RowTitle(qs(row.title), row.selected, this), 1);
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

// The returned widget has no parent; the caller must put it in a layout or delete it. Its
// outermost widget is named hubPanel with or without a selection, so both forms are found by one
// name.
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
        layout->addWidget(label);
        return empty;
    }
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("hubPanelBody"));
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(6);
    // The looks come from the section's style sheet, by object name.
    auto add = [&](const std::string& text, const QString& name) -> QLabel* {
        // An empty text makes no label at all, so it leaves no blank line or extra spacing.
        // Callers that use the result must allow for null.
        if (text.empty()) {
            return nullptr;
        }
        QLabel* label = plainLabel(qs(text), body);
        label->setObjectName(name);
        label->setWordWrap(true);
        layout->addWidget(label);
        return label;
    };
    add(panel->heading, QStringLiteral("panelHeading"));
    add(panel->crossOsNote, QStringLiteral("panelCrossOs"));
    add(panel->summary, QStringLiteral("panelSummary"));
    add(panel->osNote, QStringLiteral("panelOsNote"));
    add(panel->helpNow, QStringLiteral("panelHelpNow"));
    add(panel->helpNext, QStringLiteral("panelHelpNext"));
    if (!panel->steps.empty()) {
        add(stepsHeading.toStdString(), QStringLiteral("panelStepsHeading"));
        for (const HubPanelLine& line : panel->steps) {
            // Kinds other than merge and branch keep this plain name.
            QString name = QStringLiteral("panelStep");
            if (line.kind == ScenarioStepLineKind::merge) {
                name = QStringLiteral("panelStepMerge");
            } else if (line.kind == ScenarioStepLineKind::branch) {
                name = QStringLiteral("panelStepBranch");
            }
            // A done step carries a tick and the done colour, so it reads as done without
            // colour too.
            if (QLabel* label = add(line.done ? line.text + "  \u2713" : line.text, name);
                label != nullptr && line.done) {
                label->setProperty("done", true);
            }
        }
    }
    // Takes up the spare height, so a short panel keeps its lines together at the top.
    layout->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("hubPanel"));
    // Makes the body follow the width of the scroll area, which is what lets the labels wrap
    // instead of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The scroll area takes ownership of the body. The body's layout has to be in place before
    // this call for the body to be shown properly.
    scroll->setWidget(body);
    return scroll;
}

// The order of rules matters: the hover rule and the selected rule for entry buttons are equally
// specific, so the later one wins and a selected button stays blue under the pointer. With the two
// swapped, hovering would put the near-white background behind white text.
QString hubSectionStyle() {
    return QStringLiteral(
        "QFrame#hubMiddleSection { background: rgba(255, 255, 255, 170);"
        " border-top: 1px solid #90CAF9; border-bottom: 1px solid #90CAF9; }"
        "QScrollArea#hubList, QScrollArea#hubPanel, QScrollArea#intentRow"
        " { background: transparent; border: none; }"
        "QWidget#hubListInner, QWidget#hubPanelBody, QWidget#intentButtons"
        " { background: transparent; }"
        "QPushButton[hubEntry=\"true\"] { background: #F7FAFF; color: #0D47A1;"
        " border: 1px solid #BBD3EE; border-radius: 10px; padding: 4px 10px; }"
        "QPushButton[hubEntry=\"true\"]:hover { background: #E8F1FC; }"
        // Selection changes colours only: a bolder label would widen the button and push its
        // neighbours along.
        "QPushButton[hubEntry=\"true\"][selected=\"true\"] { background: #1565C0; color: white;"
        " border: 1px solid #1565C0; }"
        "QPushButton#continueCard { background: #2E7D4F; color: white; border: none;"
        " border-radius: 10px; text-align: left; padding: 8px 14px; font-size: 15px;"
        " font-weight: 600; }"
        "QPushButton#continueCard:hover { background: #35905B; }"
        "QLabel#coachLocked { color: #E65100; font-size: 12px; }"
        "QLabel#tileId { color: #0D47A1; font-weight: 600; }"
        "QLabel#tileDt { color: #455A64; font-size: 12px; }"
        "QLabel#hubPanelPrompt { color: #546E7A; }"
        "QLabel#panelHeading { font-size: 16px; font-weight: 600; color: #0D2A4A; }"
        "QLabel#panelCrossOs, QLabel#panelOsNote { color: #E65100; font-style: italic; }"
        "QLabel#panelSummary, QLabel#panelHelpNow, QLabel#panelStep { color: #263238; }"
        "QLabel#panelHelpNext { color: #455A64; font-style: italic; font-size: 12px; }"
        "QLabel#panelStepsHeading { font-weight: 600; color: #0D2A4A; margin-top: 6px; }"
        "QLabel#panelStepMerge { color: #1565C0; font-style: italic; }"
        "QLabel#panelStepBranch { color: #263238; font-size: 12px; }"
        "QLabel[done=\"true\"] { color: #2E7D4F; font-weight: 600; }"
        "QFrame#hubDivider { color: #BBD3EE; }");
}

// The card has no parent until the caller lays it out. It is also the context of its own
// connection, so the callback is released with it; onContinue must not be empty.
QPushButton* makeContinueCard(const QString& text, std::function<void()> onContinue) {
    auto* card = new QPushButton(makeIcon(IconId::play, Qt::white), buttonText(text));
    card->setObjectName(QStringLiteral("continueCard"));
    card->setCursor(Qt::PointingHandCursor);
    card->setIconSize(QSize(22, 22));
    card->setMinimumHeight(48);
    QObject::connect(card, &QPushButton::clicked, card,
                     [onContinue = std::move(onContinue)] { onContinue(); });
    return card;
}

}  // namespace korvalt
