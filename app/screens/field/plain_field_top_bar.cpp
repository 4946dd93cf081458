/*
 * Draws the field top bar and turns taps on its cells into the callbacks given at construction.
 * The bar keeps a model and a cell size, and rebuild makes the whole widget tree anew from them
 * whenever the model is set or the width changes the cell size. No cell is updated in place, so
 * appearance and handlers follow the state at the last rebuild. The compact form is a single row,
 * while the full form has two rows with a compass dial beside them.
 */
#include "app/screens/field/plain_field_top_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/views/icons.h"
#include "core/constants/korvalt_constants.h"

namespace korvalt {

namespace {

constexpr QRgb kBarColor = 0xFF1E2A24;
constexpr QRgb kBorderColor = 0xFF0D1612;
constexpr QRgb kGpsFactColor = 0xFF2E7D32;
constexpr QRgb kMapPlanColor = 0xFFFF6D00;
constexpr QRgb kDisabledSurface = 0xFFE0E0E0;
constexpr QRgb kDisabledContent = 0xFF9E9E9E;
constexpr QRgb kSelectedSurface = 0xFFFFEB3B;

// Gives the colour as "#rrggbb" for a style sheet, so 0xFF1E2A24 becomes "#1e2a24". The alpha byte
// is dropped, so only opaque colours come through unchanged.
QString rgb(QRgb c) {
    return QColor::fromRgba(c).name();
}

// The compass dial as the bar will draw it: a white disc in a ring that is green while the
// compass is live and red otherwise, a needle and the map-north arrow.
class PlainDial : public QWidget {
  public:
    // The dial keeps its own copy of the model. That copy does not go stale, because setting a
    // model on the bar replaces the dial too.
    PlainDial(const FieldTopBarModel& model, double size, QWidget* parent)
        : QWidget(parent), model_(model) {
        setObjectName(QStringLiteral("compassDial"));
        setFixedSize(static_cast<int>(size), static_cast<int>(size));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double w = width();
        const QPointF c(w / 2, w / 2);
        p.setPen(QPen(QColor::fromRgba(model_.compassLiveValue() ? 0xFF43A047 : 0xFFD32F2F), 2));
        p.setBrush(Qt::white);
        // The pen is 2 wide and centred on the outline, so a radius of w / 2 - 1 puts the ring's
        // outer edge exactly at the widget's border without clipping it.
        p.drawEllipse(c, w / 2 - 1, w / 2 - 1);
        const double r = w / 2 - 0.5;
        const double b = 0.22 * r;
        p.save();
        // With the origin at the centre, both needle halves can be drawn upright and turned
        // together. Angles run clockwise from the top: a heading of 90 points the red half to the
        // right.
        p.translate(c);
        p.rotate(model_.headingValue());
        QPainterPath north;
        north.moveTo(0, -r + 2);
        north.lineTo(-b, 0);
        north.lineTo(b, 0);
        north.closeSubpath();
        p.fillPath(north, QColor::fromRgba(0xFFD32F2F));
        QPainterPath south;
        south.moveTo(0, r - 2);
        south.lineTo(-b, 0);
        south.lineTo(b, 0);
        south.closeSubpath();
        p.fillPath(south, QColor::fromRgba(0xFFBDBDBD));
        p.setPen(QPen(Qt::black, 0.7));
        p.drawPath(south);
        // Undoes the heading's rotation, so the map-north arrow below is turned from the upright
        // position and not on top of the needle's angle.
        p.restore();
        // Without a map-north angle no arrow is drawn. With one, its tip ends 3.5 pixels short of
        // the widget's edge, which keeps it inside the ring: a dial 90 wide gives a length of
        // 41.5.
        if (model_.mapNorthDeg) {
            const double l = w / 2 - 3.5;
            p.save();
            p.translate(c);
            p.rotate(*model_.mapNorthDeg);
            QPainterPath arrow;
            arrow.moveTo(0, -l);
            arrow.lineTo(-0.12 * l, -0.15 * l);
            arrow.lineTo(0, 0);
            arrow.lineTo(0.12 * l, -0.15 * l);
            arrow.closeSubpath();
            p.fillPath(arrow, QColor(0, 0, 0, 0xDD));
            p.restore();
        }
        // The hub is drawn last so that it covers the point where the needle halves and the arrow
        // meet.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 0xDD));
        p.drawEllipse(c, 0.035 * w, 0.035 * w);
    }

  private:
    FieldTopBarModel model_;
};

}  // namespace

// The commands must be in place before rebuild runs, since the cells take their handlers from
// them. This first build uses the default model, so the bar has a height before setModel is
// called.
PlainFieldTopBar::PlainFieldTopBar(FieldTopBarCommands commands, QWidget* parent)
    : QWidget(parent), commands_(std::move(commands)) {
    setObjectName(QStringLiteral("fieldTopBar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    rebuild();
}

// Each call replaces the cells, the dial and the code label, so pointers to them must not be kept
// across it.
void PlainFieldTopBar::setModel(const FieldTopBarModel& model) {
    model_ = model;
    rebuild();
}

void PlainFieldTopBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const double cell = KorvaltConstants::toolbarMetrics(event->size().width()).cellSize;
    // Compares with the size used by the last rebuild, so small steps add up until they matter:
    // from 48.0, a width giving 48.3 keeps the cells and one giving 48.6 rebuilds them. It also
    // ends the cycle when rebuild changes the bar's height, because that resize leaves the width,
    // and so the cell size, as it was.
    if (std::abs(cell - cellSize_) > 0.5) {
        rebuild();
    }
}

void PlainFieldTopBar::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), QColor::fromRgba(kBarColor));
}

// Makes one toolbar button without a parent; the layout it is added to gives it one. A cell
// without a handler is treated as disabled, whatever the enabled flag says.
QWidget* PlainFieldTopBar::cell(const QString& name, const QString& label,
                                std::optional<IconId> icon, bool enabled, bool selected,
                                const std::function<void()>& action) {
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setText(label);
    button->setToolTip(label);
    const int c = static_cast<int>(std::round(cellSize_));
    const bool on = enabled && static_cast<bool>(action);
    // Being disabled wins over the other states: a selected but disabled cell is grey, not yellow.
    // Otherwise the content colour depends on the kind of cube, the same for the whole bar.
    const QRgb content = !on                  ? kDisabledContent
                         : model_.gpsFactCube ? kGpsFactColor
                                              : kMapPlanColor;
    const QRgb surface = !on ? kDisabledSurface : selected ? kSelectedSurface : 0xFFFFFFFF;
    if (icon) {
        button->setIcon(makeIcon(*icon, QColor::fromRgba(content), QColor::fromRgba(content)));
        // An icon standing alone gets more of the cell than one sharing it with a label. For a
        // cell size of 48 that is 24 pixels against 17, with fractions cut off.
        const int side = static_cast<int>(cellSize_ * (label.isEmpty() ? 0.52 : 0.36));
        button->setIconSize(QSize(side, side));
    }
    button->setToolButtonStyle(label.isEmpty() ? Qt::ToolButtonIconOnly
                                               : Qt::ToolButtonTextUnderIcon);
    // The label follows the cell size only between about 27 and 39 pixels; a cell of 48 would give
    // 10.56 and is held at 8.5.
    const double fontPx = std::clamp(0.22 * cellSize_, 6.0, 8.5);
    // The colours are filled in by the first arg call and the font size by the second, which
    // prints one decimal.
    button->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border: 1px "
                                         "solid %3; border-radius: 2px; font-size: %4px;"
                                         " font-weight: 700; padding: 2px; }")
                              .arg(rgb(surface), rgb(content), rgb(kBorderColor))
                              .arg(fontPx, 0, 'f', 1));
    button->setFixedHeight(c);
    // Labels of up to eight characters get a square cell. A longer one keeps the fixed height but
    // takes the width its text asks for.
    if (label.size() <= 8) {
        button->setFixedWidth(c);
    }
    button->setEnabled(on);
    if (on) {
        // The action is copied into the handler, so the click does not depend on the reference
        // passed to this method.
        connect(button, &QToolButton::clicked, this, [action] { action(); });
    }
    return button;
}

// Builds the label with the cube code, which takes the spare width of its row. Its text colour
// follows the same choice as the enabled cells.
QWidget* PlainFieldTopBar::cubeCodeCell() {
    auto* code = new QLabel(QString::fromStdString(model_.cubeCodeText()));
    code->setObjectName(QStringLiteral("cubeCode"));
    code->setTextFormat(Qt::PlainText);
    code->setAlignment(Qt::AlignCenter);
    code->setFixedHeight(static_cast<int>(std::round(cellSize_)));
    code->setMinimumWidth(static_cast<int>(cellSize_));
    code->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const double fontPx = std::clamp(0.34 * cellSize_, 11.0, 15.0);
    code->setStyleSheet(
        QStringLiteral("QLabel { background: white; color: %1; border: 1px solid %2;"
                       " border-radius: 2px; font-size: %3px; font-weight: 800; }")
            .arg(rgb(model_.gpsFactCube ? kGpsFactColor : kMapPlanColor), rgb(kBorderColor))
            .arg(fontPx, 0, 'f', 1));
    if (model_.cubeCodeTappable && commands_.onCubeCodeTap) {
        code->setCursor(Qt::PointingHandCursor);
        // QLabel has no click signal, so a transparent button lies over it and takes the tap. As a
        // child of the label it is removed together with it.
        auto* tap = new QToolButton(code);
        tap->setObjectName(QStringLiteral("cubeCodeTap"));
        tap->setStyleSheet(
            QStringLiteral("QToolButton { background: transparent; border: none; }"));
        // The label's final width is not known before the layout runs, so the button is made far
        // wider than needed and the label clips it. The height is already right, because
        // setFixedHeight was called above.
        tap->setGeometry(0, 0, 4000, code->height());
        connect(tap, &QToolButton::clicked, this, [this] { commands_.onCubeCodeTap(); });
    }
    return code;
}

// Builds the whole bar from the model and the current width. The shared cells are made first
// without a parent, and both branches below place all of them; a new shared widget has to be added
// in both, or nothing would own or show it.
void PlainFieldTopBar::rebuild() {
    // A width of zero gives no usable measure, so the metrics are then taken for a bar 1280 wide.
    const ToolbarMetrics metrics = KorvaltConstants::toolbarMetrics(width() > 0 ? width() : 1280.0);
    cellSize_ = metrics.cellSize;
    // Deleting the content removes the cells and their connections with it. The old layout has to
    // go as well, because a widget holds one layout at a time and would not accept the new one. On
    // the first build there is no layout, and deleting null does nothing.
    delete content_;
    delete layout();
    content_ = new QWidget(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(content_);

    const FieldTopBarModel& m = model_;
    auto* exit = cell(QStringLiteral("exitCell"), QStringLiteral("Exit"), IconId::exitDoor, true,
                      false, commands_.onExit);
    auto* back = cell(QStringLiteral("backCell"), QStringLiteral("Back"), IconId::arrowBack,
                      m.canBack, false, commands_.onBack);
    auto* next = cell(QStringLiteral("nextCell"), QStringLiteral("Next"), IconId::arrowForward,
                      m.canNext, false, commands_.onNext);
    auto* settings = cell(QStringLiteral("settingsCell"), QString(), IconId::gear, true, false,
                          commands_.onSettings);
    // The cell set its tooltip from the empty label, so icon-only cells get theirs afterwards.
    settings->setToolTip(QStringLiteral("Settings"));
    auto* help =
        cell(QStringLiteral("helpCell"), QString(), IconId::help, true, false, commands_.onHelp);
    help->setToolTip(QStringLiteral("Help"));

    auto* tools = new QWidget;
    auto* toolRow = new QHBoxLayout(tools);
    toolRow->setContentsMargins(0, 0, 0, 0);
    toolRow->setSpacing(0);
    for (std::size_t i = 0; i < m.actions.size(); ++i) {
        const FieldAction& a = m.actions[i];
        toolRow->addWidget(cell(QStringLiteral("tool%1").arg(i), QString::fromStdString(a.label),
                                a.icon, a.enabled, a.selected, a.onTap));
    }
    // With no tools the full bar shows one blank bordered square in the bar's own colour; the
    // compact bar leaves the space empty.
    if (m.actions.empty() && !m.compact) {
        auto* empty = new QWidget;
        empty->setFixedSize(static_cast<int>(cellSize_), static_cast<int>(cellSize_));
        empty->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2;")
                                 .arg(rgb(kBarColor), rgb(kBorderColor)));
        toolRow->addWidget(empty);
    }
    // The scroll area stretches its widget to the space available, and this stretch takes the
    // excess so the tools stay packed at the left.
    toolRow->addStretch(1);
    auto* toolScroll = new QScrollArea;
    toolScroll->setObjectName(QStringLiteral("toolRow"));
    // The row's layout is already set and filled here, as QScrollArea needs the layout in place
    // before it takes the widget over.
    toolScroll->setWidget(tools);
    toolScroll->setWidgetResizable(true);
    toolScroll->setFrameShape(QFrame::NoFrame);
    toolScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    toolScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    toolScroll->setFixedHeight(static_cast<int>(std::round(cellSize_)));
    // Lets the colour painted by the bar show through behind the tools.
    toolScroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget {"
                       " background: transparent; }"));

    // The compact form leaves out the Paral and Export cells, the dial and the pace label. The
    // code and the tools share the spare width one to two.
    if (m.compact) {
        auto* row = new QHBoxLayout(content_);
        row->setContentsMargins(0, 2, 0, 2);
        row->setSpacing(0);
        row->addWidget(exit);
        row->addWidget(back);
        row->addWidget(next);
        row->addWidget(cubeCodeCell(), 1);
        row->addWidget(toolScroll, 2);
        row->addWidget(settings);
        row->addWidget(help);
        // The extra 4 pixels are the row's top and bottom margins of 2 each: cells of 48 make a
        // bar of 52.
        setFixedHeight(static_cast<int>(std::round(cellSize_ + 4)));
        return;
    }
    auto* columns = new QHBoxLayout(content_);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    auto* rows = new QVBoxLayout;
    rows->setSpacing(0);
    auto* first = new QHBoxLayout;
    first->setSpacing(0);
    first->addWidget(exit);
    first->addWidget(back);
    if (m.showParal) {
        first->addWidget(cell(QStringLiteral("paralCell"), QStringLiteral("Paral"), std::nullopt,
                              true, false, commands_.onParal));
    }
    first->addWidget(next);
    first->addWidget(cell(QStringLiteral("exportCell"), QStringLiteral("Export"), IconId::save,
                          m.exportEnabled(), false, commands_.onExport));
    first->addWidget(cubeCodeCell(), 1);
    auto* second = new QHBoxLayout;
    second->setSpacing(0);
    second->addWidget(toolScroll, 1);
    second->addWidget(settings);
    second->addWidget(help);
    rows->addLayout(first);
    rows->addLayout(second);
    columns->addLayout(rows, 1);

    auto* dialColumn = new QVBoxLayout;
    dialColumn->setContentsMargins(4, 0, 4, 2);
    dialColumn->setSpacing(0);
    dialColumn->addStretch(1);
    // The dial takes nine tenths of the column's width, and the stretches above and below it keep
    // it centred in the height left over by the pace label.
    dialColumn->addWidget(new PlainDial(m, metrics.dialSize * 0.9, content_), 0, Qt::AlignHCenter);
    dialColumn->addStretch(1);
    if (m.paceLabel) {
        auto* pace = new QLabel(QString::fromStdString(*m.paceLabel));
        pace->setObjectName(QStringLiteral("paceLabel"));
        pace->setAlignment(Qt::AlignHCenter);
        pace->setStyleSheet(QStringLiteral("color: rgba(255,255,255,179); font-size: 11px;"));
        dialColumn->addWidget(pace);
    }
    auto* dialBox = new QWidget;
    dialBox->setFixedWidth(static_cast<int>(metrics.dialSize));
    dialBox->setLayout(dialColumn);
    columns->addWidget(dialBox);
    // The full bar takes its height from the same metrics as the cells and the dial, so all three
    // change together with the width.
    setFixedHeight(static_cast<int>(std::round(metrics.barHeight)));
}

}  // namespace korvalt
